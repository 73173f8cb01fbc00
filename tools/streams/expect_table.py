"""Writes the .expect file of a recorded stream: what the engine must make of
the stream, one table with a header line naming its columns.

  kind    frame (one frame reported, in order), reply (a message callback with
          no frame of its own) or value (read back after the stream)
  key     frame: the id the frame callback gives (NMEA sentence number, -1
          for binary frames); value: the name of the value
  arg     value: what the value is read for (a system, "system:prn", ...)
  length  frame: its length in bytes
  crc32   frame: CRC-32 (zlib) of the frame bytes, 8 hex digits
  flags   frame or reply: status word of the message callback after it
  value   value: the number expected
  within  value: the tolerance; "-" for an exact match

"-" stands for "not checked". Lines starting with "#" are comments. The tests
read the tables with tests/support/ExpectTable.
"""
import zlib

COLUMNS = ('kind', 'key', 'arg', 'length', 'crc32', 'flags', 'value', 'within')


def frame(msg_id, data=None, flags=None):
    """A frame row; data (the frame bytes) gives length and CRC-32."""
    return ('frame', str(msg_id), '-',
            '-' if data is None else str(len(data)),
            '-' if data is None else '%08x' % (zlib.crc32(data) & 0xFFFFFFFF),
            '-' if flags is None else '0x%08x' % flags, '-', '-')


def reply(flags):
    return ('reply', '-', '-', '-', '-', '0x%08x' % flags, '-', '-')


def value(name, number, arg=None, within=None):
    """A value row; numbers that are not whole are written so that they read
    back exactly (the shortest such decimal)."""
    if isinstance(number, float) and not number.is_integer():
        text = repr(number)
    else:
        text = '%d' % number
    return ('value', name, '-' if arg is None else str(arg), '-', '-', '-', text,
            '-' if within is None else '%g' % within)


def write(path, rows, comments=()):
    table = [COLUMNS] + [tuple(r) for r in rows]
    widths = [max(len(r[i]) for r in table) for i in range(len(COLUMNS))]
    with open(path, 'w') as f:
        for c in comments:
            f.write('# %s\n' % c)
        for r in table:
            f.write('  '.join(cell.ljust(w) for cell, w in zip(r, widths)).rstrip() + '\n')
