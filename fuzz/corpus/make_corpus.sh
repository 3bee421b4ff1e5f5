#!/usr/bin/env bash
# Regenerates the fuzzers' seed inputs (a few tiny files each) with ImageMagick, exiftool and
# Python. Other files in the folders are inputs a fuzzer once crashed on; they stay. The older
# seeds of photo_metadata (EXIF blocks in both byte orders and a Photoshop APP13 block, cut
# from JPEGs that exiftool tagged) are kept as they are; the photo files beside them are made
# here: each way a file carries its metadata, and the hostile cases of the export tests.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p image_decode zip_model lama_bind address photo_metadata

# Photos and masks: the common formats, with and without transparency, and an orientation tag.
convert -size 4x3 gradient:red-blue image_decode/rgb.png
convert -size 4x3 gradient:white-black -colorspace Gray image_decode/grey.png
convert -size 3x3 xc:'rgba(255,255,255,0.5)' image_decode/alpha.png
convert -size 8x8 gradient:green-yellow -quality 50 image_decode/photo.jpg
convert -size 8x8 gradient:green-yellow -orient RightTop -quality 50 image_decode/rotated.jpg
convert -size 4x4 xc:white -fill black -draw 'point 1,1' image_decode/mask.gif
convert -size 4x4 gradient:black-white image_decode/mask.webp
convert -size 2x2 xc:gray image_decode/grey.tif

python3 - <<'PY'
import os, random, stat, zipfile

def link(z, name, target):
    info = zipfile.ZipInfo(name)
    info.external_attr = (stat.S_IFLNK | 0o777) << 16
    z.writestr(info, target)

with zipfile.ZipFile("zip_model/model.zip", "w") as z:
    z.writestr("lama/lama.onnx", b"\x08\x07onnx")
with zipfile.ZipFile("zip_model/nested.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("readme.txt", b"LaMa")
    z.writestr("b/", b"")
    z.writestr("b/c/model.ort", b"ORTM" * 4)
    z.writestr("a.onnx.txt", b"not a model")
with zipfile.ZipFile("zip_model/climbs.zip", "w") as z:
    z.writestr("../escaped.onnx", b"x")
with zipfile.ZipFile("zip_model/links.zip", "w") as z:
    link(z, "dir", "/tmp")
    z.writestr("dir/lama.onnx", b"x")

# PNG and WebP with metadata chunks, for the intake's bound on metadata: a PNG with eXIf and a
# "Raw profile type exif" text chunk, an extended WebP (VP8X) with EXIF and XMP chunks.
import struct, zlib

def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

exif = b"II*\0\x08\0\0\0\0\0\0\0\0\0"
rows = b"".join(b"\0" + b"\x80\x40\x20" * 2 for _ in range(2))
with open("image_decode/exif.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)) +
            png_chunk(b"eXIf", exif) + png_chunk(b"zTXt", b"Raw profile type exif\0\0" +
                                                zlib.compress(b"\nexif\n14\n49492a00")) +
            png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))
# A 1 x 1 lossless picture (VP8L), wrapped with its metadata.
vp8l = bytes.fromhex("2f00000000071011fd0f4444ff03")
def riff_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
body = (b"WEBP" + riff_chunk(b"VP8X", bytes([0x0c, 0, 0, 0]) + b"\0\0\0" + b"\0\0\0") +
        riff_chunk(b"VP8L", vp8l) + riff_chunk(b"EXIF", exif) +
        riff_chunk(b"XMP ", b"<x:xmpmeta/>"))
with open("image_decode/exif.webp", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", len(body)) + body)

# Binding: a few byte strings the description builder reads as different models.
random.seed(12)
for n in range(3):
    with open("lama_bind/random-%d" % n, "wb") as f:
        f.write(bytes(random.randrange(256) for _ in range(48 + 32 * n)))

for name, text in {
    "default": "https://huggingface.co/Carve/LaMa-ONNX/resolve/main/lama_fp32.onnx",
    "zip": " https://example.com/models/lama.zip?download=1 \n",
    "http": "http://example.com/lama.onnx",
    "upper": "HTTPS://example.com/lama.onnx",
    "port-ipv6": "https://[::1]:8443/a%20b.onnx#x",
    "empty": "",
}.items():
    with open("address/" + name, "w") as f:
        f.write(text)
PY

# Photo metadata: a camera JPEG (EXIF with a thumbnail, GPS, IPTC, XMP), the same EXIF as a PNG
# eXIf chunk after the pixels, as GIMP's raw profile text, in a WebP and in a TIFF's EXIF
# directory; extended XMP; and looped and amplifying EXIF.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
convert -size 16x12 gradient:red-blue "$work/thumb.jpg"
convert -size 16x12 gradient:green-yellow photo_metadata/camera.jpg
exiftool -q -q -overwrite_original -Make=SkivoCam -DateTimeOriginal='2021:03:04 05:06:07' \
  -GPSLatitude=51.5 -GPSLatitudeRef=N -Orientation#=6 -XMP-dc:Title=Harbour \
  -IPTC:Keywords=harbour "-ThumbnailImage<=$work/thumb.jpg" photo_metadata/camera.jpg
for ext in webp tif; do
  convert -size 16x12 gradient:green-yellow "photo_metadata/camera.$ext"
  exiftool -q -q -overwrite_original -tagsFromFile photo_metadata/camera.jpg -all:all \
    "photo_metadata/camera.$ext"
done
convert -size 16x12 gradient:green-yellow photo_metadata/extended-xmp.jpg
head -c 70000 /dev/zero | tr '\0' a >"$work/long.txt"
exiftool -q -q -overwrite_original "-XMP-dc:Description<=$work/long.txt" photo_metadata/extended-xmp.jpg
convert -size 16x12 gradient:green-yellow -strip "$work/plain.png"
convert -size 16x12 gradient:green-yellow -strip "$work/plain.jpg"
python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
camera = open("photo_metadata/camera.jpg", "rb").read()

def app1_exif(jpeg):
    at = 2
    while at + 4 <= len(jpeg):
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        if jpeg[at + 1] == 0xE1 and jpeg[at + 4:at + 10] == b"Exif\0\0":
            return jpeg[at + 10:at + 2 + length]
        at += 2 + length
    return b""

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def png_with(extra, before):
    png = open(work + "/plain.png", "rb").read()
    at = 8
    while at < len(png):
        length = struct.unpack(">I", png[at:at + 4])[0]
        if png[at + 4:at + 8] == before:
            return png[:at] + extra + png[at:]
        at += 12 + length
    return png

def jpeg_with(body):
    jpeg = open(work + "/plain.jpg", "rb").read()
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[2:]

def ifd(entries, following):
    return struct.pack("<H", len(entries)) + b"".join(
        struct.pack("<HHII", *e) for e in entries) + struct.pack("<I", following)

exif = app1_exif(camera)
hexed = (b"Exif\0\0" + exif).hex()
raw = ("\nexif\n%8d\n" % (len(exif) + 6)) + "\n".join(
    hexed[i:i + 72] for i in range(0, len(hexed), 72)) + "\n"
open("photo_metadata/raw-profile.png", "wb").write(png_with(
    chunk(b"zTXt", b"Raw profile type exif\0\0" + zlib.compress(raw.encode())), b"IDAT"))
open("photo_metadata/exif-after-pixels.png", "wb").write(png_with(chunk(b"eXIf", exif), b"IEND"))

# Looped pointers: the EXIF, GPS and sub-image pointers name the directories they are in.
loop = b"II*\0" + struct.pack("<I", 8) + ifd(
    [(0x010F, 2, 4, 0x4D4153), (0x8769, 4, 1, 62), (0x8825, 4, 1, 8), (0x014A, 4, 1, 8)], 8) + ifd(
    [(0xA005, 4, 1, 8), (0x8769, 4, 1, 62)], 62)
open("photo_metadata/looped.jpg", "wb").write(jpeg_with(b"Exif\0\0" + loop))
# 64 entries that all point at one 4 KB value.
entries = [(0xC000 + i, 7, 4096, 8 + 2 + 12 * 64 + 4) for i in range(64)]
amplify = b"II*\0" + struct.pack("<I", 8) + ifd(entries, 0) + b"x" * 4096
open("photo_metadata/amplifying.png", "wb").write(png_with(chunk(b"eXIf", amplify), b"IDAT"))
# A raw profile text that inflates to 16 MB.
open("photo_metadata/inflating.png", "wb").write(png_with(chunk(
    b"zTXt", b"Raw profile type xmp\0\0" + zlib.compress(b"0" * (16 << 20), 9)), b"IDAT"))
PY
