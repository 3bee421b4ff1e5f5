/*
 * Runs the editor's asynchronous work to its end for tests and compares editor states. The waiting
 * helpers connect a spy before they start the work, then let the event loop run until the outcome
 * arrives or 60 seconds pass. A DocumentRecord taken before and after an operation goes to
 * verifyUnchanged to show that a refusal left no trace, while RedrawCount counts the document
 * signals that call for a new drawing.
 */
#include "editor_test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

namespace skivo::test {

// The fixture is installed before the Editor is built, so that the Editor finds it when it starts
// loading. On failure the result is null and why holds the reason; on success why is empty.
std::unique_ptr<Editor> modelWithNetwork(const QString& fixture, QString* why) {
    *why = installNetwork(fixture);
    if (!why->isEmpty())
        return nullptr;
    auto model = std::make_unique<Editor>();
    if (!QTest::qWaitFor([&] { return model->lama().state().kind != ModelState::loading; },
                         60000)) {
        *why = "network still loading";
        return nullptr;
    }
    if (model->lama().state().kind != ModelState::ready) {
        *why = "network not ready: " + model->lama().state().message;
        return nullptr;
    }
    return model;
}

bool eraseAndWait(Editor& model) {
    QSignalSpy finished(&model.eraser(), &EraseOperation::finished);
    model.erase();
    // Not being busy right after the call is read as a refusal, so there is no signal to wait for.
    if (!model.activity().isBusy())
        return false;
    return finished.wait(60000) || finished.count() == 1;
}

bool exportAndWait(Editor& model, const QString& path, const ExportOptions& options) {
    if (!model.document().source() || model.activity().isRunning(Work::exporting))
        return false;
    QSignalSpy finished(&model.io(), &DocumentIO::exportFinished);
    model.exportPhoto(path, options);
    // A spy's wait looks for a further signal, so one that came during the call itself is checked
    // first.
    if (finished.isEmpty() && !finished.wait(60000))
        return false;
    return finished.first().first().toBool();
}

RedrawCount::RedrawCount(const Document& document) {
    connection_ = QObject::connect(&document, &Document::changed, [this](Document::Changes c) {
        // Several flags in one signal add one to the count, and a signal with none of the three
        // adds nothing.
        if (c & (Document::Change::opened | Document::Change::picture | Document::Change::mask))
            ++count_;
    });
}

RedrawCount::~RedrawCount() {
    // The connected function holds this object's address, so it must be cut off before the object
    // goes, as the document may live longer.
    QObject::disconnect(connection_);
}

bool sameErasePasses(const ErasePasses& a, const ErasePasses& b) {
    // Lists of different length compare unequal. Passes match by shared storage, so equal bytes in
    // a separate copy count as a change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ErasePass& p, const ErasePass& q) {
                          return p.prediction.sharesStorageWith(q.prediction) &&
                                 p.coverage.sharesStorageWith(q.coverage);
                      });
}

DocumentRecord DocumentRecord::of(const Editor& model) {
    DocumentRecord r;
    r.undoCount = model.document().history().undoSteps().size();
    r.redoCount = model.document().history().redoSteps().size();
    r.current = model.document().current();
    if (model.document().mask())
        r.gray = model.document().mask()->gray();
    if (model.document().current())
        r.currentImageKey = model.document().current()->drawable().cacheKey();
    r.hasImage = model.document().hasPicture();
    r.isBusy = model.activity().isBusy();
    r.canUndo = model.document().canUndo();
    r.canRedo = model.document().canRedo();
    r.compare = model.compare();
    r.maskHasPaint = model.document().maskHasPaint();
    r.edited = model.document().isEdited();
    r.passes = model.document().passCount();
    r.erasePasses = model.document().erasePasses();
    r.progress = model.activity().progress();
    r.message = model.activity().message();
    return r;
}

void verifyUnchanged(const DocumentRecord& before, const DocumentRecord& after) {
    QCOMPARE(after.undoCount, before.undoCount);
    QCOMPARE(after.redoCount, before.redoCount);
    // A failed check returns from this function, so the picture in after is not read unless both
    // records have one. The calling test goes on, but is marked as failed.
    QCOMPARE(after.current.has_value(), before.current.has_value());
    if (before.current)
        QVERIFY(after.current->data == before.current->data);
    QVERIFY(after.gray == before.gray);
    QCOMPARE(after.currentImageKey, before.currentImageKey);
    QCOMPARE(after.hasImage, before.hasImage);
    QCOMPARE(after.isBusy, before.isBusy);
    QCOMPARE(after.canUndo, before.canUndo);
    QCOMPARE(after.canRedo, before.canRedo);
    QCOMPARE(after.compare, before.compare);
    QCOMPARE(after.maskHasPaint, before.maskHasPaint);
    QCOMPARE(after.edited, before.edited);
    QCOMPARE(after.passes, before.passes);
    QVERIFY(sameErasePasses(after.erasePasses, before.erasePasses));
    QCOMPARE(after.progress, before.progress);
    QCOMPARE(after.message, before.message);
}

} // namespace skivo::test
