#pragma once
// Shared by the editor tests: the common test support (isolated home, photos, files, fixture
// network, a loaded document) and a record of the document to tell "nothing changed" from a
// change.
#include "document_setup.h"
#include "fixture_network.h"
#include "isolated_test_main.h"
#include "skivo_model.h"
#include "test_files.h"
#include "test_photos.h"

#include <QGuiApplication>
#include <QPointF>
#include <QString>
#include <optional>

namespace skivo::test {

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
    double zoom = 1;
    QPointF pan;
    double compareSplit = 0.5;

    static DocumentRecord of(const SkivoModel& model);
};
// The same passes: each one's prediction and coverage the very bytes of the other's.
bool sameErasePasses(const ErasePasses& a, const ErasePasses& b);

// QCOMPAREs every field; check QTest::currentTestFailed() afterwards.
void verifyUnchanged(const DocumentRecord& before, const DocumentRecord& after);

} // namespace skivo::test
