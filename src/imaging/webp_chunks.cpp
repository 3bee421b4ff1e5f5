// A WebP is a RIFF file: "RIFF", the 32-bit little-endian size of what follows, "WEBP", then
// chunks of a 4-byte type, a 32-bit little-endian size and the data padded to an even length.
#include "webp_chunks.h"

#include "file_in_place.h"

#include <QByteArray>
#include <cerrno>
#include <cstdint>

namespace skivo {

namespace {

// The tail (the EXIF chunk and what follows it) is read whole: far more than EXIF and XMP
// ever take, far less than a photo's pixels.
constexpr off_t kLargestTail = off_t(16) << 20;
const QByteArray kMarkerName("Exif\0\0", 6);

uint32_t little32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLittle32(QByteArray& out, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(v >> (8 * i) & 0xff);
}

} // namespace

int dropExifMarkerName(const QString& file) {
    FileInPlace webp(file);
    if (!webp.isOpen())
        return errno;
    const off_t fileSize = webp.size();
    unsigned char header[12];
    if (!webp.read(header, 12, 0))
        return FileInPlace::lastError();
    if (QByteArray(reinterpret_cast<const char*>(header), 4) != "RIFF" ||
        QByteArray(reinterpret_cast<const char*>(header) + 8, 4) != "WEBP" ||
        off_t(little32(header + 4)) + 8 != fileSize)
        return 0;

    for (off_t at = 12; at + 8 <= fileSize;) {
        unsigned char chunk[8];
        if (!webp.read(chunk, 8, at))
            return FileInPlace::lastError();
        const uint32_t size = little32(chunk + 4);
        const off_t next = at + 8 + off_t(size) + off_t(size % 2);
        if (QByteArray(reinterpret_cast<const char*>(chunk), 4) != "EXIF") {
            at = next;
            continue;
        }
        if (fileSize - at > kLargestTail || next > fileSize || size < 6)
            return 0;
        QByteArray tail(qsizetype(fileSize - at), '\0');
        if (!webp.read(tail.data(), size_t(tail.size()), at))
            return FileInPlace::lastError();
        if (tail.mid(8, 6) != kMarkerName)
            return 0;
        // The chunk without the marker name, padded again, then the chunks after it.
        const uint32_t kept = size - 6;
        QByteArray mended = tail.left(8) + tail.mid(14, qsizetype(kept));
        putLittle32(mended, 4, kept);
        if (kept % 2)
            mended += '\0';
        mended += tail.mid(qsizetype(next - at));
        QByteArray riffSize(4, '\0');
        putLittle32(riffSize, 0, uint32_t(at + mended.size() - 8));
        if (!webp.write(mended, at) || !webp.truncate(at + mended.size()) ||
            !webp.write(riffSize, 4))
            return FileInPlace::lastError();
        return 0;
    }
    return 0;
}

} // namespace skivo
