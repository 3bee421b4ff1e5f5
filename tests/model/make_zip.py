#!/usr/bin/env python3
"""Builds a zip archive for Skivo's installation tests.

    make_zip.py OUT.zip ENTRY...

Each ENTRY is NAME=PATH (the archive member NAME holds the bytes of the file PATH) or
NAME:TEXT (it holds TEXT). Names are stored exactly as given, "../" included, so that tests
can build hostile archives.
"""
import sys
import zipfile


def main(out, entries):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in entries:
            eq, colon = entry.find("="), entry.find(":")
            if eq > 0 and (colon < 0 or eq < colon):
                name, path = entry[:eq], entry[eq + 1:]
                with open(path, "rb") as source:
                    data = source.read()
            else:
                name, data = entry[:colon], entry[colon + 1:].encode()
            archive.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0)), data,
                             zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
