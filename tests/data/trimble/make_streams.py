#!/usr/bin/env python3
"""Writes the Trimble sample streams of this folder from the public DCOL and
GSOF formats (run it from this folder; the output is committed):

  rover_gsof.bin   a rover's output at one epoch: a three-page GSOF report
                   (records 1, 2, 3, 6, 9, 12, 14, 34), the options reply,
                   a GPS ephemeris reply and a two-page raw measurement
                   record (one satellite, full format), then NMEA GGA and
                   GSV, with 310 blanks of look-ahead at the end.

DCOL packet: 02 status type length data checksum 03, the checksum being
(status + type + length + sum of data) mod 256. GSOF numbers big-endian.
"""
import struct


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
pages = [records[0:90], records[90:180], records[180:]]
stream = b"".join(dcol(0x40, bytes([42, i, 2]) + p) for i, p in enumerate(pages))
stream += dcol(0x4B, [15, 0, 0, 0])
stream += dcol(0x55, bytes([1, 3]) + bytes(range(40)))
meas = bytearray((i * 13 + 5) % 256 for i in range(183))
meas[16] = 1  # one satellite: 8 + 183 = 107 + 84 = 191 bytes
stream += dcol(0x57, bytes([0, 0x12, 4, 0]) + meas[:100])
stream += dcol(0x57, bytes([0, 0x22, 4, 0]) + meas[100:])
stream += nmea("GPGGA,120000.00,4000.0000,N,12000.0000,E,5,11,0.8,40.0,M,8.5,M,1.0,0001")
stream += nmea("GPGSV,1,1,02,03,61,045,47,17,09,300,35")
stream += b" " * 310

with open("rover_gsof.bin", "wb") as f:
    f.write(stream)
