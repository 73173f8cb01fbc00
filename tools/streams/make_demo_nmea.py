#!/usr/bin/env python3
"""Writes the bundled demo recording: a multi-constellation NMEA 0183 stream
as a dual-frequency RTK rover sends it at 1 Hz (GGA, GSA per system, GSV per
system, RMC, GST, ZDA), walking slowly around a survey mark.

Deterministic: the same output on every run. Usage: make_demo_nmea.py OUT [SECONDS]
"""
import math
import sys

START = (2026, 3, 14, 8, 0, 0)          # UTC
LAT0, LON0, ALT0, SEP = 31.2304166, 121.4737011, 12.514, 9.871

# (talker, GSA system id, satellites as (prn, azimuth0 [deg], elevation0 [deg]))
SYSTEMS = [
    ("GP", 1, [(2, 45, 62), (5, 130, 35), (12, 210, 71), (15, 300, 28), (18, 95, 15),
               (24, 260, 44), (25, 20, 22), (29, 170, 9)]),
    ("GL", 2, [(65, 80, 40), (66, 150, 55), (72, 330, 18), (81, 240, 33), (88, 10, 12)]),
    ("BD", 4, [(6, 200, 48), (9, 140, 30), (16, 70, 65), (21, 310, 25), (39, 190, 77), (44, 25, 8)]),
    ("GA", 3, [(3, 115, 52), (11, 290, 36), (25, 60, 19), (33, 180, 41)]),
]


def checksum(body):
    c = 0
    for ch in body.encode("ascii"):
        c ^= ch
    return "%02X" % c


def sentence(body):
    return "$%s*%s\r\n" % (body, checksum(body))


def dm(value, lat):
    hemi = ("N" if value >= 0 else "S") if lat else ("E" if value >= 0 else "W")
    v = abs(value)
    deg = int(v)
    minutes = (v - deg) * 60.0
    return ("%02d%011.8f" if lat else "%03d%011.8f") % (deg, minutes), hemi


def days_in_month(y, m):
    if m == 2:
        return 29 if (y % 4 == 0 and y % 100 != 0) or y % 400 == 0 else 28
    return 30 if m in (4, 6, 9, 11) else 31


def utc_at(t):
    y, mo, d, h, mi, s = START
    total = ((h * 60) + mi) * 60 + s + t
    d += total // 86400
    total %= 86400
    while d > days_in_month(y, mo):
        d -= days_in_month(y, mo)
        mo += 1
        if mo > 12:
            mo, y = 1, y + 1
    return y, mo, d, total // 3600, (total // 60) % 60, total % 60


def main():
    out = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    lines = []
    for t in range(seconds):
        y, mo, d, h, mi, s = utc_at(t)
        hhmmss = "%02d%02d%02d.00" % (h, mi, s)
        # A slow walk on a 6 m circle, fixed RTK most of the time, float for a while.
        ang = t / 60.0
        lat = LAT0 + 6.0 * math.sin(ang) / 111320.0
        lon = LON0 + 6.0 * math.cos(ang) / (111320.0 * math.cos(math.radians(LAT0)))
        alt = ALT0 + 0.05 * math.sin(t / 17.0)
        quality = 5 if 120 <= t < 150 else 4
        age = "%.1f" % (1.0 + (t % 5) * 0.2)
        sigma = 0.012 if quality == 4 else 0.35
        used = []
        for talker, sysid, sats in SYSTEMS:
            for prn, az0, el0 in sats:
                el = el0 + 3.0 * math.sin((t + prn) / 200.0)
                if el > 10:
                    used.append((talker, sysid, prn))
        nused = len(used)
        la, ns = dm(lat, True)
        lo, ew = dm(lon, False)
        lines.append(sentence("GNGGA,%s,%s,%s,%s,%s,%d,%02d,%.1f,%.3f,M,%.3f,M,%s,0012"
                              % (hhmmss, la, ns, lo, ew, quality, min(nused, 99), 0.6, alt, SEP, age)))
        for talker, sysid, sats in SYSTEMS:
            ids = [prn for (tk, sid, prn) in used if tk == talker][:12]
            fields = [("%02d" % p) for p in ids] + [""] * (12 - len(ids))
            lines.append(sentence("GNGSA,A,3,%s,1.1,0.6,0.9,%d" % (",".join(fields), sysid)))
        for talker, sysid, sats in SYSTEMS:
            total = (len(sats) + 3) // 4
            for n in range(total):
                part = sats[n * 4:(n + 1) * 4]
                body = "%sGSV,%d,%d,%02d" % (talker, total, n + 1, len(sats))
                for prn, az0, el0 in part:
                    el = el0 + 3.0 * math.sin((t + prn) / 200.0)
                    az = (az0 + t / 240.0) % 360
                    snr = int(30 + el / 3 + (prn % 5))
                    body += ",%02d,%02d,%03d,%02d" % (prn, max(0, int(el)), int(az), snr)
                body += ",1"
                lines.append(sentence(body))
        speed_kn = 6.0 / 60.0 * 1.943844
        course = (math.degrees(-ang) + 360) % 360
        lines.append(sentence("GNRMC,%s,A,%s,%s,%s,%s,%.3f,%.1f,%02d%02d%02d,,,%s,V"
                              % (hhmmss, la, ns, lo, ew, speed_kn, course, d, mo, y % 100,
                                 "R" if quality == 4 else "F")))
        lines.append(sentence("GNGST,%s,%.3f,%.3f,%.3f,%.1f,%.3f,%.3f,%.3f"
                              % (hhmmss, sigma * 1.6, sigma * 1.2, sigma * 0.9, 35.0, sigma, sigma * 1.1, sigma * 2.0)))
        lines.append(sentence("GPZDA,%s,%02d,%02d,%04d,00,00" % (hhmmss, d, mo, y)))
    with open(out, "w", newline="") as f:
        f.write("".join(lines))


if __name__ == "__main__":
    main()
