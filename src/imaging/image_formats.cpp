/*
 * Answers questions about formats from one static table, which the lookups scan from the top. The
 * suffix and name helpers go through factsOf to their row, while the two sentence builders walk
 * the whole table and hand their pieces to inWords. Row order is therefore also the order of the
 * formats in those sentences.
 */
#include "imaging/image_formats.h"

namespace skivo {

namespace {

// "a, b or c".
QString inWords(const QStringList& items) {
    // Guards last() below, which needs a non-empty list: no items give an empty string, one item
    // comes back alone.
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
           items.last();
}

} // namespace

const std::vector<ImageFormatFacts>& imageFormats() {
    // Built once, on the first call, and never changed, so the references factsOf returns stay
    // valid while the program runs.
    static const std::vector<ImageFormatFacts> formats = {
        {.format = ImageFormat::png,
         .name = QStringLiteral("PNG"),
         .suffixes = {QStringLiteral("png")},
         .mimeType = QStringLiteral("image/png"),
         .lossless = true,
         .alpha = true,
         .quality = false,
         .qtCodec = "png",
         .largestSide = std::nullopt},
        {.format = ImageFormat::jpeg,
         .name = QStringLiteral("JPEG"),
         .suffixes = {QStringLiteral("jpg"), QStringLiteral("jpeg")},
         .mimeType = QStringLiteral("image/jpeg"),
         .lossless = false,
         .alpha = false,
         .quality = true,
         .qtCodec = "jpeg",
         .largestSide = 65535},
        {.format = ImageFormat::webp,
         .name = QStringLiteral("WebP"),
         .suffixes = {QStringLiteral("webp")},
         .mimeType = QStringLiteral("image/webp"),
         .lossless = false,
         .alpha = true,
         .quality = true,
         .qtCodec = "webp",
         .largestSide = 16383},
        {.format = ImageFormat::tiff,
         .name = QStringLiteral("TIFF"),
         .suffixes = {QStringLiteral("tif"), QStringLiteral("tiff")},
         .mimeType = QStringLiteral("image/tiff"),
         .lossless = true,
         .alpha = true,
         .quality = false,
         .qtCodec = "tiff",
         .largestSide = std::nullopt},
    };
    return formats;
}

const ImageFormatFacts& factsOf(ImageFormat format) {
    for (const ImageFormatFacts& facts : imageFormats())
        if (facts.format == format)
            return facts;
    // A value without a row would get PNG's facts, so a new format needs its row here too.
    return imageFormats().front(); // every format has its row
}

std::optional<ImageFormat> formatForSuffix(const QString& suffix) {
    // "JPG" finds the JPEG row, but ".jpg" matches nothing because the table holds no dots.
    for (const ImageFormatFacts& facts : imageFormats())
        if (facts.suffixes.contains(suffix, Qt::CaseInsensitive))
            return facts.format;
    return std::nullopt;
}

QString suffixOf(ImageFormat format) {
    // first() needs at least one suffix in every row.
    return factsOf(format).suffixes.first();
}

QString formatName(ImageFormat format) {
    return factsOf(format).name;
}

QString formatsWithSuffixes() {
    QStringList each;
    for (const ImageFormatFacts& facts : imageFormats()) {
        QStringList dotted;
        for (const QString& suffix : facts.suffixes)
            dotted << QLatin1Char('.') + suffix;
        // For JPEG, dotted holds ".jpg" and ".jpeg", giving "JPEG (.jpg, .jpeg)".
        each << QStringLiteral("%1 (%2)").arg(facts.name, dotted.join(QStringLiteral(", ")));
    }
    return inWords(each);
}

QString ownSuffixes() {
    QStringList each;
    for (const ImageFormatFacts& facts : imageFormats())
        each << facts.suffixes.first();
    return inWords(each);
}

} // namespace skivo
