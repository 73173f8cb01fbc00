#!/usr/bin/env python3
"""Writes the Trimble sample streams of this folder from the public DCOL and
GSOF formats (run it from this folder; the output is committed):

  rover_gsof.bin   a rover's output at one epoch: a three-page GSOF report
                   (records 1, 2, 3, 6, 9, 12, 14, 34), the options reply,
                   a GPS ephemeris reply and a two-page raw measurement
                   record (one satellite, full format), then NMEA GGA and
                   GSV, with 310 blanks of look-ahead at the end.
  rover_gsof.expect what the engine must make of it on a board of type 1 (a
                   table written by tools/streams/expect_table.py): the
                   frames with the status word after each, then the values.

DCOL packet: 02 status type length data checksum 03, the checksum being
(status + type + length + sum of data) mod 256. GSOF numbers big-endian.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'streams'))
from expect_table import frame, value, write  # noqa: E402


def dcol(ptype, data, status=0x28):
    data = bytes(data)
    cs = (status + ptype + len(data) + sum(data)) % 256
    return bytes([0x02, status, ptype, len(data)]) + data + bytes([cs, 0x03])


def rec(rtype, body):
    return bytes([rtype, len(body)]) + body


def nmea(body):
    x = 0
    for c in body.encode():
        x ^= c
    return ("$%s*%02X\r\n" % (body, x)).encode()


records = b"".join([
    # week 2200, 302400.5 s: 2022-03-09 12:00:00 GPS; 11 used; flags 2 = 3 (float)
    rec(1, struct.pack(">IHBBBB", 302400500, 2200, 11, 0x0F, 0x03, 0)),
    rec(2, struct.pack(">ddd", 0.6981317007977318, 2.0943951023931957, 48.5)),  # 40 deg, 120 deg
    rec(3, struct.pack(">ddd", -2148744.0, 4426641.0, 4044656.0)),
    rec(6, struct.pack(">ddd", 10.5, -20.25, 3.0)),
    rec(9, struct.pack(">ffff", 1.5, 0.75, 1.25, 2.0)),
    rec(12, struct.pack(">fffffffffH", 0.4, 0.006, 0.008, 0.0, 0.02, 0.01, 0.005, 45.0, 1.0, 12)),
    rec(14, bytes([2]) + struct.pack(">BBBBHBB", 3, 0x40, 0, 61, 45, 188, 176)
        + struct.pack(">BBBBHBB", 17, 0x00, 0, 9, 300, 140, 0)),
    rec(34, bytes([3]) + struct.pack(">BBBBBHBBB", 3, 0, 0x40, 0, 61, 45, 188, 176, 0)
        + struct.pack(">BBBBBHBBB", 8, 2, 0x40, 0, 33, 210, 172, 160, 0)
        + struct.pack(">BBBBBHBBB", 30, 5, 0x00, 0, 50, 10, 168, 0, 0)),
])
pages = [dcol(0x40, bytes([42, i, 2]) + p) for i, p in enumerate([records[0:90], records[90:180], records[180:]])]
options = dcol(0x4B, [15, 0, 0, 0])
ephemeris = dcol(0x55, bytes([1, 3]) + bytes(range(40)))
meas = bytearray((i * 13 + 5) % 256 for i in range(183))
meas[16] = 1  # one satellite: 8 + 183 = 107 + 84 = 191 bytes
raw = [dcol(0x57, bytes([0, 0x12, 4, 0]) + meas[:100]), dcol(0x57, bytes([0, 0x22, 4, 0]) + meas[100:])]
gga = nmea("GPGGA,120000.00,4000.0000,N,12000.0000,E,5,11,0.8,40.0,M,8.5,M,1.0,0001")
gsv = nmea("GPGSV,1,1,02,03,61,045,47,17,09,300,35")
stream = b"".join(pages + [options, ephemeris] + raw + [gga, gsv]) + b" " * 310

with open("rover_gsof.bin", "wb") as f:
    f.write(stream)

# Status words: the report raises time, position type, position, base,
# DOPs, precisions, the three satellite tables, use counts and the full fix.
TIME, POSTYPE, POSITION, BASE = 0x01000000, 0x20000000, 0x00020000, 0x02000000
DOPS, PRECISION, GPS, GLONASS, BDS = 0x80000000, 0x00800000, 0x08000000, 0x00100000, 0x00200000
SATUSE, FULLFIX, ELEVMASK, EPH, OBS, GGA_TEXT = 0x40000000, 0x10000000, 0x04000000, 0x00080000, 0x00040000, 0x00001000
REPORT = TIME | POSTYPE | POSITION | BASE | DOPS | PRECISION | GPS | GLONASS | BDS | SATUSE | FULLFIX
POSTYPE_FLOAT = 6
expect = [
    frame(-1, pages[0], 0),
    frame(-1, pages[1], 0),
    frame(-1, pages[2], REPORT),
    frame(-1, options, ELEVMASK),
    frame(-1, ephemeris, EPH),
    frame(-1, raw[0], 0),
    frame(-1, raw[1], OBS),
    frame(25, gga, GGA_TEXT),
    frame(31, gsv, 0),  # GSV is not decoded while GSOF is the source
    value("bytes", len(stream)),
    value("lat", 0.6981317007977318, within=1e-12),  # record 2: 40 deg
    value("lon", 2.0943951023931957, within=1e-12),  # 120 deg
    value("hgt", 48.5, within=1e-9),
    value("postype", POSTYPE_FLOAT),  # record 1: flags 2 = 3
    value("week", 2200),
    value("second", 302400),
    value("year", 2022),  # week 2200, 302400.5 s: 2022-03-09 12:00:00
    value("month", 3),
    value("day", 9),
    value("hour", 12),  # GGA: 120000.00
    value("minute", 0),
    value("pdop", 1.5),  # record 9
    value("tdop", 2.0),
    value("gdop", 2.5),
    value("precision.h", 0.01, within=1e-6),  # record 12: sqrt(0.006^2 + 0.008^2)
    value("precision.v", 0.02, within=1e-6),
    value("precision.rms", 0.0152052623, within=1e-8),
    value("base.x", -2148754.5),  # record 3 minus record 6
    value("base.y", 4426661.25),
    value("base.z", 4044653.0),
    value("elevmask", 15),  # options reply
    value("used", 11),
    # Record 34 replaced record 14's two satellites: one per system.
    value("sats", 1, "gps"),
    value("sats", 1, "glonass"),
    value("sats", 1, "bds"),
]
for system, prn, elevation, azimuth, snr1, snr2, used in [("gps", 3, 61, 45, 47, 44, 1),
                                                          ("glonass", 45, 33, 210, 43, 40, 1),
                                                          ("bds", 191, 50, 10, 42, 0, 0)]:
    at = "%s:%d" % (system, prn)
    expect += [value("sat.elevation", elevation, at), value("sat.azimuth", azimuth, at),
               value("sat.snr1", snr1, at), value("sat.snr2", snr2, at), value("sat.used", used, at)]
write("rover_gsof.expect", expect, ["rover_gsof.bin on a board of type 1"])
