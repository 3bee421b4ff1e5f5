#include "image_formats.h"

namespace skivo {

namespace {

// "a, b or c".
QString inWords(const QStringList& items) {
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
           items.last();
}

} // namespace

const std::vector<ImageFormatFacts>& imageFormats() {
    static const std::vector<ImageFormatFacts> formats = {
        {ImageFormat::png,
         QStringLiteral("PNG"),
         {QStringLiteral("png")},
         QStringLiteral("image/png"),
         true,
         true,
         false,
         "png"},
        {ImageFormat::jpeg,
         QStringLiteral("JPEG"),
         {QStringLiteral("jpg"), QStringLiteral("jpeg")},
         QStringLiteral("image/jpeg"),
         false,
         false,
         true,
         "jpeg"},
        {ImageFormat::webp,
         QStringLiteral("WebP"),
         {QStringLiteral("webp")},
         QStringLiteral("image/webp"),
         false,
         true,
         true,
         "webp"},
        {ImageFormat::tiff,
         QStringLiteral("TIFF"),
         {QStringLiteral("tif"), QStringLiteral("tiff")},
         QStringLiteral("image/tiff"),
         true,
         true,
         false,
         "tiff"},
    };
    return formats;
}

const ImageFormatFacts& factsOf(ImageFormat format) {
    for (const ImageFormatFacts& facts : imageFormats())
        if (facts.format == format)
            return facts;
    return imageFormats().front(); // every format has its row
}

std::optional<ImageFormat> formatForSuffix(const QString& suffix) {
    for (const ImageFormatFacts& facts : imageFormats())
        if (facts.suffixes.contains(suffix, Qt::CaseInsensitive))
            return facts.format;
    return std::nullopt;
}

QString suffixOf(ImageFormat format) {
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
