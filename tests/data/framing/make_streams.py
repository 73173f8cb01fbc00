#!/usr/bin/env python3
"""Writes the framing test streams: <family>.bin, the bytes as a board sends
them, and <family>.expect, the frames the engine must report for them.

The expected frames are what this script put into the stream with a valid
checksum (and, for NMEA, that a board of that family frames); checksums are
computed here, independently of the engine. The .expect table (written by
tools/streams/expect_table.py) lists each frame with its message id, its
length and the CRC-32 (zlib) of its bytes, then the stream's length.
Rerun after changing a stream: python3 make_streams.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'streams'))
from expect_table import frame, value, write  # noqa: E402
from wire_frames import dcol, hbin, nmea, novatel, rtcm3, ubx  # noqa: E402




def flip(frame, at):
    f = bytearray(frame)
    f[at] ^= 0x01
    return bytes(f)


IDS = {'GPGGA': 25, 'GPGSV': 31, 'GPGST': 30, 'GPGSA': 29, 'GPRMC': 33, 'GPZDA': 35, 'GLGSV': 44,
       'GNGGA': 51, 'GNGLL': 52, 'GNGSA': 55, 'GNRMC': 59, 'BDGSV': 128, 'GNGST': 56, 'BDGSA': 330,
       'GAGSV': 130}


def sentence(s):
    return ('frame', s, IDS.get(s[1:6].decode(), -1))


def binary(f):
    return ('frame', f, -1)


def silent(f):
    return ('silent', f, 0)


TAIL = silent(b'z' * 310)
body = bytes((i * 7) & 0xFF for i in range(64))

GGA8 = nmea('GNGGA,092725.00,4717.11399123,N,00833.91590456,E,4,12,0.71,499.6123,M,48.0,M,1.0,0000')
GGA = nmea('GPGGA,123519.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,')
RMC = nmea('GNRMC,092725.00,A,4717.11399,N,00833.91590,E,0.004,77.52,130526,,,D,V')
GSA = nmea('GNGSA,A,3,02,05,13,15,18,20,29,,,,,,1.45,0.71,1.26,1')
GSV = [nmea('GPGSV,2,1,06,02,40,083,46,05,17,308,41,13,07,344,39,15,22,228,45,1'),
       nmea('GPGSV,2,2,06,18,40,083,46,20,17,308,41,1')]
GLGSV = nmea('GLGSV,1,1,03,65,40,083,46,66,17,308,41,74,07,344,39,1')
GST = nmea('GNGST,092725.00,0.52,0.012,0.009,77.1,0.011,0.010,0.025')
BDGSV = nmea('BDGSV,1,1,02,161,40,083,46,162,17,308,41')

STREAMS = {
    'trimble': (1, [silent(b'\x00\xff junk '), sentence(GGA8), binary(dcol(0x40, body)), silent(dcol(0x93, body[:30])),
                    silent(flip(dcol(0x40, body), 10)), silent(rtcm3(bytes([0x3E, 0xD0]) + body[:20])),
                    sentence(GSV[0]), sentence(GSV[1]), sentence(RMC), sentence(GSA), sentence(GST),
                    silent(flip(rtcm3(body), 5)), binary(dcol(0x57, b'')), sentence(GGA), TAIL]),
    'novatel': (2, [binary(novatel(42, body[:72 - 64] + body)), sentence(GGA8), silent(flip(novatel(43, body), 40)),
                    silent(rtcm3(body[:19])), silent(dcol(0x98, body[:12])), binary(novatel(174, body[:40])),
                    sentence(GLGSV), sentence(GSA), silent(b'garbage'), sentence(RMC), TAIL]),
    'hemisphere': (4, [binary(hbin(1, body[:52])), sentence(GGA), silent(b'$>JI,4321,2.0\r\n'),
                       silent(flip(hbin(2, body), 20)), binary(hbin(99, body)), sentence(GSV[0]), sentence(GSV[1]),
                       silent(GGA8), sentence(GLGSV), TAIL]),
    'ublox': (5, [binary(ubx(0x02, 0x10, body[:40])), sentence(GGA8), silent(flip(ubx(0x02, 0x11, body), 9)),
                  sentence(GSA), binary(ubx(0x01, 0x07, body[:60] + body[:32])), sentence(RMC), sentence(BDGSV),
                  TAIL]),
    'unicore': (6, [sentence(GGA8), sentence(GSV[0]), sentence(GSV[1]), sentence(GLGSV), sentence(BDGSV),
                    silent(nmea('GAGSV,1,1,00')), sentence(RMC), sentence(GST), silent(b'\r\n\r\n'), sentence(GGA),
                    TAIL]),
}

for name, (board, pieces) in STREAMS.items():
    data = b''.join(p[1] for p in pieces)
    with open(name + '.bin', 'wb') as f:
        f.write(data)
    rows = [frame(msg_id, f) for kind, f, msg_id in pieces if kind == 'frame']
    write(name + '.expect', rows + [value('bytes', len(data))],
          ['%s.bin as a board of type %d sends it: the frames the engine reports, in order' % (name, board)])
