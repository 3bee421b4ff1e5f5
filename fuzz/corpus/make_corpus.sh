#!/usr/bin/env bash
# Regenerates the fuzzers' seed inputs (a few tiny files each) with ImageMagick and Python.
# Other files in the folders are inputs a fuzzer once crashed on; they stay. The seeds of
# photo_metadata (EXIF blocks in both byte orders and a Photoshop APP13 block, cut from JPEGs
# that exiftool tagged) are kept as they are.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p image_decode zip_model lama_bind address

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
