#!/usr/bin/env python3
"""Makes a linked Windows program reproducible and ready for signing:

    pe_fixup.py PROGRAM EPOCH

writes EPOCH (seconds since 1970, the last commit's time) as the PE header's
time stamp instead of the time of the link, pads the file with zero bytes to a
multiple of 8 (where a signature would start, so removing one gives these
bytes back), and sets the PE checksum. Plain Python, no modules beyond the
standard library.
"""
import struct
import sys


def checksum(data, checksum_offset):
    total = 0
    for offset in range(0, len(data) - len(data) % 2, 2):
        if checksum_offset <= offset < checksum_offset + 4:
            continue
        total += struct.unpack_from('<H', data, offset)[0]
        total = (total & 0xFFFF) + (total >> 16)
    if len(data) % 2:
        total += data[-1]
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def main():
    path, epoch = sys.argv[1], int(sys.argv[2])
    data = bytearray(open(path, 'rb').read())
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        sys.exit(f'pe_fixup: {path} is not a PE program')
    struct.pack_into('<I', data, pe + 8, epoch & 0xFFFFFFFF)  # FileHeader.TimeDateStamp
    data += b'\0' * (-len(data) % 8)
    checksum_offset = pe + 24 + 64  # OptionalHeader.CheckSum, in PE32 and PE32+
    struct.pack_into('<I', data, checksum_offset, 0)
    struct.pack_into('<I', data, checksum_offset, checksum(bytes(data), checksum_offset))
    open(path, 'wb').write(data)


if __name__ == '__main__':
    main()
