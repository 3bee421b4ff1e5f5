#pragma once
// Shared by the editor tests: the common test support (isolated home, photos, files, fixture
// network, a loaded document) and a record of the document to tell "nothing changed" from a
// change.
#include "document_setup.h"
#include "editor/editor.h"
#include "fixture_network.h"
#include "imaging/image_writer.h"
#include "isolated_test_main.h"
#include "test_files.h"
#include "test_photos.h"

#include <QGuiApplication>
#include <QPointF>
#include <QString>
#include <memory>
#include <optional>

namespace skivo::test {

// Predicts one flat colour (201, 17, 250) whatever it is shown.
inline const QString kConstantNetwork = QStringLiteral("lama_constant.onnx");
// Binds as a LaMa network but answers with one value too few.
inline const QString kShortOutputNetwork = QStringLiteral("short_output.onnx");

// A model whose manager has loaded `fixture`, or null (with the reason in `why`).
std::unique_ptr<Editor> modelWithNetwork(const QString& fixture, QString* why);

#define REQUIRE_NETWORK(var, fixture)                                                              \
    QString why_##var;                                                                             \
    std::unique_ptr<Editor> var = modelWithNetwork(fixture, &why_##var);                           \
    QVERIFY2(var, qPrintable(why_##var))

// Erases and waits for the outcome to be applied; false when the erase did not start.
bool eraseAndWait(Editor& model);
// exportPhoto, and its outcome; false at once when the model refused to start.
bool exportAndWait(Editor& model, const QString& path, const ExportOptions& options = {});

// How often the document told the canvas of another picture or mask (a new photo, an undo,
// a clearing, an erase), counted while this lives.
class RedrawCount {
  public:
    explicit RedrawCount(const Document& document);
    ~RedrawCount();
    int count() const { return count_; }

  private:
    QMetaObject::Connection connection_;
    int count_ = 0;
};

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
    ErasePasses erasePasses;
    double progress = 0;
    std::optional<QString> message;

    static DocumentRecord of(const Editor& model);
};
// The same passes: each one's prediction and coverage the very bytes of the other's.
bool sameErasePasses(const ErasePasses& a, const ErasePasses& b);

// QCOMPAREs every field; check QTest::currentTestFailed() afterwards.
void verifyUnchanged(const DocumentRecord& before, const DocumentRecord& after);

} // namespace skivo::test
