# Damaged copies of v2_three.snt / v2_edges.snt, patched field by field.
import struct, olefile

def load(name):
    return bytearray(open(name, 'rb').read())

def sector_offset(data, sector):
    shift = struct.unpack_from('<H', data, 0x1E)[0]
    return (sector + 1) << shift

def dir_entry_offset(data, sid):
    shift = struct.unpack_from('<H', data, 0x1E)[0]
    per = (1 << shift) // 128
    sector = struct.unpack_from('<I', data, 0x30)[0]
    fat = read_fat(data)
    for _ in range(sid // per):
        sector = fat[sector]
    return sector_offset(data, sector) + (sid % per) * 128

def read_fat(data):
    shift = struct.unpack_from('<H', data, 0x1E)[0]
    nfat = struct.unpack_from('<I', data, 0x2C)[0]
    fat = []
    for i in range(min(nfat, 109)):
        s = struct.unpack_from('<I', data, 0x4C + 4 * i)[0]
        off = sector_offset(data, s)
        fat += struct.unpack_from('<%dI' % ((1 << shift) // 4), data, off)
    return fat

def sid_of(path, entry):
    ole = olefile.OleFileIO(path)
    return ole._find(entry)

# Truncated: the file cut in its middle.
data = load('v2_three.snt')
open('damaged_truncated.snt', 'wb').write(data[:len(data) // 2])

# FAT loop: the big note's first sector points to itself.
data = load('v2_edges.snt')
sid = sid_of('v2_edges.snt', ['1', '0'])
start = struct.unpack_from('<I', data, dir_entry_offset(data, sid) + 0x74)[0]
fat = read_fat(data)
shift = struct.unpack_from('<H', data, 0x1E)[0]
fat_sector = struct.unpack_from('<I', data, 0x4C)[0]
per = (1 << shift) // 4
assert start < per
struct.pack_into('<I', data, sector_offset(data, fat_sector) + 4 * start, start)
open('damaged_fat_loop.snt', 'wb').write(data)

# Directory cycle: storage "1" has itself as its child.
data = load('v2_three.snt')
sid = sid_of('v2_three.snt', ['1'])
struct.pack_into('<I', data, dir_entry_offset(data, sid) + 0x4C, sid)
open('damaged_dir_cycle.snt', 'wb').write(data)

# Huge size: note "0/0" claims 2 GB.
data = load('v2_three.snt')
sid = sid_of('v2_three.snt', ['0', '0'])
struct.pack_into('<I', data, dir_entry_offset(data, sid) + 0x78, 0x7FFFFFF0)
open('damaged_huge_size.snt', 'wb').write(data)
