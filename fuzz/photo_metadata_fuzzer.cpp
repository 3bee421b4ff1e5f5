// A photo's file as an export reads its metadata: the container walked for its blocks, each
// held to its bound, and what passes decoded by exiv2; and the bytes as an EXIF block on
// their own.
#include "imaging/source_metadata.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const skivo::PhotoMetadata read = skivo::readPhotoMetadata(bytes);
    // What is kept is bounded whatever the input.
    if (read.kept.exif.size() > skivo::exiv2::kMaxExifBytes ||
        read.kept.iptc.size() > skivo::exiv2::kMaxIptcBytes ||
        read.kept.xmp.size() > skivo::exiv2::kMaxXmpBytes)
        __builtin_trap();
    skivo::exifWithinBounds(bytes.constData(), size, size);
    return 0;
}
