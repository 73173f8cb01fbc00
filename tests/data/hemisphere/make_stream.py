#!/usr/bin/env python3
"""Writes stream.bin, the bytes a Hemisphere board sends in one short session,
and stream.expect, what the engine must make of them (a table written by
tools/streams/expect_table.py): the frames reported, with their length,
CRC-32 and the status word of each message callback (a "$>" line is reported
as a reply, without a frame), then the decoded values (GPS satellites by
"gps:<prn>").

Block checksums (16-bit sum of the data bytes, little-endian, then CR LF)
and NMEA checksums are computed here, independently of the engine; the
expected values are worked out here from what was written into the blocks.
Rerun after changing the stream: python3 make_stream.py
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'streams'))
from expect_table import frame, reply, value, write  # noqa: E402


def nmea(body):
    x = 0
    for c in body.encode():
        x ^= c
    return ('$%s*%02X\r\n' % (body, x)).encode()


def block(block_id, data, damage=False):
    s = sum(data) & 0xFFFF
    if damage:
        s ^= 0x0101
    return b'$BIN' + struct.pack('<HH', block_id, len(data)) + data + struct.pack('<H', s) + b'\r\n'


def position(used, week, tow, lat, lon, hgt):
    d = bytearray(52)
    struct.pack_into('<BBHddd', d, 0, 2, used, week, tow, lat, lon)
    struct.pack_into('<f', d, 28, hgt)
    struct.pack_into('<H', d, 48, 4)
    return bytes(d)


def dops(tracked, used, hdop10, vdop10):
    return struct.pack('<IIHHHH', tracked, used, 18, hdop10, vdop10, 0)


def channels(recs):
    d = bytearray(304)
    struct.pack_into('<BbHd', d, 0, 4, 18, 2100, 86400.0)
    for k, (prn, status, elev, az2) in enumerate(recs):
        struct.pack_into('<BBBBBBBBbB', d, 12 + 24 * k, k, prn, status, 0, 1, 0, 1, 0, elev, az2)
    return bytes(d)


USED = 0x40
POSITION, GPS_SATS, ELEVMASK, EPHEMERIS = 0x00020000, 0x08000000, 0x04000000, 0x00080000
position1 = block(1, position(9, 2100, 86400.5, 30.0, -120.5, 12.5))
dops2 = block(2, dops(0x0000F00F, 0x00000007, 12, 21))
gsv1 = nmea('GPGSV,2,1,05,05,45,090,44,12,30,200,40,17,10,300,35,21,60,045,48')
gsv2 = nmea('GPGSV,2,2,05,30,05,120,20')
channels99 = block(99, channels([(12, USED, 30, 100), (5, USED, 45, 45), (0, USED, 1, 1),
                                 (21, 0, 60, 22), (30, USED, 5, 60), (38, USED, 9, 9)]))
ephemeris95 = block(95, bytes(range(72)))
position2 = block(1, position(5, 2100, 86401.0, 30.25, -120.75, 13.0))
stream = b''.join([
    b'\x00\xff garbage \r\n',
    position1,
    dops2,
    gsv1,
    gsv2,
    channels99,
    b'$>JSHOW,MASK,10\r\n',
    block(1, position(3, 2101, 5.0, -45.0, 10.0, 100.0), damage=True),
    ephemeris95,
    position2,
])

NEAR = 1e-12
expect = [
    frame(-1, position1, POSITION),
    frame(-1, dops2, 0),  # reported with the next flagged frame
    frame(31, gsv1, 0),
    frame(31, gsv2, 0),
    frame(-1, channels99, GPS_SATS),
    reply(ELEVMASK),
    frame(-1, ephemeris95, EPHEMERIS),
    frame(-1, position2, POSITION),
    value('bytes', len(stream)),
    value('lat', math.radians(30.25), within=NEAR),
    value('lon', math.radians(-120.75), within=NEAR),
    value('hgt', 13, within=NEAR),
    value('week', 2100, within=NEAR),
    value('second', 86401, within=NEAR),
    value('hdop', 1.2, within=NEAR),
    value('vdop', 2.1, within=NEAR),
    value('used', 5, within=NEAR),
    value('elevmask', 10, within=NEAR),
] + [value('sat.used', used, 'gps:%d' % prn, NEAR) for prn, used in [(5, 1), (12, 1), (17, 0), (21, 0), (30, 1)]]

with open('stream.bin', 'wb') as f:
    f.write(stream)
write('stream.expect', expect, ['stream.bin on a board of type 4'])
