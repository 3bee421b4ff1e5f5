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
