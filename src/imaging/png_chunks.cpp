// A PNG is its signature and then chunks: a 4-byte big-endian length, a 4-byte type, the data
// and a CRC. Only the chunks' headers are read, so a large file costs little.
#include "png_chunks.h"

#include "file_in_place.h"

#include <QByteArray>
#include <QSet>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace skivo {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
// IEND has no data; its CRC is fixed.
constexpr char kIend[] = "\0\0\0\0IEND\xae\x42\x60\x82";

} // namespace

int dropRepeatedTrailingChunks(const QString& file) {
    FileInPlace png(file);
    if (!png.isOpen())
        return errno;
    char signature[8];
    if (!png.read(signature, 8, 0))
        return FileInPlace::lastError();
    if (std::memcmp(signature, kSignature, 8) != 0)
        return 0;

    QSet<QByteArray> beforePixels;
    bool pixelsSeen = false;
    bool onlyRepeats = true;
    bool trailing = false;
    off_t pixelsEnd = 0;
    off_t at = 8;
    while (at + 12 <= png.size()) {
        unsigned char header[8];
        if (!png.read(header, 8, at))
            return FileInPlace::lastError();
        const uint32_t length = uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 |
                                uint32_t(header[2]) << 8 | uint32_t(header[3]);
        const QByteArray type(reinterpret_cast<const char*>(header) + 4, 4);
        const off_t next = at + 12 + off_t(length);
        if (next > png.size())
            return 0;
        if (type == "IEND") {
            if (trailing && onlyRepeats && next == png.size()) {
                // IEND first, then the cut: the file ends well at every step.
                if (!png.write(kIend, 12, pixelsEnd) || !png.truncate(pixelsEnd + 12))
                    return FileInPlace::lastError();
            }
            return 0;
        }
        if (type == "IDAT") {
            pixelsSeen = true;
            pixelsEnd = next;
            trailing = false;
            onlyRepeats = true;
        } else if (!pixelsSeen) {
            beforePixels.insert(type);
        } else {
            trailing = true;
            onlyRepeats = onlyRepeats && beforePixels.contains(type);
        }
        at = next;
    }
    return 0;
}

} // namespace skivo
