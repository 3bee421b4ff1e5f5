// Each container is walked once, front to back, by lengths checked against what is left; a
// block over its bound is cut from the copy exiv2 reads (the copy shares the photo's bytes
// when nothing is cut).
#include "imaging/source_metadata.h"

#include <QRegularExpression>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <vector>
#include <zlib.h>

namespace skivo {

namespace {

uint32_t bigEndian32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}
uint16_t bigEndian16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] << 8 | u[1]);
}
uint32_t littleEndian32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[3]) << 24 | uint32_t(u[2]) << 16 | uint32_t(u[1]) << 8 | u[0];
}

// A TIFF structure's numbers in its own byte order.
struct TiffReader {
    const char* data;
    size_t size;
    bool big;

    uint16_t u16(size_t at) const {
        const auto* u = reinterpret_cast<const unsigned char*>(data + at);
        return big ? uint16_t(u[0] << 8 | u[1]) : uint16_t(u[1] << 8 | u[0]);
    }
    uint32_t u32(size_t at) const {
        return big ? bigEndian32(data + at) : littleEndian32(data + at);
    }
};

uint64_t typeSize(uint16_t type) {
    switch (type) {
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
        return 8;
    default: // BYTE, ASCII, SBYTE, UNDEFINED, and types exiv2 reads as bytes
        return 1;
    }
}

} // namespace

bool exifWithinBounds(const char* data, size_t size, size_t maxSize) {
    if (size < 8 || size > maxSize)
        return false;
    const bool big = data[0] == 'M' && data[1] == 'M';
    if (!big && !(data[0] == 'I' && data[1] == 'I'))
        return false;
    const TiffReader tiff{data, size, big};
    if (tiff.u16(2) != 42)
        return false;
    constexpr int kMaxDirectories = 64;
    constexpr uint32_t kMaxEntries = 512;
    std::vector<std::pair<uint32_t, int>> pending{{tiff.u32(4), 0}}; // offset, chain depth
    std::set<uint32_t> visited;
    uint64_t values = 0;
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        if (at == 0 || !visited.insert(at).second)
            continue; // the end of a chain, or a directory read already
        if (visited.size() > kMaxDirectories || uint64_t(at) + 2 > size)
            return false;
        const uint32_t entries = tiff.u16(at);
        if (entries > kMaxEntries || uint64_t(at) + 2 + uint64_t(entries) * 12 + 4 > size)
            return false;
        for (uint32_t i = 0; i < entries; ++i) {
            const size_t entry = at + 2 + size_t(i) * 12;
            const uint16_t tag = tiff.u16(entry);
            const uint64_t bytes = uint64_t(tiff.u32(entry + 4)) * typeSize(tiff.u16(entry + 2));
            if (bytes > 4)
                values += bytes;
            if (values > size)
                return false; // values that overlap: each would be copied again
            if (tag == 0x927c && bytes > uint64_t(kMaxMakerNoteBytes))
                return false;
            const uint32_t value = tiff.u32(entry + 8); // an offset, for the pointers below
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xa005) // EXIF, GPS, interoperability
                pending.emplace_back(value, kMaxDirectories);
            if (tag == 0x014a) { // sub-images: one offset, or a list of them
                const uint32_t count = std::min<uint32_t>(tiff.u32(entry + 4), 16);
                if (count == 1)
                    pending.emplace_back(value, kMaxDirectories);
                for (uint32_t k = 0; count > 1 && k < count; ++k)
                    if (uint64_t(value) + 4 * (k + 1) <= size)
                        pending.emplace_back(tiff.u32(value + 4 * k), kMaxDirectories);
            }
        }
        if (depth < 4) // the first directories' chain: thumbnail and further pages
            pending.emplace_back(tiff.u32(at + 2 + size_t(entries) * 12), depth + 1);
    }
    return true;
}

namespace {

// The bytes a zlib stream inflates to, or nothing when they are more than `limit` or the
// stream is damaged.
std::optional<QByteArray> inflated(const char* data, size_t size, qsizetype limit) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = uInt(size);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        if (out.size() > limit)
            status = Z_MEM_ERROR;
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            status = Z_BUF_ERROR; // the stream ends before its end
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// A "Raw profile type" text (ImageMagick's form: a line with the type, one with the length,
// then hexadecimal digits) as the bytes it spells; EXIF may start with JPEG's "Exif\0\0".
QByteArray rawProfileBytes(const QByteArray& text) {
    const QList<QByteArray> lines = text.trimmed().split('\n');
    if (lines.size() < 3)
        return {};
    QByteArray hex;
    for (qsizetype i = 2; i < lines.size(); ++i)
        hex += lines[i].trimmed();
    QByteArray bytes = QByteArray::fromHex(hex);
    if (bytes.startsWith(QByteArray("Exif\0\0", 6)))
        bytes.remove(0, 6);
    return bytes;
}

bool isExifBlock(const QByteArray& bytes) {
    return exifWithinBounds(bytes.constData(), size_t(bytes.size()), size_t(kMaxExifBlockBytes));
}

using Ranges = std::vector<std::pair<qsizetype, qsizetype>>; // from, length

// The file without the ranges (in order, not overlapping); the file itself when there are none.
QByteArray withoutRanges(const QByteArray& file, const Ranges& cut) {
    if (cut.empty())
        return file;
    QByteArray kept;
    kept.reserve(file.size());
    qsizetype from = 0;
    for (const auto& [at, length] : cut) {
        kept.append(file.constData() + from, at - from);
        from = at + length;
    }
    kept.append(file.constData() + from, file.size() - from);
    return kept;
}

struct Walked {
    QByteArray forExiv2; // the file without the blocks over their bounds; empty: read nothing
    QByteArray extendedXmp;
    QList<QByteArray> pngColourChunks;
};

// JPEG: segments up to the start of the scan. EXIF segments are checked; the extended XMP
// segments of the main packet's GUID are joined (each names its offset in the whole).
Walked walkJpeg(const QByteArray& file) {
    static const QByteArray exifName("Exif\0\0", 6);
    static const QByteArray xmpName("http://ns.adobe.com/xap/1.0/\0", 29);
    static const QByteArray extensionName("http://ns.adobe.com/xmp/extension/\0", 35);
    static const QRegularExpression guidPattern(
        QStringLiteral(R"(HasExtendedXMP\s*(?:=\s*["']|>)\s*([0-9A-Fa-f]{32}))"));
    Walked walked;
    Ranges cut;
    QByteArray guid;
    struct Part {
        QByteArray guid;
        uint32_t total, offset;
        qsizetype at, size; // in the file
    };
    std::vector<Part> parts;
    qsizetype at = 2;
    const qsizetype end = file.size();
    while (at + 4 <= end) {
        const char* p = file.constData() + at;
        if (uchar(p[0]) != 0xff)
            break;
        const uchar marker = uchar(p[1]);
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xda || marker == 0xd9 || (marker >= 0xd0 && marker <= 0xd7) ||
            marker == 0x01)
            break;
        const qsizetype length = bigEndian16(p + 2);
        if (length < 2 || at + 2 + length > end)
            break;
        const QByteArray body = QByteArray::fromRawData(p + 4, length - 2);
        bool keep = true;
        if (marker == 0xe1 && body.startsWith(exifName)) {
            const QByteArray tiff = body.mid(exifName.size());
            keep = isExifBlock(tiff);
        } else if (marker == 0xe1 && body.startsWith(xmpName)) {
            const QRegularExpressionMatch match =
                guidPattern.match(QString::fromLatin1(body.mid(xmpName.size())));
            if (match.hasMatch())
                guid = match.captured(1).toUpper().toLatin1();
        } else if (marker == 0xe1 && body.startsWith(extensionName) &&
                   body.size() >= extensionName.size() + 40) {
            const char* q = body.constData() + extensionName.size();
            parts.push_back(Part{QByteArray(q, 32).toUpper(), bigEndian32(q + 32),
                                 bigEndian32(q + 36), at + 4 + extensionName.size() + 40,
                                 body.size() - extensionName.size() - 40});
            keep = false; // exiv2 would take it for the main packet
        }
        if (!keep)
            cut.emplace_back(at, 2 + length);
        at += 2 + length;
    }
    walked.forExiv2 = withoutRanges(file, cut);

    uint32_t total = 0;
    for (const Part& part : parts)
        if (part.guid == guid)
            total = part.total;
    if (guid.isEmpty() || total == 0 || total > uint32_t(exiv2::kMaxXmpBytes))
        return walked;
    QByteArray whole(qsizetype(total), ' ');
    uint64_t filled = 0;
    for (const Part& part : parts) {
        if (part.guid != guid || part.total != total || uint64_t(part.offset) + part.size > total)
            continue;
        std::memcpy(whole.data() + part.offset, file.constData() + part.at, size_t(part.size));
        filled += uint64_t(part.size);
    }
    if (filled >= total)
        walked.extendedXmp = whole;
    return walked;
}

// PNG: every chunk. EXIF (eXIf, or a text chunk of ImageMagick's raw profiles) is checked,
// text chunks holding metadata are inflated within a bound, and the colour chunks of a PNG
// without a profile are kept for an export to PNG.
Walked walkPng(const QByteArray& file) {
    Walked walked;
    Ranges cut;
    QList<QByteArray> colour;
    bool profile = false;
    qsizetype at = 8;
    while (at + 12 <= file.size()) {
        const char* p = file.constData() + at;
        const qsizetype length = bigEndian32(p);
        if (length > file.size() - at - 12)
            break;
        const QByteArray type(p + 4, 4);
        const char* data = p + 8;
        bool keep = true;
        if (type == "eXIf") {
            keep = isExifBlock(QByteArray::fromRawData(data, length));
        } else if (type == "zTXt" || type == "iTXt" || type == "tEXt") {
            const qsizetype nameEnd =
                qsizetype(::strnlen(data, size_t(std::min<qsizetype>(length, 80))));
            const QByteArray name(data, nameEnd);
            if (name.startsWith("Raw profile type") || name == "XML:com.adobe.xmp") {
                std::optional<QByteArray> text;
                if (type == "tEXt") {
                    text = QByteArray(data + nameEnd + 1,
                                      std::max<qsizetype>(length - nameEnd - 1, 0));
                } else if (type == "zTXt" && nameEnd + 2 <= length) {
                    text = inflated(data + nameEnd + 2, size_t(length - nameEnd - 2),
                                    kMaxInflatedTextBytes);
                } else if (type == "iTXt" && nameEnd + 3 <= length) {
                    // keyword, compressed flag, method, language tag, translated keyword
                    const bool compressed = data[nameEnd + 1] != 0;
                    qsizetype from = nameEnd + 3;
                    for (int skip = 0; skip < 2 && from < length; ++skip)
                        from += qsizetype(::strnlen(data + from, size_t(length - from))) + 1;
                    if (from <= length)
                        text =
                            compressed
                                ? inflated(data + from, size_t(length - from),
                                           kMaxInflatedTextBytes)
                                : std::optional<QByteArray>(QByteArray(data + from, length - from));
                }
                keep = text && text->size() <= kMaxInflatedTextBytes;
                if (keep && (name == "Raw profile type exif" || name == "Raw profile type APP1"))
                    keep = isExifBlock(rawProfileBytes(*text));
            }
        } else if (type == "iCCP") {
            profile = true;
        } else if (type == "gAMA" || type == "cHRM" || type == "cICP") {
            colour << QByteArray(p, 12 + length);
        }
        if (!keep)
            cut.emplace_back(at, 12 + length);
        at += 12 + length;
        if (type == "IEND")
            break;
    }
    walked.forExiv2 = withoutRanges(file, cut);
    if (!profile)
        walked.pngColourChunks = colour;
    return walked;
}

// WebP: the RIFF chunks; EXIF and XMP are checked, the file's size mended when one is cut.
Walked walkWebp(const QByteArray& file) {
    Walked walked;
    Ranges cut;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const char* p = file.constData() + at;
        const qsizetype length = littleEndian32(p + 4);
        const qsizetype padded = length + (length & 1);
        if (length > file.size() - at - 8)
            break;
        const QByteArray type(p, 4);
        bool keep = true;
        if (type == "EXIF") {
            QByteArray tiff = QByteArray::fromRawData(p + 8, length);
            if (tiff.startsWith(QByteArray("Exif\0\0", 6)))
                tiff = tiff.mid(6);
            keep = isExifBlock(tiff);
        } else if (type == "XMP ") {
            keep = length <= exiv2::kMaxXmpBytes;
        }
        const qsizetype whole = std::min<qsizetype>(8 + padded, file.size() - at);
        if (!keep)
            cut.emplace_back(at, whole);
        at += whole;
    }
    walked.forExiv2 = withoutRanges(file, cut);
    if (cut.empty())
        return walked;
    QByteArray& kept = walked.forExiv2;
    const uint32_t riff = uint32_t(kept.size() - 8);
    for (int i = 0; i < 4; ++i)
        kept[4 + i] = char(riff >> (8 * i));
    return walked;
}

} // namespace

PhotoMetadata readPhotoMetadata(const QByteArray& file) {
    Walked walked;
    if (file.startsWith("\xff\xd8\xff"))
        walked = walkJpeg(file);
    else if (file.startsWith("\x89PNG\r\n\x1a\n"))
        walked = walkPng(file);
    else if (file.startsWith("RIFF") && file.mid(8, 4) == "WEBP")
        walked = walkWebp(file);
    else if ((file.startsWith(QByteArray("II*\0", 4)) || file.startsWith(QByteArray("MM\0*", 4))) &&
             exifWithinBounds(file.constData(), size_t(file.size()), size_t(file.size())))
        walked.forExiv2 = file;
    PhotoMetadata metadata;
    metadata.pngColourChunks = walked.pngColourChunks;
    if (walked.forExiv2.isEmpty())
        return metadata;
    if (Expected<exiv2::Kept> kept = exiv2::readKept(walked.forExiv2, walked.extendedXmp))
        metadata.kept = std::move(kept).value();
    return metadata;
}

} // namespace skivo
