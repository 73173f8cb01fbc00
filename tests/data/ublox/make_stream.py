#!/usr/bin/env python3
"""Writes stream.bin, the bytes a u-blox board sends in one short session
(NMEA with GLONASS and BeiDou talkers, UBX raw messages), and stream.expect,
what the engine must make of them: the frames reported with the status word
of each message callback ("frame <id> <flags>"), then the decoded values
("<name> <value>"; satellites as "glonass|bds <prn> <used>").

UBX checksums (8-bit Fletcher over class, id, length and payload) and NMEA
checksums are computed here, independently of the engine.
Rerun after changing the stream: python3 make_stream.py
"""
import struct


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
stream = b''.join([
    nmea('GPGST,172814.0,0.8,,,,0.3,0.4,0.9'),
    nmea('GNGGA,172814.0,3723.46587704,N,12202.26957864,W,4,12,0.8,18.893,M,-25.669,M,1.0,0031'),
    nmea('GNGSA,A,3,05,12,,,,,,,,,,,1.6,0.8,1.3'),
    nmea('GLGSV,2,1,07,70,40,083,46,71,20,100,25,72,55,300,44,73,10,010,30'),
    nmea('GLGSV,2,2,07,80,35,200,41,81,50,000,45,88,14,001,31'),
    nmea('BDGSA,A,3,01,02,14,,,,,,,,,,1.8,1.0,1.5'),
    nmea('BDGSV,2,1,05,01,45,120,40,02,10,200,20,03,30,300,45,07,60,010,48'),
    nmea('BDGSV,2,2,05,14,25,090,38'),
    raw,
    ubx(0x02, 0x31, bytes(8), damage=True),
    eph,
    ubx(0x01, 0x06, bytes(52)),
    nmea('GNGLL,3723.46587704,N,12202.26957864,W,172814.0,A,D'),
])

expect = [
    'frame 30 0x00000000',
    'frame 51 0x20821000',
    'frame 55 0x80000000',
    'frame 44 0x00000000',
    'frame 44 0x00100000',
    'frame 330 0x00000000',
    'frame 128 0x00000000',
    'frame 128 0x00200000',
    'frame -1 0x00000000',
    'frame -1 0x00080000',
    'frame -1 0x00000000',
    'frame 52 0x00000000',
    'rms 0.8',
    'hprec 0.5',
    'vprec 0.9',
    'pdop 1.6',
    'glonass 43 1',
    'glonass 44 0',
    'glonass 45 1',
    'glonass 46 0',
    'glonass 53 1',
    'glonass 54 0',
    'glonass 61 1',
    'bds 1 1',
    'bds 2 1',
    'bds 3 0',
    'bds 7 0',
    'bds 14 1',
]

with open('stream.bin', 'wb') as f:
    f.write(stream)
with open('stream.expect', 'w') as f:
    f.write('\n'.join(expect) + '\n')
