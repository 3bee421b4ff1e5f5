/*
 * Turns the model's asynchronous opens, saves and copies into calls that return true or false. The
 * wrappers first ask the model whether it may start, because a refusal sends no signal and the
 * wait would run to its limit. They then hand a signal of the model's io object and a starting
 * lambda to one shared helper. Loading an image and painting a stroke build on the same model.
 */
#include "document_setup.h"

#include "imaging/image_source.h"
#include "test_photos.h"

#include <QSignalSpy>
#include <optional>

namespace skivo::test {

namespace {

constexpr int kWaitMs = 60'000;

// Runs `start`, then waits for `finished`; the outcome is its first argument when it has one.
template <class Signal> bool startAndWait(DocumentIO& io, Signal finished, auto start) {
    // The spy must exist before start() runs: a signal sent during start() is then already
    // recorded, and the wait, which needs a further signal, is skipped.
    QSignalSpy spy(&io, finished);
    start();
    if (spy.isEmpty() && !spy.wait(kWaitMs))
        return false;
    const QList<QVariant> arguments = spy.first();
    return arguments.isEmpty() || arguments.first().toBool();
}

} // namespace

bool loadAndWait(Editor& model, const ImageSource& source) {
    if (!model.canOpen())
        return false; // refused: no outcome follows
    return startAndWait(model.io(), &DocumentIO::openFinished, [&] { model.load(source); });
}

bool openAndWait(Editor& model, const QString& path) {
    if (!model.canOpen())
        return false;
    return startAndWait(model.io(), &DocumentIO::openFinished, [&] { model.openFile(path); });
}

bool saveAndWait(Editor& model, const QString& path) {
    if (!model.canSave())
        return false;
    return startAndWait(model.io(), &DocumentIO::saveFinished, [&] { model.savePNG(path); });
}

bool copyAndWait(Editor& model) {
    if (!model.canCopy())
        return false;
    return startAndWait(model.io(), &DocumentIO::copyFinished, [&] { model.copyImage(); });
}

bool loadImage(Editor& model, const QImage& image) {
    std::optional<ImageSource> source = ImageSource::fromBytes(encode(image, "png"));
    if (!source || !loadAndWait(model, *source))
        return false;
    // The size is compared too, so a picture left from an earlier load with other dimensions
    // doesn't pass.
    return model.document().hasPicture() && !model.activity().message() &&
           model.document().current() && model.document().current()->width == image.width() &&
           model.document().current()->height == image.height();
}

bool paintStroke(Editor& model, QPointF centre, double radius) {
    if (!model.beginStroke())
        return false;
    model.document().mask()->stamp(centre.x(), centre.y(), radius, model.brush().feather());
    model.endStroke();
    return true;
}

} // namespace skivo::test
