#!/usr/bin/env python3
"""Writes receiver recordings for the stream tests and the engine benchmark,
one per board family, as the boards send them at 1 Hz (NMEA: 10 Hz):

  rover_10hz.nmea      GGA and RMC at 10 Hz, 8-decimal minutes (GGA/RMC file)
  novatel_rover.bin    NovAtel binary: RANGECMPB, BESTPOSB, BESTVELB each epoch,
                       RANGEB every 10 s (more than 2048 bytes), ephemerides
                       every 30 s, GPGGA and GPGSV text
  hemisphere_rover.bin $BIN1, $BIN2, $BIN99, $BIN76 each epoch, $BIN95 every
                       30 s, GPGGA, GPGSV, GPRMC
  ublox_rover.bin      UBX NAV-PVT, NAV-DOP, NAV-SAT, RXM-RAWX, GNGGA, GNRMC
  trimble_base.bin     a base on a Trimble board: RTCM 3 (1005, 1033, MSM7
                       1077/1087/1097/1127, the larger ones over 256 bytes),
                       GSOF in DCOL, GPGGA

The frames follow the public wire-format descriptions of each family: their
framing, lengths and checksums are exact, computed here; what the payloads
carry moves like a receiver's data (time, satellites rising and setting,
position walking around a mark) and is otherwise filler. Deterministic: the
same bytes on every run.

Usage: make_recordings.py OUTDIR [SECONDS]   (SECONDS default 60)
"""
import math
import os
import random
import struct
import sys

from wire_frames import dcol, hbin, nmea, novatel as novatel_log, rtcm3, ubx


def novatel(msg_id, body, week, ms):
    return novatel_log(msg_id, body, week, ms, time_status=180)  # fine time


LAT0, LON0, ALT0, SEP = 31.2304166, 121.4737011, 12.514, 9.871


class Bits:
    """MSB-first bit writer for RTCM 3 payloads."""

    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def filler(self, n, rnd):
        for _ in range(n):
            self.bits.append(rnd.getrandbits(1))

    def bytes(self):
        while len(self.bits) % 8:
            self.bits.append(0)
        return bytes(int(''.join(map(str, self.bits[i:i + 8])), 2) for i in range(0, len(self.bits), 8))


class Sky:
    """Satellites per system with slowly moving elevation and azimuth."""

    def __init__(self, rnd):
        self.sats = {}
        for system, count, first in (('GP', 11, 1), ('GL', 8, 65), ('GA', 9, 1), ('BD', 12, 1)):
            prns = rnd.sample(range(first, first + 32), count)
            self.sats[system] = [(p, rnd.uniform(0, 360), rnd.uniform(5, 85), rnd.uniform(35, 50)) for p in prns]

    def at(self, system, t):
        out = []
        for prn, az0, el0, snr in self.sats[system]:
            el = el0 + 10 * math.sin(t / 900.0 + prn)
            if el < 3:
                continue
            out.append((prn, int(el), int((az0 + t / 60.0) % 360), int(snr + el / 10)))
        return out


def position(t):
    lat = LAT0 + 0.00001 * math.sin(t / 30.0)
    lon = LON0 + 0.00001 * math.cos(t / 30.0)
    return lat, lon, ALT0 + 0.01 * math.sin(t / 7.0)


def dm(value, degree_digits, decimals, hemis):
    h = hemis[0] if value >= 0 else hemis[1]
    value = abs(value)
    d = int(value)
    return '%0*d%0*.*f' % (degree_digits, d, decimals + 3, decimals, (value - d) * 60.0), h


def hms(t):
    s = 8 * 3600 + t
    return '%02d%02d%05.2f' % (s // 3600 % 24, s // 60 % 60, s % 60)


def gga(t, talker='GN', decimals=8):
    lat, lon, alt = position(t)
    la, ns = dm(lat, 2, decimals, 'NS')
    lo, ew = dm(lon, 3, decimals, 'EW')
    return nmea('%sGGA,%s,%s,%s,%s,%s,4,21,0.6,%.3f,M,%.3f,M,1.0,0012' % (talker, hms(t), la, ns, lo, ew, alt, SEP))


def rmc(t, talker='GN', decimals=8):
    lat, lon, _ = position(t)
    la, ns = dm(lat, 2, decimals, 'NS')
    lo, ew = dm(lon, 3, decimals, 'EW')
    return nmea('%sRMC,%s,A,%s,%s,%s,%s,0.%03d,%.1f,140326,,,R,V' %
                (talker, hms(t), la, ns, lo, ew, int(t * 7) % 300, (t * 3) % 360))


def gsv(sky, system, t, talker):
    sats = sky.at(system, t)
    total = max(1, (len(sats) + 3) // 4)
    out = b''
    for m in range(total):
        group = sats[m * 4:m * 4 + 4]
        body = '%sGSV,%d,%d,%02d' % (talker, total, m + 1, len(sats))
        for prn, el, az, snr in group:
            body += ',%02d,%02d,%03d,%02d' % (prn, el, az, snr)
        out += nmea(body)
    return out


def rover_10hz(seconds, rnd):
    out = b''
    for tick in range(seconds * 10):
        t = tick / 10.0
        out += gga(t) + rmc(t)
    return out


def novatel_rover(seconds, rnd, sky):
    week, out = 2410, b''
    for t in range(seconds):
        ms = (259200 + t) * 1000
        sats = sky.at('GP', t) + sky.at('GL', t)
        nobs = 2 * len(sats)
        out += novatel(140, struct.pack('<I', nobs) + bytes(rnd.getrandbits(8) for _ in range(24 * nobs)), week, ms)
        lat, lon, alt = position(t)
        best = struct.pack('<IIddddfI', 0, 50, lat, lon, alt, SEP, 61, 0) + bytes(rnd.getrandbits(8) for _ in range(28))
        out += novatel(42, best, week, ms)
        out += novatel(99, struct.pack('<IIff', 0, 50, 0.0, 0.0) + bytes(28), week, ms)
        if t % 10 == 0:
            n = 48
            out += novatel(43, struct.pack('<I', n) + bytes(rnd.getrandbits(8) for _ in range(44 * n)), week, ms)
        if t % 30 == 0:
            for prn, _, _, _ in sky.at('GP', t)[:6]:
                out += novatel(7, struct.pack('<I', prn) + bytes(rnd.getrandbits(8) for _ in range(220)), week, ms)
        out += gga(t, 'GP', 5) + gsv(sky, 'GP', t, 'GP')
    return out


def hemisphere_rover(seconds, rnd, sky):
    out = b''
    for t in range(seconds):
        lat, lon, alt = position(t)
        out += hbin(1, struct.pack('<BBHddfff', 6, 12, 2410, 259200.0 + t, lat, lon, alt, 0.0) +
                    bytes(rnd.getrandbits(8) for _ in range(20)))
        out += hbin(2, bytes(rnd.getrandbits(8) for _ in range(16)))
        out += hbin(99, bytes(rnd.getrandbits(8) for _ in range(304)))
        out += hbin(76, bytes(rnd.getrandbits(8) for _ in range(448)))
        if t % 30 == 0:
            for _ in range(4):
                out += hbin(95, bytes(rnd.getrandbits(8) for _ in range(128)))
        out += gga(t, 'GP', 6) + gsv(sky, 'GP', t, 'GP') + gsv(sky, 'GL', t, 'GL') + rmc(t, 'GP', 6)
    return out


def ublox_rover(seconds, rnd, sky):
    out = b''
    for t in range(seconds):
        itow = (259200 + t) * 1000
        lat, lon, alt = position(t)
        pvt = struct.pack('<IHBBBBBBIiBBBBiiiiII', itow, 2026, 3, 14, 8, t // 60 % 60, t % 60, 0x37, 20, 0, 3, 0x83,
                          0xEA, 21, int(lon * 1e7), int(lat * 1e7), int((alt + SEP) * 1000), int(alt * 1000), 14, 20)
        pvt += bytes(92 - len(pvt))
        out += ubx(0x01, 0x07, pvt)
        out += ubx(0x01, 0x04, struct.pack('<IHHHHHHH', itow, 110, 100, 60, 50, 80, 40, 30))
        all_sats = [(s, p) for s in ('GP', 'GL', 'GA', 'BD') for p in sky.at(s, t)]
        sat = struct.pack('<IBBH', itow, 1, len(all_sats), 0)
        for i, (s, (prn, el, az, snr)) in enumerate(all_sats):
            sat += struct.pack('<BBBbhhI', i % 7, prn, snr, el, az, 0, 0x1F)
        out += ubx(0x01, 0x35, sat)
        raw = struct.pack('<dHbBBB2s', 259200.0 + t, 2410, 18, 2 * len(all_sats), 1, 1, b'\0\0')
        raw += bytes(rnd.getrandbits(8) for _ in range(32 * 2 * len(all_sats)))
        out += ubx(0x02, 0x15, raw)
        out += gga(t, 'GN', 7) + rmc(t, 'GN', 7)
    return out


def msm7(number, station, epoch_ms, nsat, nsig, rnd):
    b = Bits()
    b.put(number, 12)
    b.put(station, 12)
    b.put(epoch_ms % (604800 * 1000), 30)
    b.put(1, 1)  # more messages follow
    b.put(0, 3 + 7 + 2 + 2 + 1 + 3)
    sats = sorted(rnd.sample(range(64), nsat))
    sigs = sorted(rnd.sample(range(32), nsig))
    b.put(sum(1 << (63 - s) for s in sats), 64)
    b.put(sum(1 << (31 - s) for s in sigs), 32)
    b.put((1 << (nsat * nsig)) - 1, nsat * nsig)  # every cell
    b.filler(nsat * 36, rnd)                     # satellite data
    b.filler(nsat * nsig * 80, rnd)              # signal data
    return b.bytes()


def trimble_base(seconds, rnd, sky):
    out = b''
    station = 1234
    b = Bits()
    b.put(1005, 12)
    b.put(station, 12)
    b.put(0, 6)
    b.put(0b1110, 4)
    b.filler(38 + 2 + 38 + 2 + 38, rnd)
    arp = b.bytes()
    for t in range(seconds):
        ms = (259200 + t) * 1000
        for number, system in ((1077, 'GP'), (1087, 'GL'), (1097, 'GA'), (1127, 'BD')):
            n = len(sky.at(system, t))
            out += rtcm3(msm7(number, station, ms, n, 2 if system != 'BD' else 3, rnd))
        if t % 5 == 0:
            out += rtcm3(arp)
            out += rtcm3(struct.pack('>H', (1033 << 4) | 0) + bytes(rnd.getrandbits(8) for _ in range(30)))
        gsof = bytes([t & 0xFF, 0, 0]) + bytes([1, 10]) + struct.pack('>IH', ms, 2410) + bytes([21, 0, 0, 0])
        lat, lon, alt = position(t)
        gsof += bytes([2, 24]) + struct.pack('>ddd', math.radians(lat), math.radians(lon), alt + SEP)
        out += dcol(0x40, gsof)
        out += gga(t, 'GP', 8)
    return out


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    os.makedirs(folder, exist_ok=True)
    rnd = random.Random(20260314)
    sky = Sky(rnd)
    files = {
        'rover_10hz.nmea': rover_10hz(seconds, rnd),
        'novatel_rover.bin': novatel_rover(seconds, rnd, sky),
        'hemisphere_rover.bin': hemisphere_rover(seconds, rnd, sky),
        'ublox_rover.bin': ublox_rover(seconds, rnd, sky),
        'trimble_base.bin': trimble_base(seconds, rnd, sky),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
        print('%-22s %8d bytes' % (name, len(data)))


if __name__ == '__main__':
    main()
