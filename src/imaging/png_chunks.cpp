// The file is read once; everything from the first IDAT on is written again after the new
// chunks.
#include "imaging/png_chunks.h"

#include "base/file_in_place.h"

#include <cstdint>
#include <zlib.h>

namespace skivo {

namespace {

// Most significant byte first, as PNG stores numbers: 258 becomes 0, 0, 1, 2.
void appendChunkNumber(QByteArray& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(value >> shift);
}

} // namespace

QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk;
    appendChunkNumber(chunk, uint32_t(data.size()));
    chunk.append(type, 4);
    chunk += data;
    // The CRC covers type and data but not the length, hence the 4 bytes skipped at the front.
    const uLong crc =
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.constData() + 4),
              uInt(chunk.size() - 4));
    appendChunkNumber(chunk, uint32_t(crc));
    return chunk;
}

int insertBeforePixels(const QString& file, const QList<QByteArray>& chunks) {
    if (chunks.isEmpty())
        return 0;
    FileInPlace png(file);
    if (!png.isOpen())
        return FileInPlace::lastError();
    QByteArray bytes(qsizetype(png.size()), Qt::Uninitialized);
    if (!png.read(bytes.data(), size_t(bytes.size()), 0))
        return FileInPlace::lastError();
    // The walk starts after the 8-byte signature; 12 bytes is the smallest chunk: length, type and
    // CRC without data. An IHDR with 13 data bytes at 8 puts the next chunk at 33.
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
        const qsizetype length = qsizetype(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (bytes.mid(at + 4, 4) == "IDAT")
            break;
        // Compared by subtraction, so an oversized length cannot push the sum past the range.
        if (length > bytes.size() - at - 12)
            return 0;
        at += 12 + length;
    }
    // No IDAT was found; the 0 returned here is the same as for success.
    if (at + 12 > bytes.size())
        return 0;
    // The old bytes from IDAT on are copied behind the new chunks before the write, which
    // overwrites them in the file.
    QByteArray tail;
    for (const QByteArray& chunk : chunks)
        tail += chunk;
    tail.append(bytes.constData() + at, bytes.size() - at);
    if (!png.write(tail, off_t(at)))
        return FileInPlace::lastError();
    return 0;
}

} // namespace skivo
