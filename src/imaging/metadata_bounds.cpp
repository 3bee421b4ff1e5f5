// PNG: signature, then chunks of length (4 bytes, big-endian), type, data, CRC. WebP: "RIFF",
// the size of what follows (little-endian), "WEBP", then chunks of type, size and data padded
// to an even length; VP8X's flags say which metadata chunks follow.
#include "imaging/metadata_bounds.h"

#include <cstdint>

namespace skivo {

namespace {

uint32_t bigEndian(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t littleEndian(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void putLittleEndian(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

bool pngChunkIsOversized(const QByteArray& type, const QByteArray& data) {
    if (type == "eXIf")
        return data.size() > kMaxExifBytes;
    // GIMP's and ImageMagick's "Raw profile type exif" (or "xmp", "APP1") in text chunks;
    // iTXt's XMP packet ("XML:com.adobe.xmp").
    if (type == "tEXt" || type == "zTXt" || type == "iTXt")
        return data.size() > kMaxXmpBytes &&
               (data.startsWith("Raw profile type") || data.startsWith("XML:com.adobe.xmp"));
    return false;
}

QByteArray filterPng(const QByteArray& bytes) {
    QByteArray kept = kPngSignature;
    qsizetype at = kPngSignature.size();
    bool dropped = false;
    while (at + 12 <= bytes.size()) {
        const qint64 length = bigEndian(bytes, at);
        if (length > bytes.size() - at - 12)
            break; // cut short: the rest stays for the decoder to judge
        const QByteArray type = bytes.mid(at + 4, 4);
        const qsizetype whole = 12 + qsizetype(length);
        if (pngChunkIsOversized(type, bytes.mid(at + 8, qsizetype(length))))
            dropped = true;
        else
            kept.append(bytes.constData() + at, whole);
        at += whole;
    }
    if (!dropped)
        return bytes;
    kept.append(bytes.constData() + at, bytes.size() - at);
    return kept;
}

QByteArray filterWebp(const QByteArray& bytes) {
    QByteArray kept = bytes.left(12);
    qsizetype at = 12;
    qsizetype vp8x = -1; // where the VP8X chunk's flags are in `kept`
    uint8_t clearedFlags = 0;
    while (at + 8 <= bytes.size()) {
        const QByteArray type = bytes.mid(at, 4);
        const qint64 size = littleEndian(bytes, at + 4);
        const qint64 whole = 8 + size + (size & 1);
        if (whole > bytes.size() - at)
            break;
        if (type == "EXIF" && size > kMaxExifBytes) {
            clearedFlags |= 0x08;
        } else if (type == "XMP " && size > kMaxXmpBytes) {
            clearedFlags |= 0x04;
        } else {
            if (type == "VP8X" && size >= 1)
                vp8x = kept.size() + 8;
            kept.append(bytes.constData() + at, qsizetype(whole));
        }
        at += qsizetype(whole);
    }
    if (clearedFlags == 0)
        return bytes;
    kept.append(bytes.constData() + at, bytes.size() - at);
    if (vp8x >= 0)
        kept[vp8x] = char(uint8_t(kept[vp8x]) & ~clearedFlags);
    putLittleEndian(kept, 4, uint32_t(kept.size() - 8));
    return kept;
}

} // namespace

QByteArray withoutOversizedMetadata(const QByteArray& bytes) {
    if (bytes.startsWith(kPngSignature))
        return filterPng(bytes);
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return filterWebp(bytes);
    return bytes;
}

} // namespace skivo
