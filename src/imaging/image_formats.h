#pragma once
// The image formats Skivo writes, every fact about each in one table: its name for people,
// its file suffixes (Skivo's own first), its MIME type, whether it is lossless, whether it
// keeps alpha, whether it takes a quality, Qt's codec for it and the largest side it holds.
// The writers, the export dialog, the export names and skivo-cli all read their facts here.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace skivo {

enum class ImageFormat { png, jpeg, webp, tiff };

struct ImageFormatFacts {
    ImageFormat format;
    QString name;         // "PNG"
    QStringList suffixes; // without the dot, Skivo's own first: "jpg", "jpeg"
    QString mimeType;     // "image/png"
    bool lossless;
    bool alpha;          // keeps transparency
    bool quality;        // takes a quality from 1 to 100
    const char* qtCodec; // QImageWriter's name
    std::optional<int> largestSide; // the most pixels a side the format holds; none: no bound
};

// Every format, in the order the export dialog offers them.
const std::vector<ImageFormatFacts>& imageFormats();
const ImageFormatFacts& factsOf(ImageFormat format);

// The format a file suffix names (without the dot, any case); none for anything else.
std::optional<ImageFormat> formatForSuffix(const QString& suffix);
// The suffix Skivo gives a file of the format: "png", "jpg", "webp", "tif".
QString suffixOf(ImageFormat format);
// The format's name for people: "PNG", "JPEG", "WebP", "TIFF".
QString formatName(ImageFormat format);
// Every format with its suffixes, for a sentence: "PNG (.png), JPEG (.jpg, .jpeg), WebP
// (.webp) or TIFF (.tif, .tiff)".
QString formatsWithSuffixes();
// Skivo's suffix of every format, for a sentence: "png, jpg, webp or tif".
QString ownSuffixes();

} // namespace skivo
