// A WebP is a RIFF file: "RIFF", the 32-bit little-endian size of what follows, "WEBP", then
// chunks of a 4-byte type, a 32-bit little-endian size and the data padded to an even length.
#include "webp_chunks.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skivo {

namespace {

// The tail (the EXIF chunk and what follows it) is read whole: far more than EXIF and XMP
// ever take, far less than a photo's pixels.
constexpr off_t kLargestTail = off_t(16) << 20;
const QByteArray kMarkerName("Exif\0\0", 6);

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

uint32_t little32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLittle32(QByteArray& out, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(v >> (8 * i) & 0xff);
}

} // namespace

int dropExifMarkerName(const QString& file) {
    Descriptor webp;
    webp.fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (webp.fd < 0)
        return errno;
    struct stat info {};
    unsigned char header[12];
    if (::fstat(webp.fd, &info) != 0 || ::pread(webp.fd, header, 12, 0) != 12)
        return failed();
    if (QByteArray(reinterpret_cast<const char*>(header), 4) != "RIFF" ||
        QByteArray(reinterpret_cast<const char*>(header) + 8, 4) != "WEBP" ||
        off_t(little32(header + 4)) + 8 != info.st_size)
        return 0;

    for (off_t at = 12; at + 8 <= info.st_size;) {
        unsigned char chunk[8];
        if (::pread(webp.fd, chunk, 8, at) != 8)
            return failed();
        const uint32_t size = little32(chunk + 4);
        const off_t next = at + 8 + off_t(size) + off_t(size % 2);
        if (QByteArray(reinterpret_cast<const char*>(chunk), 4) != "EXIF") {
            at = next;
            continue;
        }
        if (info.st_size - at > kLargestTail || next > info.st_size || size < 6)
            return 0;
        QByteArray tail(qsizetype(info.st_size - at), '\0');
        if (::pread(webp.fd, tail.data(), size_t(tail.size()), at) != ssize_t(tail.size()))
            return failed();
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
        if (::pwrite(webp.fd, mended.constData(), size_t(mended.size()), at) !=
                ssize_t(mended.size()) ||
            ::ftruncate(webp.fd, at + mended.size()) != 0 ||
            ::pwrite(webp.fd, riffSize.constData(), 4, 4) != 4)
            return failed();
        return 0;
    }
    return 0;
}

} // namespace skivo
