#!/usr/bin/env python3
"""Builds a small zip archive whose entries unpack to far more than the archive's size, for
Skivo's unpacking limits.

    make_bomb.py OUT.zip SIZE [COUNT]

COUNT entries (default 1) named "part-N.onnx", each SIZE bytes of zeros once unpacked. The
deflate data of 1 MiB of zeros is made once and repeated (each piece ends in a full flush,
so the pieces join into one stream), and the sizes are written in the ZIP64 form, so a
10 GB entry costs about 10 MB and no time to build. The CRC is left 0: the limits must stop
the unpacking long before it is checked.
"""
import struct
import sys
import zlib

MIB = 1 << 20


def deflated_zeros(size):
    piece = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = piece.compress(bytes(MIB)) + piece.flush(zlib.Z_FULL_FLUSH)
    whole, rest = divmod(size, MIB)
    tail = zlib.compressobj(9, zlib.DEFLATED, -15)
    end = tail.compress(bytes(rest)) + tail.flush(zlib.Z_FINISH)
    return chunk * whole + end


def main(out, size, count):
    data = deflated_zeros(size)
    with open(out, "wb") as f:
        central = []
        for i in range(count):
            name = f"part-{i}.onnx".encode()
            offset = f.tell()
            extra = struct.pack("<HHQQ", 1, 16, size, len(data))
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0, 0x5821, 0,
                                0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra)) + name + extra)
            f.write(data)
            extra = struct.pack("<HHQQQ", 1, 24, size, len(data), offset)
            central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 8, 0, 0x5821, 0,
                                   0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0,
                                   0xFFFFFFFF) + name + extra)
        start = f.tell()
        central = b"".join(central)
        f.write(central)
        record = f.tell()
        f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count,
                            len(central), start))
        f.write(struct.pack("<IIQI", 0x07064B50, 0, record, 1))
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                            0xFFFFFFFF, 0))


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) == 4 else 1)
