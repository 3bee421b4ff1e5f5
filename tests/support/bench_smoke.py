#!/usr/bin/env python3
"""Runs a benchmark in smoke mode (SKIVO_BENCH_SMOKE=1: tiny sizes, few repeats) so that none
stops working unnoticed: every command must exit 0 and end with its figures line. The figures
and the time taken are shown, never judged.

  bench_smoke.py [--photo FILE] --name NAME -- COMMAND... [--then COMMAND...]
  bench_smoke.py [--photo FILE] --key-values -- COMMAND... [--then|--make COMMAND...]

--name: the last line must be `NAME: key=value ...`; --key-values: `key=value` (the erase-speed
benchmark's commands). A command after --make makes an input for the next ones: only its
exit status counts. --photo writes a 1024 x 768 PNG there first, for commands that read a
photo. A command's exit status 77 (skipped, with its reason) ends the run with 77.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import time
import zlib

SKIPPED = 77


def write_photo(path, width=1024, height=768):
    """A gradient with some texture, as a PNG (only the standard library here)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            t = (x * 7 + y * 13) % 31
            rows += bytes(((x * 255 // width + t) % 256, (y * 255 // height + t) % 256,
                           (128 + x // 8 - y // 8) % 256))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
        f.write(chunk(b"IEND", b""))


def commands(words):
    """(command, checked) for the commands after `--`, split at `--then` and `--make`."""
    out = [([], True)]
    for word in words:
        if word in ("--then", "--make"):
            out.append(([], word == "--then"))
        else:
            out[-1][0].append(word)
    if any(not c for c, _ in out):
        sys.exit("bench_smoke: an empty command")
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--photo")
    kind = parser.add_mutually_exclusive_group(required=True)
    kind.add_argument("--name")
    kind.add_argument("--key-values", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    words = args.command[1:] if args.command[:1] == ["--"] else args.command
    if args.name:
        last_line = re.compile(r"^" + re.escape(args.name) + r": (\w+=\S+ ?)+$")
    else:
        last_line = re.compile(r"^\w+=\S+$")
    if args.photo:
        os.makedirs(os.path.dirname(os.path.abspath(args.photo)), exist_ok=True)
        write_photo(args.photo)
    env = dict(os.environ, SKIVO_BENCH_SMOKE="1")
    for command, checked in commands(words):
        start = time.monotonic()
        done = subprocess.run(command, env=env, stdout=subprocess.PIPE, text=True)
        print(done.stdout, end="", flush=True)
        print(f"[{os.path.basename(command[0])} took {time.monotonic() - start:.2f} s]",
              file=sys.stderr, flush=True)
        if done.returncode == SKIPPED:
            return SKIPPED
        if done.returncode != 0:
            sys.exit(f"bench_smoke: {' '.join(command)} exited with {done.returncode}")
        lines = done.stdout.rstrip("\n").split("\n")
        if checked and not last_line.match(lines[-1]):
            sys.exit(f"bench_smoke: the last line of {' '.join(command)} is not its figures "
                     f"({last_line.pattern}): {lines[-1]!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
