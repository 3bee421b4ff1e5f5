#include "document_setup.h"

#include "image_source.h"
#include "test_photos.h"

#include <optional>

namespace skivo::test {

bool loadImage(SkivoModel& model, const QImage& image) {
    std::optional<ImageSource> source = ImageSource::fromBytes(encode(image, "png"));
    if (!source)
        return false;
    model.load(*source);
    return model.hasImage() && !model.message() && model.current() &&
           model.current()->width == image.width() && model.current()->height == image.height();
}

bool paintStroke(SkivoModel& model, QPointF centre, double radius) {
    if (!model.beginStroke())
        return false;
    model.mask()->stamp(centre.x(), centre.y(), radius, model.feather());
    return true;
}

} // namespace skivo::test
