// TIFF directories read from the EXIF block and the file, and written again in the file's
// byte order. A directory is a count, 12-byte entries (tag, type, count, value or offset)
// sorted by tag, and the offset of the next directory.
#include "tiff_exif.h"

#include "file_in_place.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace skivo {

namespace {

constexpr uint16_t kExifPointer = 34665;
constexpr uint16_t kGpsPointer = 34853;
constexpr uint16_t kInteropPointer = 40965;
constexpr uint16_t kLong = 4;

// The descriptive tags of the first directory that belong to the camera rather than to the
// pixels' layout (which is libvips' own, and the orientation, which is 1).
bool isCameraTag(uint16_t tag) {
    switch (tag) {
    case 270:   // ImageDescription
    case 271:   // Make
    case 272:   // Model
    case 305:   // Software
    case 306:   // DateTime
    case 315:   // Artist
    case 316:   // HostComputer
    case 33432: // Copyright
        return true;
    default:
        return false;
    }
}

// EXIF tags that describe compressed (JPEG) data only: not for a TIFF.
bool isJpegOnly(uint16_t tag) {
    return tag == 37121 || tag == 37122 || tag == 40962 || tag == 40963;
}

bool isPointer(uint16_t tag) {
    return tag == kExifPointer || tag == kGpsPointer || tag == kInteropPointer;
}

// Bytes of one value of a TIFF type, and how many bytes swap together (a rational is two
// longs); 0 for a type this reader does not know.
int typeSize(uint16_t type) {
    static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < std::size(sizes) ? sizes[type] : 0;
}
int swapUnit(uint16_t type) {
    const int size = typeSize(type);
    return type == 5 || type == 10 ? 4 : size;
}

struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool little = true;

    bool has(size_t offset, size_t length) const {
        return offset <= size && length <= size - offset;
    }
    uint16_t u16(size_t at) const {
        return little ? uint16_t(data[at] | data[at + 1] << 8)
                      : uint16_t(data[at] << 8 | data[at + 1]);
    }
    uint32_t u32(size_t at) const {
        return little ? uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 |
                            uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24
                      : uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                            uint32_t(data[at + 2]) << 8 | uint32_t(data[at + 3]);
    }
};

struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    QByteArray value;       // in the file's byte order
    std::vector<Entry> sub; // the directory a pointer tag points to
    QByteArray raw;         // a file entry kept as it was (its offsets stay valid)
};

// The value bytes turned into the other byte order when the orders differ.
QByteArray inOrder(QByteArray value, uint16_t type, bool swap) {
    const int unit = swapUnit(type);
    if (!swap || unit <= 1)
        return value;
    for (qsizetype i = 0; i + unit <= value.size(); i += unit)
        std::reverse(value.begin() + i, value.begin() + i + unit);
    return value;
}

// The directory at `offset` of the EXIF block, with the directories its pointers name
// (`depth` bounds a block whose pointers loop). Entries of unknown types are left out.
std::optional<std::vector<Entry>> readDirectory(const Bytes& in, size_t offset, bool swap,
                                                int depth) {
    if (depth > 3 || !in.has(offset, 2))
        return std::nullopt;
    const size_t count = in.u16(offset);
    if (!in.has(offset + 2, count * 12))
        return std::nullopt;
    std::vector<Entry> entries;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = offset + 2 + i * 12;
        Entry e{in.u16(at), in.u16(at + 2), in.u32(at + 4), {}, {}, {}};
        const size_t size = size_t(typeSize(e.type)) * e.count;
        if (size == 0 || size > in.size)
            continue;
        const size_t where = size <= 4 ? at + 8 : in.u32(at + 8);
        if (!in.has(where, size))
            continue;
        if (isPointer(e.tag)) {
            if (e.count != 1 || size != 4)
                continue;
            std::optional<std::vector<Entry>> sub =
                readDirectory(in, in.u32(where), swap, depth + 1);
            if (!sub || sub->empty())
                continue;
            e.sub = *std::move(sub);
            e.type = kLong;
        } else {
            e.value =
                inOrder(QByteArray(reinterpret_cast<const char*>(in.data + where), qsizetype(size)),
                        e.type, swap);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

void put16(QByteArray& out, qsizetype at, uint16_t v, bool little) {
    out[at] = char(little ? v & 0xff : v >> 8);
    out[at + 1] = char(little ? v >> 8 : v & 0xff);
}
void put32(QByteArray& out, qsizetype at, uint32_t v, bool little) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(v >> (little ? 8 * i : 8 * (3 - i)));
}

// The directory written to start at file offset `base`: its entries, then their values that
// do not fit in an entry, then the directories its pointers name. Offsets stay even.
QByteArray writeDirectory(std::vector<Entry> entries, uint32_t base, uint32_t next, bool little) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    QByteArray out(qsizetype(2 + entries.size() * 12 + 4), '\0');
    put16(out, 0, uint16_t(entries.size()), little);
    put32(out, out.size() - 4, next, little);
    std::vector<std::pair<qsizetype, const Entry*>> pointers;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const qsizetype at = qsizetype(2 + i * 12);
        if (!e.raw.isEmpty()) {
            out.replace(at, 12, e.raw);
            continue;
        }
        put16(out, at, e.tag, little);
        put16(out, at + 2, e.type, little);
        put32(out, at + 4, e.sub.empty() ? e.count : 1, little);
        if (!e.sub.empty()) {
            pointers.emplace_back(at + 8, &e);
        } else if (e.value.size() <= 4) {
            out.replace(at + 8, e.value.size(), e.value);
        } else {
            put32(out, at + 8, base + uint32_t(out.size()), little);
            out += e.value;
            if (out.size() % 2)
                out += '\0';
        }
    }
    for (const auto& [at, e] : pointers) {
        put32(out, at, base + uint32_t(out.size()), little);
        out += writeDirectory(e->sub, base + uint32_t(out.size()), 0, little);
    }
    return out;
}

} // namespace

int addExifToTiff(const QString& file, const QByteArray& exif) {
    // The block as libvips keeps it: JPEG's APP1 marker name, then a TIFF header.
    const qsizetype start = exif.startsWith(QByteArray("Exif\0\0", 6)) ? 6 : 0;
    const Bytes block{reinterpret_cast<const uint8_t*>(exif.constData()) + start,
                      size_t(exif.size() - start), exif.mid(start, 2) == "II"};
    if (!block.has(0, 8) || (exif.mid(start, 2) != "II" && exif.mid(start, 2) != "MM") ||
        block.u16(2) != 42)
        return 0;

    FileInPlace tiff(file);
    if (!tiff.isOpen())
        return errno;
    const off_t fileSize = tiff.size();
    uint8_t header[8];
    if (!tiff.read(header, 8, 0))
        return FileInPlace::lastError();
    const Bytes head{header, 8, header[0] == 'I'};
    if ((header[0] != 'I' && header[0] != 'M') || head.u16(2) != 42)
        return 0; // BigTIFF (libvips' choice for huge files) keeps no EXIF
    const bool little = head.little;

    std::optional<std::vector<Entry>> camera =
        readDirectory(block, block.u32(4), block.little != little, 0);
    if (!camera)
        return 0;

    // The file's own first directory, entry by entry as it is.
    const uint32_t first = head.u32(4);
    uint8_t countBytes[2];
    if (!tiff.read(countBytes, 2, first))
        return FileInPlace::lastError();
    const size_t count = Bytes{countBytes, 2, little}.u16(0);
    QByteArray directory(qsizetype(count * 12 + 4), '\0');
    if (!tiff.read(directory.data(), size_t(directory.size()), first + 2))
        return FileInPlace::lastError();
    const Bytes own{reinterpret_cast<const uint8_t*>(directory.constData()),
                    size_t(directory.size()), little};
    std::vector<Entry> entries;
    for (size_t i = 0; i < count; ++i) {
        const Bytes entry{own.data + i * 12, 12, little};
        Entry e{entry.u16(0), entry.u16(2), entry.u32(4),
                {},           {},           directory.mid(qsizetype(i * 12), 12)};
        entries.push_back(std::move(e));
    }
    const auto present = [&](uint16_t tag) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const Entry& e) { return e.tag == tag; });
    };
    for (Entry& e : *camera) {
        if (e.tag == kExifPointer)
            std::erase_if(e.sub, [](const Entry& s) { return isJpegOnly(s.tag); });
        if ((isCameraTag(e.tag) || e.tag == kExifPointer || e.tag == kGpsPointer) &&
            !present(e.tag))
            entries.push_back(std::move(e));
    }

    const uint32_t base = uint32_t(fileSize + fileSize % 2);
    const QByteArray written =
        writeDirectory(std::move(entries), base, own.u32(count * 12), little);
    if (uint64_t(base) + uint64_t(written.size()) > 0xffffffffu)
        return 0; // past what a classic TIFF can point to
    QByteArray newHeader(reinterpret_cast<const char*>(header), 8);
    put32(newHeader, 4, base, little);
    if (!tiff.write(QByteArray(qsizetype(base - fileSize), '\0') + written, fileSize) ||
        !tiff.write(newHeader, 0))
        return FileInPlace::lastError();
    return 0;
}

} // namespace skivo
