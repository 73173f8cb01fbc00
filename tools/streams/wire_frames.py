"""Frames of the receiver families, built from their public wire-format
descriptions: framing, lengths and checksums exact, payloads as given. Shared
by the stream writers (make_recordings.py, tests/data/framing/make_streams.py).
"""
import struct
import zlib


def nmea(body):
    x = 0
    for c in body.encode('ascii'):
        x ^= c
    return ('$%s*%02X\r\n' % (body, x)).encode('ascii')


def crc24q(data):
    crc = 0
    for c in data:
        crc ^= c << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
    return crc & 0xFFFFFF


def rtcm3(payload):
    f = bytes([0xD3, (len(payload) >> 8) & 3, len(payload) & 0xFF]) + payload
    c = crc24q(f)
    return f + bytes([c >> 16, (c >> 8) & 0xFF, c & 0xFF])


def dcol(kind, data):
    p = bytes([0x02, 0x28, kind, len(data)]) + data
    return p + bytes([sum(p[1:]) & 0xFF, 0x03])


def novatel(msg_id, body, week=2091, ms=0, time_status=0):
    h = bytearray(28)
    h[0:4] = b'\xAA\x44\x12\x1C'
    h[4:6] = struct.pack('<H', msg_id)
    h[8:10] = struct.pack('<H', len(body))
    h[13] = time_status
    h[14:16] = struct.pack('<H', week)
    h[16:20] = struct.pack('<I', ms)
    f = bytes(h) + body
    # CRC-32 (reflected 0xEDB88320, initial value 0, no final inversion)
    return f + struct.pack('<I', (~zlib.crc32(f, 0xFFFFFFFF)) & 0xFFFFFFFF)


def hbin(block_id, data):
    return b'$BIN' + struct.pack('<HH', block_id, len(data)) + data + struct.pack('<H', sum(data) & 0xFFFF) + b'\r\n'


def ubx(cls, msg_id, payload):
    f = bytes([0xB5, 0x62, cls, msg_id]) + struct.pack('<H', len(payload)) + payload
    a = b = 0
    for c in f[2:]:
        a = (a + c) & 0xFF
        b = (b + a) & 0xFF
    return f + bytes([a, b])
