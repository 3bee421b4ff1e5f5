#include "document_setup.h"

#include "image_source.h"
#include "test_photos.h"

#include <QSignalSpy>
#include <optional>

namespace skivo::test {

namespace {

constexpr int kWaitMs = 60'000;

// Runs `start`, then waits for `finished`; the outcome is its first argument when it has one.
template <class Signal> bool startAndWait(SkivoModel& model, Signal finished, auto start) {
    QSignalSpy spy(&model, finished);
    start();
    if (spy.isEmpty() && !spy.wait(kWaitMs))
        return false;
    const QList<QVariant> arguments = spy.first();
    return arguments.isEmpty() || arguments.first().toBool();
}

} // namespace

bool loadAndWait(SkivoModel& model, const ImageSource& source) {
    if (model.isBusy())
        return false; // refused: no outcome follows
    return startAndWait(model, &SkivoModel::openFinished, [&] { model.load(source); });
}

bool openAndWait(SkivoModel& model, const QString& path) {
    if (model.isBusy())
        return false;
    return startAndWait(model, &SkivoModel::openFinished, [&] { model.openFile(path); });
}

bool saveAndWait(SkivoModel& model, const QString& path) {
    if (model.currentQImage().isNull() || model.isRunning(Work::saving))
        return false;
    return startAndWait(model, &SkivoModel::saveFinished, [&] { model.savePNG(path); });
}

bool copyAndWait(SkivoModel& model) {
    if (model.currentQImage().isNull() || model.isRunning(Work::copying))
        return false;
    return startAndWait(model, &SkivoModel::copyFinished, [&] { model.copyImage(); });
}

bool loadImage(SkivoModel& model, const QImage& image) {
    std::optional<ImageSource> source = ImageSource::fromBytes(encode(image, "png"));
    if (!source || !loadAndWait(model, *source))
        return false;
    return model.hasImage() && !model.message() && model.current() &&
           model.current()->width == image.width() && model.current()->height == image.height();
}

bool paintStroke(SkivoModel& model, QPointF centre, double radius) {
    if (!model.beginStroke())
        return false;
    model.mask()->stamp(centre.x(), centre.y(), radius, model.brush().feather());
    model.endStroke();
    return true;
}

} // namespace skivo::test
