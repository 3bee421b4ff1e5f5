/*
 * Turns photo paths into export names and formats into dialog filters, and reads formats back from
 * both. Formats and suffixes come from the shared format table, and a filter is recognised by
 * building it again, so building and matching cannot drift apart.
 */
#include "app/export_names.h"

#include <QFileInfo>

namespace skivo {

const std::vector<ImageFormat>& exportFormats() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<ImageFormat> formats = [] {
        std::vector<ImageFormat> all;
        for (const ImageFormatFacts& facts : imageFormats())
            all.push_back(facts.format);
        return all;
    }();
    return formats;
}

QString exportFilter(ImageFormat format) {
    QStringList patterns;
    for (const QString& suffix : factsOf(format).suffixes)
        patterns << QStringLiteral("*.") + suffix;
    return QStringLiteral("%1 image (%2)").arg(formatName(format), patterns.join(QLatin1Char(' ')));
}

QStringList exportFilters() {
    QStringList filters;
    for (ImageFormat format : exportFormats())
        filters << exportFilter(format);
    return filters;
}

std::optional<ImageFormat> formatOfFilter(const QString& filter) {
    for (ImageFormat format : exportFormats())
        if (exportFilter(format) == filter)
            return format;
    return std::nullopt;
}

// Reads the format off the proposed name, so the dialog's filter and file name agree.
ImageFormat proposedExportFormat(const QString& photoPath) {
    return formatForSuffix(QFileInfo(proposedExportName(photoPath)).suffix())
        .value_or(ImageFormat::png);
}

QString proposedExportName(const QString& photoPath) {
    // The base runs to the last dot: "a.b.jpg" gives "a.b-edited.jpg".
    const QFileInfo photo(photoPath);
    if (photo.fileName().isEmpty())
        return QStringLiteral("Skivo-edited.") + suffixOf(ImageFormat::png);
    // A name that is all suffix (".jpg") keeps it as its name.
    const QString base = photo.completeBaseName();
    // For ".jpg" the base is empty, and the result is ".jpg-edited.png".
    if (base.isEmpty())
        return photo.fileName() + QStringLiteral("-edited.") + suffixOf(ImageFormat::png);
    // The photo's own spelling of its suffix ("JPG", "jpeg") when it is one of the four.
    const QString suffix =
        formatForSuffix(photo.suffix()) ? photo.suffix() : suffixOf(ImageFormat::png);
    return base + QStringLiteral("-edited.") + suffix;
}

QString withExportSuffix(const QString& path, ImageFormat format) {
    if (path.isEmpty())
        return path;
    const QFileInfo file(path);
    const QString suffix = file.suffix();
    const std::optional<ImageFormat> named = formatForSuffix(suffix);
    // An unknown suffix leaves `named` empty, which equals no format.
    if (named == format)
        return path;
    QString stem = path;
    // For "x.jpg" as PNG this chops three letters and the dot. ".jpg" has no base to keep, so it
    // becomes ".jpg.png".
    if (named && !file.completeBaseName().isEmpty())
        stem.chop(suffix.size() + 1);
    return stem + QLatin1Char('.') + suffixOf(format);
}

} // namespace skivo
