/*
 * Loads the photo and then its mask, and returns at the first step that fails. The mask's size is
 * checked twice: on its upright size before decoding, and on the coverage after it. A mask given
 * at the photo's full size is decoded a second time when the working picture has another size, so
 * the result holds both versions. coversNothing then looks at both of them.
 */
#include "erase_inputs.h"

#include "imaging/mask_decode.h"

#include <QDir>
#include <QSize>
#include <algorithm>

namespace {

QString sizeText(QSize size) {
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

skivo::Error wrongMaskSize(QSize mask, QSize full, QSize working) {
    // With equal sizes there is only one size to name, so the shorter message is used.
    if (full == working)
        return skivo::Error{QStringLiteral("The mask is %1 pixels but the image is %2 pixels; they "
                                           "must be the same size.")
                                .arg(sizeText(mask), sizeText(full))};
    return skivo::Error{QStringLiteral("The mask is %1 pixels but the image is %2 pixels, erased "
                                       "at %3; the mask must have one of these two sizes.")
                            .arg(sizeText(mask), sizeText(full), sizeText(working))};
}

// A decode error of `path`'s file, which names it in its detail when nothing else does.
skivo::Error of(const QString& path, skivo::Error error) {
    // A detail that is already set is kept, and the path is then not added.
    if (error.detail.isEmpty())
        error.detail = QDir::toNativeSeparators(path);
    return error;
}

} // namespace

skivo::Expected<EraseInputs> readEraseInputs(const QString& image, const QString& mask) {
    skivo::Expected<skivo::ImageSource> source = skivo::ImageSource::fromFile(image);
    if (!source)
        return source.error();
    skivo::Expected<QSize> full = skivo::uprightSize(*source);
    if (!full)
        return of(image, full.error());
    skivo::Expected<skivo::PixelImage> photo = skivo::decodeImage(*source);
    if (!photo)
        return of(image, photo.error());
    const QSize working(int(photo->width), int(photo->height));

    skivo::Expected<skivo::ImageSource> maskSource = skivo::ImageSource::fromFile(mask);
    if (!maskSource)
        return maskSource.error();
    skivo::Expected<QSize> maskSize = skivo::uprightSize(*maskSource);
    if (!maskSize)
        return of(mask, maskSize.error());
    // A 6000 x 4000 photo with a 3072 x 2048 working picture takes a mask of either size; 3000 x
    // 2000 is refused despite its equal proportions.
    if (*maskSize != working && *maskSize != *full)
        return wrongMaskSize(*maskSize, *full, working);

    // A full-size mask is shrunk as the photo is, so the two working sizes agree.
    skivo::Expected<skivo::Coverage> coverage = skivo::decodeCoverage(*maskSource);
    if (!coverage)
        return of(mask, coverage.error());
    // Compares what the decoder returned, so coverage always has one row and column for each of
    // the photo's.
    if (coverage->width != photo->width || coverage->height != photo->height)
        return wrongMaskSize(QSize(int(coverage->width), int(coverage->height)), *full, working);
    // source and photo are moved from here, so the code below uses only full, working and the
    // mask's own values.
    EraseInputs inputs{std::move(source).value(), std::move(photo).value(),
                       skivo::SharedBytes(std::move(coverage->bytes)), std::nullopt};
    // Skipped when the photo was not resized, since coverage is then already at full size. For a
    // 6000 x 4000 photo the second decode is given 6000.
    if (*maskSize == *full && *full != working) {
        skivo::Expected<skivo::Coverage> atFullSize =
            skivo::decodeCoverage(*maskSource, std::max(full->width(), full->height()));
        if (!atFullSize)
            return of(mask, atFullSize.error());
        inputs.fullSizeMask = skivo::SharedBytes(std::move(atFullSize->bytes));
    }
    return inputs;
}

bool coversNothing(const EraseInputs& inputs) {
    const auto empty = [](const skivo::SharedBytes& bytes) {
        const uint8_t* p = bytes.data();
        // Null data counts as empty, and so does a zero-length buffer, for which all_of is true.
        return !p || std::all_of(p, p + bytes.size(), [](uint8_t b) { return b == 0; });
    };
    return empty(inputs.coverage) && (!inputs.fullSizeMask || empty(*inputs.fullSizeMask));
}
