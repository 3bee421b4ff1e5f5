#pragma once
// Shared set-up of the editor tests: an isolated home (data, config and temporary folders in
// a QTemporaryDir), photos made in memory, an installed fixture network, and a record of the
// document to tell "nothing changed" from a change.
#include "skivo_model.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <functional>
#include <optional>

namespace skivo::test {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR into a fresh temporary folder before the
// application object exists, then runs `body`.
int runIsolated(int argc, char** argv, const std::function<int()>& body);

// A photo-like picture: smooth gradients plus a little texture, so every pixel differs.
QImage makePhoto(int width, int height);
// The image encoded in `format` ("png", "jpg").
QByteArray encode(const QImage& image, const char* format);
// Loads the image (as PNG bytes) into the model; true when it became the document.
bool loadImage(SkivoModel& model, const QImage& image);

// Installs $SKIVO_FIXTURES/name as the network the manager finds at start ("LaMa.ort"):
// ".onnx" fixtures are compiled, anything else is copied. Returns an error text or empty.
QString installNetwork(const QString& fixtureName);
// Writes arbitrary bytes at the installed network's place (a network that fails to load).
void installBrokenNetwork();
void removeNetwork();

// One painted disc (a stroke of one sample), recorded as one undo step.
bool paintStroke(SkivoModel& model, QPointF centre, double radius);

// What an operation could change, for "refused silently" checks.
struct DocumentRecord {
    size_t undoCount = 0;
    size_t redoCount = 0;
    std::optional<PixelImage> current;
    SharedBytes gray;
    qint64 currentImageKey = 0;
    bool hasImage = false, isBusy = false, canUndo = false, canRedo = false, compare = false,
         maskHasPaint = false, edited = false;
    qint64 passes = 0;
    double progress = 0;
    std::optional<QString> message;
    double zoom = 1;
    QPointF pan;
    double compareSplit = 0.5;

    static DocumentRecord of(const SkivoModel& model);
};
// QCOMPAREs every field; check QTest::currentTestFailed() afterwards.
void verifyUnchanged(const DocumentRecord& before, const DocumentRecord& after);

} // namespace skivo::test

#define SKIVO_ISOLATED_TEST_MAIN(TestClass)                                                        \
    int main(int argc, char** argv) {                                                              \
        return skivo::test::runIsolated(argc, argv, [&] {                                          \
            TestClass test;                                                                        \
            return QTest::qExec(&test, argc, argv);                                                \
        });                                                                                        \
    }
