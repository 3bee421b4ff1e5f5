// The file is read once; everything from the first segment that is not APPn on is written
// again after the new segments.
#include "imaging/jpeg_extended_xmp.h"

#include "base/file_in_place.h"

#include <QCryptographicHash>
#include <cstdint>

namespace skivo {

namespace {

// The explicit length of 35 keeps the closing NUL, which is part of the name; building from the
// literal alone would stop before it.
const QByteArray kExtensionName("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr qsizetype kPartBytes = 65000; // a segment holds 65533 bytes with its headers

// Big-endian, whatever the machine's byte order: 65000 is appended as 00 00 FD E8.
void appendSegmentNumber(QByteArray& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(value >> shift);
}

} // namespace

QByteArray extendedXmpGuid(const QByteArray& extension) {
    return QCryptographicHash::hash(extension, QCryptographicHash::Md5).toHex().toUpper();
}

int insertExtendedXmp(const QString& file, const QByteArray& extension) {
    if (extension.isEmpty())
        return 0;
    FileInPlace jpeg(file);
    if (!jpeg.isOpen())
        return FileInPlace::lastError();
    QByteArray bytes(qsizetype(jpeg.size()), Qt::Uninitialized);
    if (!jpeg.read(bytes.data(), size_t(bytes.size()), 0))
        return FileInPlace::lastError();
    qsizetype at = 2;
    // A segment's length counts its own two bytes but not the marker, so a length of 16 moves on
    // by 18.
    while (at + 4 <= bytes.size() && uchar(bytes[at]) == 0xff && uchar(bytes[at + 1]) >= 0xe0 &&
           uchar(bytes[at + 1]) <= 0xef)
        at += 2 + ((uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]));
    // Nothing has been written yet, so returning here leaves the file as it was.
    if (!bytes.startsWith("\xff\xd8") || at + 4 > bytes.size())
        return 0;
    const QByteArray guid = extendedXmpGuid(extension);
    QByteArray tail;
    for (qsizetype offset = 0; offset < extension.size(); offset += kPartBytes) {
        const QByteArray part = extension.mid(offset, kPartBytes);
        // 77 bytes of headers plus the part: a full part gives 65077, under the 65535 that two
        // bytes can hold.
        const qsizetype length = 2 + kExtensionName.size() + 32 + 8 + part.size();
        tail += QByteArray("\xff\xe1", 2);
        tail += char(length >> 8);
        tail += char(length & 0xff);
        tail += kExtensionName + guid;
        // The whole extension's size, the same in each segment; only the offset differs, 0, 65000
        // and 130000 for 150000 bytes.
        appendSegmentNumber(tail, uint32_t(extension.size()));
        appendSegmentNumber(tail, uint32_t(offset));
        tail += part;
    }
    tail.append(bytes.constData() + at, bytes.size() - at);
    if (!jpeg.write(tail, off_t(at)))
        return FileInPlace::lastError();
    return 0;
}

} // namespace skivo
