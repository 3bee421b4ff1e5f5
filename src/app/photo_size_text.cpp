/*
 * Words the photo's size for two places that differ only in what separates the last part.
 */
#include "app/photo_size_text.h"

namespace skivo {

namespace {

QString sizeText(QSize size) {
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

QString hintWith(QSize photo, QSize working, const QString& beforeLastPart) {
    // A photo size with a side of 0 or less gives no hint either, and photoSizeText then shows the
    // working size alone.
    if (photo.isEmpty() || photo == working)
        return {};
    return QStringLiteral("%1, edited at %2%3Export keeps the full size")
        .arg(sizeText(photo), sizeText(working), beforeLastPart);
}

} // namespace

QString fullSizeHint(QSize photo, QSize working) {
    return hintWith(photo, working, QStringLiteral(" – "));
}

QString photoSizeText(QSize photo, QSize working) {
    const QString hint = hintWith(photo, working, QStringLiteral("\n"));
    return hint.isEmpty() ? sizeText(working) : hint;
}

} // namespace skivo
