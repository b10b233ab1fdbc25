#!/usr/bin/env python3
"""Writes the older-format test documents from the format's byte tables.

Document: u16 9049, u16 second word, 834-byte header, then topic records
(i16 name length, name, 40 attribute bytes with the i16 order key at 18 and the
u16 marker 0xFF1A at 38, i16 text length, text), ended by a name length of 0.
Header copy (".vdk"): u16 6050, the 834 header bytes, i16 XOR checksum of the
bytes taken as signed.
"""
import os
import struct
import sys

HEADER_SIZE = 834


def header(font_height, font_name, tab_size, order_flag, sort_type, text):
    h = bytearray(HEADER_SIZE)
    struct.pack_into('<h', h, 4, font_height)
    name = font_name.encode('cp1252')
    h[22:22 + len(name)] = name
    struct.pack_into('<h', h, 56, tab_size)
    struct.pack_into('<H', h, 60, order_flag)
    struct.pack_into('<h', h, 72, sort_type)
    t = text.encode('cp1252')
    h[369:369 + len(t)] = t
    return bytes(h)


def topic(name, text, key=None):
    n = name.encode('cp1252')
    attrs = bytearray(40)
    if key is not None:
        struct.pack_into('<h', attrs, 18, key)
        struct.pack_into('<H', attrs, 38, 0xFF1A)
    t = text.encode('cp1252')
    return struct.pack('<h', len(n)) + n + bytes(attrs) + struct.pack('<h', len(t)) + t


def document(head, topics, second_word=7, end=True):
    body = b''.join(topic(*t) for t in topics)
    return struct.pack('<HH', 9049, second_word) + head + body + (struct.pack('<h', 0) if end else b'')


def header_copy(head, damage=False):
    s = 0
    for b in head:
        s ^= (b - 256 if b > 127 else b) & 0xFFFF
    if damage:
        s ^= 1
    return struct.pack('<H', 6050) + head + struct.pack('<H', s)


def main(folder):
    basic_head = header(-13, 'Courier New', 4, 1, 2, 'My notes')
    basic = [('First', 'one\r\nline two'), ('Second', ''), ('Caf\xe9', 'na\xefve text')]
    ordered = [('A', 'text A', 5), ('B', 'text B', None), ('C', 'text C', 5), ('D', 'text D', 2),
               ('E', 'text E', -3)]
    copy_head = header(-16, 'Times New Roman', 6, 1, 0, 'From the copy')
    files = {
        'basic.vkn': document(basic_head, basic),
        'ordered.vkn': document(header(0, '', 8, 0, 0, ''), ordered),
        'unended.vkn': document(basic_head, basic, end=False),
        'copy_good.vkn': document(basic_head, basic),
        'copy_good.vdk': header_copy(copy_head),
        'copy_bad.vkn': document(basic_head, basic),
        'copy_bad.vdk': header_copy(copy_head, damage=True),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
