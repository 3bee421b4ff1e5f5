// A photo's metadata blocks as an export reads them: the bytes as the photo's EXIF block,
// added to a small TIFF, and as its IPTC and Photoshop fields.
#include "photoshop_resources.h"
#include "tiff_exif.h"
#include "vips_wrap.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>
#undef signals
#include <vips/vips.h>

namespace {

QByteArray baseTiff;
QString workFile;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    skivo::ensureVipsStarted();
    workFile = QDir::tempPath() + QStringLiteral("/skivo-metadata-fuzz-%1.tif").arg(::getpid());
    VipsImage* black = nullptr;
    if (vips_black(&black, 4, 3, "bands", 3, nullptr) != 0 ||
        vips_tiffsave(black, QFile::encodeName(workFile).constData(), nullptr) != 0)
        __builtin_trap();
    g_object_unref(black);
    QFile file(workFile);
    if (!file.open(QIODevice::ReadOnly))
        __builtin_trap();
    baseTiff = file.readAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const skivo::PhotoshopMetadata read = skivo::readPhotoshopMetadata(bytes, bytes);
    const QByteArray block = skivo::jpegApp13(read);
    // Everything written comes from the input, plus a few bytes of headers per resource.
    if (block.size() > 2 * bytes.size() + 64)
        __builtin_trap();
    QFile file(workFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(baseTiff) != baseTiff.size())
        __builtin_trap();
    file.close();
    skivo::addExifToTiff(workFile, bytes);
    return 0;
}
