// Erasing with real networks: the readiness messages, the busy refusals, success and failure
// outcomes with their undo steps, and whole erases checked pixel by pixel. The networks are
// small fixtures compiled into the place the model manager loads from.
#include "editor_test_support.h"
#include "inpaint/lama_io.h"
#include "pool_blocker.h"

#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrl>
#include <cstring>
#include <memory>

using namespace skivo;
using namespace skivo::test;

namespace {

constexpr uint8_t kConstantColour[3] = {201, 17, 250}; // what kConstantNetwork predicts
// Predicts until it is stopped, in short steps: only a cancel ends its erase.
const QString kEndlessNetwork = "lama_endless.onnx";
// Ends a cancel test that would otherwise hang; a cancel that works takes a fraction of it.
constexpr int kCancelBoundMs = 60000;

const QString kDownloadFirst =
    "Download the inpainting model first (see the banner above the canvas).";
const QString kStillLoading = "The model is still loading. Try again in a moment.";

bool waitUntilIdle(Editor& model) {
    return QTest::qWaitFor([&] { return !model.activity().isBusy(); }, 60000);
}

const uint8_t* pixelAt(const PixelImage& image, int x, int y) {
    return image.data.data() + (int64_t(y) * image.width + x) * 4;
}

} // namespace

class EraseWorkflowTest : public QObject {
    Q_OBJECT

  private slots:
    void notReadyMessages_data();
    void notReadyMessages();
    void unpaintedMaskDoesNothing();
    void successfulErase();
    void erasedPixelsFollowTheMask();
    void workedHistorySequence();
    void passesInEffectFollowTheHistory();
    void refusedWhileBusy_data();
    void refusedWhileBusy();
    void saveAndCopyWorkWhileBusy();
    void erasePressedTwiceStartsOneJob();
    void failedEraseWithdrawsItsStep();
    void failedEraseWithFullHistoryKeepsTwenty();
    void grazingDiscAddsNoPass();
    void revertAfterErase();
    void modifiedUntilSaved();
    void compareEndsWithTheEdit_data();
    void compareEndsWithTheEdit();
    void jobKeepsNetworkAliveWithoutManager();
    void outcomeDroppedWhenModelIsGone();
    void cancelLeavesTheDocument_data();
    void cancelLeavesTheDocument();
    void estimateFromTheLastSuccess_data();
    void estimateFromTheLastSuccess();
};

void EraseWorkflowTest::notReadyMessages_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("not downloaded") << "notDownloaded";
    QTest::newRow("downloading") << "downloading";
    QTest::newRow("loading") << "loading";
    QTest::newRow("failed") << "failed";
}

// The erase does not start; the message says why, and nothing else changes. The photo is
// opened first: opening lets the event loop run, which would end a download or a load.
void EraseWorkflowTest::notReadyMessages() {
    QFETCH(QString, situation);
    removeNetwork();
    if (situation == "failed")
        installBrokenNetwork();
    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {30, 20}, 8));
    if (situation == "loading") {
        QCOMPARE(installNetwork(kConstantNetwork), QString());
        model.lama().loadModel();
    }
    if (situation == "downloading") {
        // Nothing listens there; the state is downloading until the connection fails.
        model.lama().downloadFrom(QUrl("https://127.0.0.1:9/LaMa.onnx"));
        QCOMPARE(model.lama().state().kind, ModelState::downloading);
    }
    if (situation == "loading")
        QCOMPARE(model.lama().state().kind, ModelState::loading);
    if (situation == "failed")
        QTRY_COMPARE_WITH_TIMEOUT(model.lama().state().kind, ModelState::failed, 60000);
    QString expected = situation == "loading" ? kStillLoading : kDownloadFirst;
    if (situation == "failed")
        expected = model.lama().state().message;

    DocumentRecord before = DocumentRecord::of(model);
    model.erase();
    QCOMPARE(model.activity().messageText(), expected);
    before.message = expected;
    verifyUnchanged(before, DocumentRecord::of(model));

    if (situation == "downloading")
        model.lama().cancelDownload();
    if (situation == "loading")
        QTRY_VERIFY_WITH_TIMEOUT(model.lama().state().kind != ModelState::loading, 60000);
}

void EraseWorkflowTest::unpaintedMaskDoesNothing() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    const DocumentRecord before = DocumentRecord::of(*model);
    model->erase();
    verifyUnchanged(before, DocumentRecord::of(*model));
}

void EraseWorkflowTest::successfulErase() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(paintStroke(*model, {30, 20}, 8));
    model->activity().setMessage(QString("earlier"));
    RedrawCount redraws(model->document());
    const qint64 keyBefore = model->document().current()->drawable().cacheKey();

    // Each change of busy as the activity reports it: on once, off once.
    QList<bool> busy{false};
    const QMetaObject::Connection watch =
        QObject::connect(&model->activity(), &Activity::changed, [&] {
            if (busy.back() != model->activity().isBusy())
                busy << model->activity().isBusy();
        });
    model->erase();
    QVERIFY(model->activity().isBusy());
    QCOMPARE(model->activity().progress(), 0.0);
    QVERIFY(!model->activity().message());
    QCOMPARE(model->document().history().undoSteps().size(), size_t(2));
    QCOMPARE(redraws.count(), 0); // the start of an erase draws nothing
    QVERIFY(waitUntilIdle(*model));

    QCOMPARE(model->document().passCount(), qint64(1));
    QVERIFY(model->document().isEdited());
    QVERIFY(!model->document().maskHasPaint());
    QVERIFY(!model->document().mask()->hasPaint());
    QVERIFY(model->document().canUndo());
    QVERIFY(!model->document().canRedo());
    QCOMPARE(model->activity().progress(), 1.0);
    QVERIFY(!model->activity().isBusy());
    QVERIFY(!model->activity().message());
    QObject::disconnect(watch);
    QCOMPARE(busy, QList<bool>({false, true, false}));
    QCOMPARE(redraws.count(), 1);
    QVERIFY(model->document().current()->drawable().cacheKey() != keyBefore);
    QVERIFY(
        !model->document().current()->data.sharesStorageWith(model->document().original()->data));
}

// Under full coverage the network's colour replaces the photo; where nothing was painted the
// photo keeps its bytes. Undo and redo move between exactly these two pictures.
void EraseWorkflowTest::erasedPixelsFollowTheMask() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(600, 400)));
    QVERIFY(paintStroke(*model, {300, 200}, 40));
    const PixelImage before = *model->document().current();
    const SharedBytes mask = model->document().mask()->gray();
    QVERIFY(eraseAndWait(*model));

    const PixelImage after = *model->document().current();
    QCOMPARE(after.width, before.width);
    QCOMPARE(after.height, before.height);
    int full = 0, untouched = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            const uint8_t c = mask[size_t(y) * 600 + x];
            const uint8_t* p = pixelAt(after, x, y);
            const uint8_t* q = pixelAt(before, x, y);
            QCOMPARE(p[3], uint8_t(255));
            if (c >= 170) {
                ++full;
                QVERIFY2(memcmp(p, kConstantColour, 3) == 0,
                         qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            } else if (c == 0) {
                ++untouched;
                QVERIFY2(memcmp(p, q, 4) == 0, qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
        }
    QVERIFY(full > 3000);
    QVERIFY(untouched > 200000);
    QCOMPARE(model->document().current()->drawable().pixelColor(300, 200),
             QColor(kConstantColour[0], kConstantColour[1], kConstantColour[2]));

    model->undo();
    QVERIFY(model->document().current()->data == before.data);
    QVERIFY(model->document().mask()->gray() == mask);
    QVERIFY(model->document().maskHasPaint());
    QVERIFY(!model->document().isEdited());
    // A different picture: the drawable image is rebuilt from the restored bytes.
    QCOMPARE(model->document().current()->drawable().pixelColor(300, 200),
             model->document().original()->drawable().pixelColor(300, 200));
    model->redo();
    QVERIFY(model->document().current()->data == after.data);
    QVERIFY(!model->document().mask()->hasPaint());
    QVERIFY(model->document().isEdited());
}

// Load, two strokes, an erase, undo and redo, checked against the history at each step.
void EraseWorkflowTest::workedHistorySequence() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    const SharedBytes p0 = model->document().current()->data;
    const SharedBytes empty(64 * 48, 0);
    QVERIFY(model->document().history().undoSteps().empty() &&
            model->document().history().redoSteps().empty());

    QVERIFY(paintStroke(*model, {10, 10}, 6));
    const SharedBytes m1 = model->document().mask()->gray();
    QCOMPARE(model->document().history().undoSteps().size(), size_t(1));
    QVERIFY(model->document().history().undoSteps()[0].image.data == p0 &&
            model->document().history().undoSteps()[0].mask == empty);

    QVERIFY(paintStroke(*model, {40, 30}, 6));
    const SharedBytes m2 = model->document().mask()->gray();
    QCOMPARE(model->document().history().undoSteps().size(), size_t(2));
    QVERIFY(model->document().history().undoSteps()[1].image.data == p0 &&
            model->document().history().undoSteps()[1].mask == m1);

    QVERIFY(eraseAndWait(*model));
    const SharedBytes p1 = model->document().current()->data;
    QVERIFY(!(p1 == p0));
    QCOMPARE(model->document().history().undoSteps().size(), size_t(3));
    QVERIFY(model->document().history().undoSteps()[2].image.data == p0 &&
            model->document().history().undoSteps()[2].mask == m2);
    QVERIFY(model->document().mask()->gray() == empty);
    QCOMPARE(model->document().passCount(), qint64(1));

    model->undo();
    QCOMPARE(model->document().history().redoSteps().size(), size_t(1));
    QVERIFY(model->document().history().redoSteps()[0].image.data == p1 &&
            model->document().history().redoSteps()[0].mask == empty);
    QVERIFY(model->document().current()->data == p0);
    QVERIFY(model->document().mask()->gray() == m2);
    QVERIFY(!model->document().isEdited());
    QCOMPARE(model->document().passCount(), qint64(0)); // the pass is undone with its picture

    model->redo();
    QCOMPARE(model->document().history().undoSteps().size(), size_t(3));
    QVERIFY(model->document().history().undoSteps()[2].image.data == p0 &&
            model->document().history().undoSteps()[2].mask == m2);
    QVERIFY(model->document().history().redoSteps().empty());
    QVERIFY(model->document().current()->data == p1);
    QVERIFY(model->document().mask()->gray() == empty);
    QVERIFY(model->document().isEdited());
}

// The passes in effect are those that made the present picture: each erase adds its own,
// strokes keep them, undo, redo and revert bring back the picture's, a failed erase adds none.
void EraseWorkflowTest::passesInEffectFollowTheHistory() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(model->document().erasePasses().empty());
    QVERIFY(paintStroke(*model, {12, 12}, 6));
    QVERIFY(eraseAndWait(*model));
    QCOMPARE(model->document().erasePasses().size(), size_t(1));
    const ErasePasses first = model->document().erasePasses();
    QVERIFY(paintStroke(*model, {44, 30}, 6));
    QVERIFY(sameErasePasses(model->document().erasePasses(), first));
    QVERIFY(sameErasePasses(model->document().history().undoSteps().back().passes, first));
    QVERIFY(eraseAndWait(*model));
    const ErasePasses both = model->document().erasePasses();
    QCOMPARE(both.size(), size_t(2));
    QVERIFY(sameErasePasses({both[0]}, first));
    // The second pass's crop holds its stroke, and its coverage is the stroke's soft mask.
    const ErasePass& second = both[1];
    QVERIFY(second.crop.x <= 44 && 44 < second.crop.x + second.crop.width);
    QCOMPARE(second.coverage.size(), size_t(second.crop.width * second.crop.height));
    QCOMPARE(second.prediction.size(), size_t(kNetworkSide * kNetworkSide * 3));

    model->undo();
    QVERIFY(sameErasePasses(model->document().erasePasses(), first));
    model->redo();
    QVERIFY(sameErasePasses(model->document().erasePasses(), both));
    model->revertToOriginal();
    QVERIFY(model->document().erasePasses().empty());
    model->undo();
    QVERIFY(sameErasePasses(model->document().erasePasses(), both));

    // The same document with a network that fails: the passes stay as they were.
    QCOMPARE(installNetwork(kShortOutputNetwork), QString());
    model->lama().loadModel();
    QVERIFY(waitUntilReady(model->lama()));
    QVERIFY(paintStroke(*model, {30, 20}, 6));
    QVERIFY(eraseAndWait(*model));
    QVERIFY(model->activity().messageText().startsWith("Erasing failed: "));
    QVERIFY(sameErasePasses(model->document().erasePasses(), both));
    model->undo();
    QVERIFY(sameErasePasses(model->document().erasePasses(), both));
}

void EraseWorkflowTest::refusedWhileBusy_data() {
    QTest::addColumn<QString>("operation");
    for (const char* op : {"beginStroke", "beginEraserStroke", "clearMask", "undo", "redo", "erase",
                           "revertToOriginal", "load"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

// From the start of an erase until its outcome is applied (the outcome is posted to the GUI
// thread, so it cannot land before the event loop runs), document operations are refused.
void EraseWorkflowTest::refusedWhileBusy() {
    QFETCH(QString, operation);
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(paintStroke(*model, {10, 10}, 6));
    QVERIFY(eraseAndWait(*model)); // edited, so revert would act
    QVERIFY(paintStroke(*model, {30, 30}, 6));
    QVERIFY(paintStroke(*model, {50, 20}, 6));
    model->undo(); // something to redo
    QVERIFY(model->document().canRedo() && model->document().maskHasPaint() &&
            model->document().isEdited());
    // The erase about to start empties the redo stack; refill it while already busy is
    // impossible, so the redo row checks an empty stack stays empty.

    model->erase();
    QVERIFY(model->activity().isBusy());
    const DocumentRecord before = DocumentRecord::of(*model);
    if (operation == "beginStroke")
        QVERIFY(!model->beginStroke());
    else if (operation == "beginEraserStroke")
        QVERIFY(!model->beginEraserStroke());
    else if (operation == "clearMask")
        model->clearMask();
    else if (operation == "undo")
        model->undo();
    else if (operation == "redo")
        model->redo();
    else if (operation == "erase")
        model->erase();
    else if (operation == "revertToOriginal")
        model->revertToOriginal();
    else if (operation == "load")
        model->load(*ImageSource::fromBytes(encode(makePhoto(30, 20), "png")));
    verifyUnchanged(before, DocumentRecord::of(*model));
    QVERIFY(waitUntilIdle(*model));
    QCOMPARE(model->document().passCount(), qint64(2));
    QCOMPARE(model->document().current()->width, int64_t(64));
}

// Saving and copying are not refused during an erase: they take the picture before it.
void EraseWorkflowTest::saveAndCopyWorkWhileBusy() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(paintStroke(*model, {30, 20}, 10));
    const QImage before = model->document().current()->drawable();
    model->erase();
    QVERIFY(model->activity().isBusy());
    QTemporaryDir dir;
    QSignalSpy saveDone(&model->io(), &DocumentIO::saveFinished);
    QSignalSpy copyDone(&model->io(), &DocumentIO::copyFinished);
    model->savePNG(dir.filePath("Skivo.png"));
    model->copyImage();
    QVERIFY(!model->activity().message());
    QVERIFY(!copyDone.isEmpty() || copyDone.wait(60000));
    const QImage copied = QGuiApplication::clipboard()->image();
    QVERIFY(!saveDone.isEmpty() || saveDone.wait(60000));
    QVERIFY(waitUntilIdle(*model));

    const QImage saved(dir.filePath("Skivo.png"), "png");
    QCOMPARE(saved.size(), before.size());
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32),
             before.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32),
             before.convertToFormat(QImage::Format_RGB32));
    QVERIFY(model->document().current()->drawable().convertToFormat(QImage::Format_RGB32) !=
            before.convertToFormat(QImage::Format_RGB32));
}

void EraseWorkflowTest::erasePressedTwiceStartsOneJob() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(paintStroke(*model, {10, 10}, 6));
    QSignalSpy finished(&model->eraser(), &EraseOperation::finished);
    model->erase();
    model->erase();
    QCOMPARE(model->document().history().undoSteps().size(), size_t(2));
    QVERIFY(waitUntilIdle(*model));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(model->document().passCount(), qint64(1));
}

// A network that binds but predicts too little: the erase reports it and gives back the
// history as it was, the redo step it dropped included; the picture, the mask and the
// counters stay as they were.
void EraseWorkflowTest::failedEraseWithdrawsItsStep() {
    REQUIRE_NETWORK(model, kShortOutputNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(paintStroke(*model, {10, 10}, 6));
    QVERIFY(paintStroke(*model, {30, 30}, 6));
    QVERIFY(paintStroke(*model, {50, 20}, 6));
    model->undo(); // the redo entry the erase drops while it runs, and gives back
    RedrawCount redraws(model->document());
    const DocumentRecord before = DocumentRecord::of(*model);

    QVERIFY(eraseAndWait(*model));
    QCOMPARE(model->activity().messageText(), QString("Erasing failed: Unsupported model output."));
    QVERIFY(!model->activity().isBusy());
    QCOMPARE(model->document().history().undoSteps().size(), size_t(2));
    QCOMPARE(model->document().history().redoSteps().size(), size_t(1));
    QVERIFY(model->document().canRedo());
    QVERIFY(model->document().canUndo());
    QVERIFY(model->document().current()->data.sharesStorageWith(before.current->data));
    QCOMPARE(model->document().current()->drawable().cacheKey(), before.currentImageKey);
    QVERIFY(model->document().mask()->gray() == before.gray);
    QVERIFY(model->document().maskHasPaint());
    QCOMPARE(model->document().passCount(), qint64(0));
    QVERIFY(!model->document().isEdited());
    QCOMPARE(model->activity().progress(), 0.0);
    QCOMPARE(redraws.count(), 0);

    // The user can retry at once: the same failure again, the same history.
    QVERIFY(eraseAndWait(*model));
    QCOMPARE(model->document().history().undoSteps().size(), size_t(2));
}

// A failed erase gives back the step it recorded: the oldest one stays too.
void EraseWorkflowTest::failedEraseWithFullHistoryKeepsTwenty() {
    REQUIRE_NETWORK(model, kShortOutputNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    for (int i = 0; i < Document::maxUndo; ++i)
        QVERIFY(paintStroke(*model, {3.0 + 3 * i, 24}, 2));
    QCOMPARE(model->document().history().undoSteps().size(), size_t(20));
    QVERIFY(eraseAndWait(*model));
    QVERIFY(model->activity().messageText().startsWith("Erasing failed: "));
    QCOMPARE(model->document().history().undoSteps().size(), size_t(20));
}

// A disc that only grazed the photo leaves hasPaint true with every byte 0: the erase runs
// and empties the mask, and with nothing painted the picture stays the one before, with no
// pass.
void EraseWorkflowTest::grazingDiscAddsNoPass() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(model->beginStroke());
    model->document().mask()->stamp(-5, 20, 5, 0.35);
    QVERIFY(model->document().mask()->hasPaint());
    QVERIFY(model->document().mask()->gray() == SharedBytes(64 * 48, 0));
    const SharedBytes picture = model->document().current()->data;

    QVERIFY(eraseAndWait(*model));
    QVERIFY(!model->activity().message());
    QCOMPARE(model->document().passCount(), qint64(0));
    QVERIFY(!model->document().isEdited());
    QVERIFY(!model->document().mask()->hasPaint());
    QVERIFY(!model->document().maskHasPaint());
    QVERIFY(model->document().current()->data == picture);
}

void EraseWorkflowTest::revertAfterErase() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(paintStroke(*model, {20, 20}, 8));
    QVERIFY(eraseAndWait(*model));
    const SharedBytes erased = model->document().current()->data;
    QVERIFY(paintStroke(*model, {40, 30}, 5));
    const SharedBytes painted = model->document().mask()->gray();
    RedrawCount redraws(model->document());

    model->revertToOriginal();
    QVERIFY(
        model->document().current()->data.sharesStorageWith(model->document().original()->data));
    QCOMPARE(model->document().current()->drawable().cacheKey(),
             model->document().original()->drawable().cacheKey());
    QVERIFY(!model->document().mask()->hasPaint());
    QVERIFY(!model->document().maskHasPaint());
    QVERIFY(!model->document().isEdited());
    QCOMPARE(model->document().passCount(), qint64(0)); // the photo as opened holds none
    QCOMPARE(model->document().history().undoSteps().size(), size_t(4));
    QVERIFY(model->document().history().redoSteps().empty());
    QCOMPARE(redraws.count(), 1);

    model->revertToOriginal(); // not edited any more: refused
    QCOMPARE(model->document().history().undoSteps().size(), size_t(4));

    model->undo();
    QVERIFY(model->document().current()->data == erased);
    QVERIFY(model->document().mask()->gray() == painted);
    QVERIFY(model->document().isEdited());
}

// Only a picture not yet written anywhere is modified: paint is not, a saved picture is not,
// and undo or revert away from the saved picture is again.
void EraseWorkflowTest::modifiedUntilSaved() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(!model->document().isModified());
    QVERIFY(paintStroke(*model, {20, 20}, 8));
    QVERIFY(!model->document().isModified());
    QSignalSpy changes(&model->document(), &Document::changed);
    QVERIFY(eraseAndWait(*model));
    QVERIFY(model->document().isModified());
    QVERIFY(changes.count() > 0);

    QTemporaryDir dir;
    QVERIFY(saveAndWait(*model, dir.filePath("saved.png")));
    QVERIFY(!model->document().isModified());
    model->undo(); // the photo as opened, which differs from the saved one
    QVERIFY(model->document().isModified());
    model->redo();
    QVERIFY(!model->document().isModified());
    model->revertToOriginal();
    QVERIFY(model->document().isModified());
    QVERIFY(!saveAndWait(*model, dir.filePath("missing/saved.png")));
    QVERIFY(model->document().isModified()); // a failed save saved nothing

    QVERIFY(loadImage(*model, makePhoto(30, 20)));
    QVERIFY(!model->document().isModified());
}

// Undo or Revert to Original while comparing leave nothing to compare: compare turns off, so
// its disabled toggle cannot hold the canvas refusing strokes.
void EraseWorkflowTest::compareEndsWithTheEdit_data() {
    QTest::addColumn<bool>("revert"); // false: undo
    QTest::newRow("undo") << false;
    QTest::newRow("revert to original") << true;
}

void EraseWorkflowTest::compareEndsWithTheEdit() {
    QFETCH(bool, revert);
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(paintStroke(*model, {20, 20}, 8));
    QVERIFY(eraseAndWait(*model));
    model->setCompare(true);
    QVERIFY(!model->beginStroke());

    if (revert)
        model->revertToOriginal();
    else
        model->undo();
    QVERIFY(!model->document().isEdited());
    QVERIFY(!model->compare());
    QVERIFY(paintStroke(*model, {30, 30}, 4));
}

// The job holds its own handle to the network: deleting the installed model while an erase
// runs does not cut that erase short.
void EraseWorkflowTest::jobKeepsNetworkAliveWithoutManager() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(paintStroke(*model, {20, 20}, 8));
    model->erase();
    QVERIFY(model->activity().isBusy());
    model->lama().deleteModel();
    QVERIFY(!model->lama().model());
    QVERIFY(waitUntilIdle(*model));
    QVERIFY(!model->activity().message());
    QCOMPARE(model->document().passCount(), qint64(1));
}

// The job holds the editor model weakly: when it is gone, the outcome is dropped.
void EraseWorkflowTest::outcomeDroppedWhenModelIsGone() {
    REQUIRE_NETWORK(model, kConstantNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(paintStroke(*model, {20, 20}, 8));
    model->erase();
    QVERIFY(model->activity().isBusy());
    model.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void EraseWorkflowTest::cancelLeavesTheDocument_data() {
    QTest::addColumn<int>("afterMs"); // how long the erase runs before the cancel
    QTest::newRow("at once") << 0;
    QTest::newRow("while predicting") << 500;
}

// Cancel stops the prediction itself (the endless network would never finish) and
// leaves the picture, the mask and the whole history, redo steps too, with no message.
void EraseWorkflowTest::cancelLeavesTheDocument() {
    QFETCH(int, afterMs);
    REQUIRE_NETWORK(model, kEndlessNetwork);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(paintStroke(*model, {10, 10}, 6));
    QVERIFY(paintStroke(*model, {40, 30}, 6));
    QVERIFY(paintStroke(*model, {50, 10}, 6));
    model->undo(); // a redo step the erase drops while it runs
    RedrawCount redraws(model->document());
    const DocumentRecord before = DocumentRecord::of(*model);
    const std::vector<Document::Snapshot> undoSteps = model->document().history().undoSteps();
    const SharedBytes redoMask = model->document().history().redoSteps().front().mask;

    QSignalSpy finished(&model->eraser(), &EraseOperation::finished);
    model->erase();
    QVERIFY(model->activity().isBusy());
    QVERIFY(model->activity().canCancel());
    QCOMPARE(model->activity().busyText(), QString("Erasing…"));
    QVERIFY(model->document().history().redoSteps().empty());
    QTest::qWait(afterMs);
    QVERIFY(finished.isEmpty());

    QElapsedTimer clock;
    clock.start();
    model->cancelErase();
    QVERIFY(model->activity().isBusy()); // until the prediction has ended
    QVERIFY(!model->activity().canCancel());
    QCOMPARE(model->activity().busyText(), QString("Cancelling…"));
    QVERIFY(finished.wait(kCancelBoundMs) || !finished.isEmpty());
    qInfo("the prediction ended %lld ms after the cancel", qint64(clock.elapsed()));

    verifyUnchanged(before, DocumentRecord::of(*model));
    QCOMPARE(model->document().history().undoSteps().size(), undoSteps.size());
    for (size_t i = 0; i < undoSteps.size(); ++i)
        QVERIFY(model->document().history().undoSteps()[i].mask == undoSteps[i].mask);
    QCOMPARE(model->document().history().redoSteps().size(), size_t(1));
    QVERIFY(model->document().history().redoSteps().front().mask == redoMask);
    QCOMPARE(model->activity().busyText(), QString());
    QCOMPARE(redraws.count(), 0);
    model->cancelErase(); // nothing runs: nothing happens
    QVERIFY(!model->activity().isBusy());
}

void EraseWorkflowTest::estimateFromTheLastSuccess_data() {
    QTest::addColumn<QString>("network");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("nextNetwork"); // loaded before the next erase; empty: none
    QTest::addColumn<bool>("estimated");      // the next erase's bar has a figure
    QTest::newRow("succeeded") << kConstantNetwork << false << QString() << true;
    QTest::newRow("failed") << kShortOutputNetwork << false << QString() << false;
    QTest::newRow("cancelled") << kEndlessNetwork << true << QString() << false;
    QTest::newRow("succeeded, then another network")
        << kConstantNetwork << false << kEndlessNetwork << false;
}

// Only a finished prediction says how long the next one takes: the first erase's bar has no
// figure, nor has the next after a failed or cancelled one; after a success the next erase
// has an estimate between nothing and 95 %, and none once it is being cancelled. Another
// network's time says nothing about the next one's.
void EraseWorkflowTest::estimateFromTheLastSuccess() {
    QFETCH(QString, network);
    QFETCH(bool, cancel);
    QFETCH(QString, nextNetwork);
    QFETCH(bool, estimated);
    REQUIRE_NETWORK(model, network);
    QVERIFY(loadImage(*model, makePhoto(64, 48)));
    QVERIFY(paintStroke(*model, {30, 20}, 8));
    QSignalSpy finished(&model->eraser(), &EraseOperation::finished);
    model->erase();
    QVERIFY(model->activity().isBusy());
    QVERIFY(!model->eraser().fraction());
    if (cancel)
        model->cancelErase();
    QVERIFY(finished.wait(60000) || !finished.isEmpty());
    QVERIFY(!model->eraser().fraction()); // idle
    QCOMPARE(model->eraser().estimate().known(), nextNetwork.isEmpty() ? estimated : true);
    if (!nextNetwork.isEmpty()) {
        QCOMPARE(installNetwork(nextNetwork), QString());
        model->lama().loadModel();
        QVERIFY(waitUntilReady(model->lama()));
    }

    QVERIFY(paintStroke(*model, {40, 30}, 8));
    PoolBlocker pool; // the second erase waits, so its bar can be read
    model->erase();
    QVERIFY(model->activity().isBusy());
    const std::optional<double> second = model->eraser().fraction();
    QCOMPARE(second.has_value(), estimated);
    if (second)
        QVERIFY2(*second >= 0 && *second <= EraseEstimate::kCeiling,
                 qPrintable(QString::number(*second)));
    model->cancelErase();
    QVERIFY(!model->eraser().fraction());
    pool.release();
    QVERIFY(finished.wait(60000) || finished.count() == 2);
}

SKIVO_TEST_MAIN(QGuiApplication, EraseWorkflowTest)
#include "erase_workflow_test.moc"
