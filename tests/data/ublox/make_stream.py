#!/usr/bin/env python3
"""Writes stream.bin, the bytes a u-blox board sends in one short session
(NMEA with GLONASS and BeiDou talkers, UBX raw messages), and stream.expect,
what the engine must make of them (a table written by
tools/streams/expect_table.py): the frames reported, with their length,
CRC-32 and the status word of each message callback, then the decoded values
(satellites by "glonass:<prn>" and "bds:<prn>").

UBX checksums (8-bit Fletcher over class, id, length and payload) and NMEA
checksums are computed here, independently of the engine.
Rerun after changing the stream: python3 make_stream.py
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'streams'))
from expect_table import frame, value, write  # noqa: E402


def nmea(body):
    x = 0
    for c in body.encode():
        x ^= c
    return ('$%s*%02X\r\n' % (body, x)).encode()


def ubx(cls, mid, payload, damage=False):
    f = bytes([cls, mid]) + struct.pack('<H', len(payload)) + payload
    a = b = 0
    for c in f:
        a = (a + c) & 0xFF
        b = (b + a) & 0xFF
    if damage:
        b ^= 0xFF
    return b'\xb5\x62' + f + bytes([a, b])


raw = ubx(0x02, 0x10, struct.pack('<IHBB', 86400000, 2100, 1, 0) + struct.pack('<ddfBbbB', 1.0e6, 2.1e7, -1200.5, 7, 0, 44, 0))
eph = ubx(0x02, 0x31, struct.pack('<II', 7, 0x12AB34) + bytes(range(96)))
gst = nmea('GPGST,172814.0,0.8,,,,0.3,0.4,0.9')
gga = nmea('GNGGA,172814.0,3723.46587704,N,12202.26957864,W,4,12,0.8,18.893,M,-25.669,M,1.0,0031')
gsa = nmea('GNGSA,A,3,05,12,,,,,,,,,,,1.6,0.8,1.3')
glgsv = [nmea('GLGSV,2,1,07,70,40,083,46,71,20,100,25,72,55,300,44,73,10,010,30'),
         nmea('GLGSV,2,2,07,80,35,200,41,81,50,000,45,88,14,001,31')]
bdgsa = nmea('BDGSA,A,3,01,02,14,,,,,,,,,,1.8,1.0,1.5')
bdgsv = [nmea('BDGSV,2,1,05,01,45,120,40,02,10,200,20,03,30,300,45,07,60,010,48'),
         nmea('BDGSV,2,2,05,14,25,090,38')]
navsol = ubx(0x01, 0x06, bytes(52))
gll = nmea('GNGLL,3723.46587704,N,12202.26957864,W,172814.0,A,D')
stream = b''.join([gst, gga, gsa, glgsv[0], glgsv[1], bdgsa, bdgsv[0], bdgsv[1], raw,
                   ubx(0x02, 0x31, bytes(8), damage=True), eph, navsol, gll])

NEAR = 1e-12
expect = [
    frame(30, gst, 0),
    frame(51, gga, 0x20821000),
    frame(55, gsa, 0x80000000),
    frame(44, glgsv[0], 0),
    frame(44, glgsv[1], 0x00100000),
    frame(330, bdgsa, 0),
    frame(128, bdgsv[0], 0),
    frame(128, bdgsv[1], 0x00200000),
    frame(-1, raw, 0),
    frame(-1, eph, 0x00080000),
    frame(-1, navsol, 0),
    frame(52, gll, 0),
    value('bytes', len(stream)),
    value('rms', 0.8, within=NEAR),
    value('hprec', 0.5, within=NEAR),
    value('vprec', 0.9, within=NEAR),
    value('pdop', 1.6, within=NEAR),
] + [value('sat.used', used, 'glonass:%d' % prn, NEAR)
     for prn, used in [(43, 1), (44, 0), (45, 1), (46, 0), (53, 1), (54, 0), (61, 1)]] \
  + [value('sat.used', used, 'bds:%d' % prn, NEAR) for prn, used in [(1, 1), (2, 1), (3, 0), (7, 0), (14, 1)]]

with open('stream.bin', 'wb') as f:
    f.write(stream)
write('stream.expect', expect, ['stream.bin on a board of type 5'])
