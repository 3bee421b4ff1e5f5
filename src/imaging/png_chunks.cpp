// A PNG is its signature and then chunks: a 4-byte big-endian length, a 4-byte type, the data
// and a CRC. Only the chunks' headers are read, so a large file costs little.
#include "png_chunks.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skivo {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
// IEND has no data; its CRC is fixed.
constexpr char kIend[] = "\0\0\0\0IEND\xae\x42\x60\x82";

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

int failed() {
    return errno ? errno : EIO;
}

} // namespace

int dropRepeatedTrailingChunks(const QString& file) {
    Descriptor png;
    png.fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (png.fd < 0)
        return errno;
    struct stat info {};
    char signature[8];
    if (::fstat(png.fd, &info) != 0 || ::pread(png.fd, signature, 8, 0) != 8)
        return failed();
    if (std::memcmp(signature, kSignature, 8) != 0)
        return 0;

    QSet<QByteArray> beforePixels;
    bool pixelsSeen = false;
    bool onlyRepeats = true;
    bool trailing = false;
    off_t pixelsEnd = 0;
    off_t at = 8;
    while (at + 12 <= info.st_size) {
        unsigned char header[8];
        if (::pread(png.fd, header, 8, at) != 8)
            return failed();
        const uint32_t length = uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 |
                                uint32_t(header[2]) << 8 | uint32_t(header[3]);
        const QByteArray type(reinterpret_cast<const char*>(header) + 4, 4);
        const off_t next = at + 12 + off_t(length);
        if (next > info.st_size)
            return 0;
        if (type == "IEND") {
            if (trailing && onlyRepeats && next == info.st_size) {
                // IEND first, then the cut: the file ends well at every step.
                if (::pwrite(png.fd, kIend, 12, pixelsEnd) != 12 ||
                    ::ftruncate(png.fd, pixelsEnd + 12) != 0)
                    return failed();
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
