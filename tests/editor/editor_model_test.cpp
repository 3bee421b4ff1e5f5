// The editor without a network: its owners' state and signals, guards, the undo history of
// strokes, eraser strokes and mask clears, intake, PNG export and the clipboard.
#include "editor_test_support.h"
#include "imaging/image_source.h"
#include "imaging/image_writer.h"
#include "pool_blocker.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace skivo;
using namespace skivo::test;

namespace {

// The picture's R, G, B bytes against an image read back from a file or the clipboard.
bool sameRgb(const PixelImage& picture, const QImage& image) {
    // A null QImage is 0 by 0, so a file or clipboard entry that failed to decode ends here as a
    // mismatch and no pixel of it is read.
    if (image.width() != picture.width || image.height() != picture.height)
        return false;
    // Decoders hand back different layouts. Converting to one 32-bit format lets a single pixel
    // loop serve them, and drops alpha, so the picture's fourth byte plays no part in the
    // comparison.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            // The picture is packed at four bytes a pixel with no row padding. With a width of 70,
            // pixel (3, 2) starts at byte (2 * 70 + 3) * 4 = 572. The cast widens y first, so the
            // product is not computed in int.
            const uint8_t* q = picture.data.data() + (int64_t(y) * picture.width + x) * 4;
            if (qRed(p) != q[0] || qGreen(p) != q[1] || qBlue(p) != q[2])
                return false;
        }
    return true;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data fills the table of
// rows for the slot of the same name without the ending. The tests build their own Editor, so
// documents do not carry over from one to the next. The clipboard, the file-size limit and the
// thread pool belong to the whole process, so a test that touches them sets them up for itself or
// puts them back.
class EditorModelTest : public QObject {
    Q_OBJECT

  private slots:
    void startsEmpty();
    void refusesWithoutImage_data();
    void refusesWithoutImage();
    void strokeRefusedWhileComparing();
    void changesNotifyOnce_data();
    void changesNotifyOnce();
    void derivedFlagsWithoutPicture();
    void strokeRecordsOneStep();
    void eraserStrokeRecordsOneStep();
    void clearMask();
    void twentyOneStrokesKeepTwenty();
    void strokeAfterUndoEmptiesRedo();
    void undoOfStrokeKeepsDrawableImage();
    void undoRedoUndoSameBytes();
    void snapshotsShareStorage();
    void loadResetsDocument();
    void failedLoadKeepsDocument_data();
    void failedLoadKeepsDocument();
    void openFileLoads();
    void documentNameFollowsTheSource();
    void sourceKeptAsOpened();
    void savePngWritesPicture();
    void savePngIntoMissingFolder();
    void failedSaveKeepsExistingFile();
    void copyImagePutsPictureOnClipboard();
    void workWaitsOffTheGuiThread_data();
    void workWaitsOffTheGuiThread();
    void finishedWorkConfirmsOrSaysWhy_data();
    void finishedWorkConfirmsOrSaysWhy();
    void redrawCallPoints();
};

// The defaults pinned here are what later tests build on: compare starts off, both history stacks
// start empty and the three images of the document are unset rather than blank.
void EditorModelTest::startsEmpty() {
    Editor model;
    QVERIFY(!model.document().hasPicture());
    QCOMPARE(model.brush().size(), 48.0);
    QCOMPARE(model.brush().feather(), 0.35);
    QVERIFY(!model.activity().isBusy());
    QCOMPARE(model.activity().progress(), 0.0);
    QVERIFY(!model.document().canUndo() && !model.document().canRedo() && !model.compare());
    QVERIFY(!model.document().maskHasPaint() && !model.document().isEdited());
    QCOMPARE(model.document().passCount(), 0);
    QVERIFY(!model.activity().message());
    QVERIFY(!model.document().original() && !model.document().current() &&
            !model.document().mask());
    // Holds as long as no network has been installed for this process, which none of the tests in
    // this class does.
    QCOMPARE(model.lama().state().kind, ModelState::notDownloaded);
}

// Before any image, every document operation is a silent no-op.
void EditorModelTest::refusesWithoutImage_data() {
    QTest::addColumn<QString>("operation");
    // The row carries just the operation's name, so a name added here also needs its own branch in
    // the chain of refusesWithoutImage.
    for (const char* op : {"beginStroke", "beginEraserStroke", "clearMask", "erase",
                           "revertToOriginal", "undo", "redo", "savePNG", "copyImage"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

void EditorModelTest::refusesWithoutImage() {
    QFETCH(QString, operation);
    Editor model;
    QTemporaryDir dir;
    const QString target = dir.filePath("out.png");
    // The clipboard outlives the Editor and may hold what another test copied. Known text is put
    // there for each row, so an unwanted copy shows up as changed text at the end.
    QGuiApplication::clipboard()->setText("before");
    RedrawCount redraws(model.document());
    // The record is taken after the setup and right before the operation, so a difference found
    // later can come from the operation alone.
    const DocumentRecord before = DocumentRecord::of(model);

    // The two stroke starters report their refusal through the return value. The other operations
    // are called for their effect, and their refusal is judged by the checks after the chain.
    if (operation == "beginStroke")
        QVERIFY(!model.beginStroke());
    else if (operation == "beginEraserStroke")
        QVERIFY(!model.beginEraserStroke());
    else if (operation == "clearMask")
        model.clearMask();
    else if (operation == "erase")
        model.erase();
    else if (operation == "revertToOriginal")
        model.revertToOriginal();
    else if (operation == "undo")
        model.undo();
    else if (operation == "redo")
        model.redo();
    else if (operation == "savePNG")
        model.savePNG(target);
    else if (operation == "copyImage")
        model.copyImage();

    verifyUnchanged(before, DocumentRecord::of(model));
    QCOMPARE(redraws.count(), 0);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
}

// A picture is loaded first, so that the refusal comes from the compare mode and not from an empty
// document.
void EditorModelTest::strokeRefusedWhileComparing() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    model.setCompare(true);
    const DocumentRecord before = DocumentRecord::of(model);
    QVERIFY(!model.beginStroke());
    QVERIFY(!model.beginEraserStroke());
    verifyUnchanged(before, DocumentRecord::of(model));
}

// The compare mode and the activity say "changed" once for each change and never for an
// assignment of what they hold already, so the views refresh only when there is news.
void EditorModelTest::changesNotifyOnce_data() {
    // A row holds the assignments themselves as a function, and the test applies them to a fresh
    // Editor. The two numbers are the signals expected from the editor's compare mode and from its
    // activity.
    QTest::addColumn<std::function<void(Editor&)>>("assign");
    QTest::addColumn<int>("compareChanges");
    QTest::addColumn<int>("activityChanges");
    using Assign = std::function<void(Editor&)>;
    QTest::newRow("compare as it is") << Assign([](Editor& m) { m.setCompare(false); }) << 0 << 0;
    // Compare starts off, so the first call flips it and signals, and the second finds it on
    // already: one change, not two.
    QTest::newRow("compare on, twice") << Assign([](Editor& m) {
        m.setCompare(true);
        m.setCompare(true);
    }) << 1 << 0;
    QTest::newRow("no message, again")
        << Assign([](Editor& m) { m.activity().setMessage(std::nullopt); }) << 0 << 0;
    QTest::newRow("a message, twice") << Assign([](Editor& m) {
        m.activity().setMessage(QString("x"));
        m.activity().setMessage(QString("x"));
    }) << 0 << 1;
    // The sentence is "x" both times, yet two signals are due: the first call brings the sentence
    // with its detail "why", the second takes the detail away.
    QTest::newRow("an error, then its sentence alone") << Assign([](Editor& m) {
        m.activity().showError(Error{"x", "why"});
        m.activity().setMessage(QString("x")); // drops the detail: a change
    }) << 0 << 2;
    QTest::newRow("progress as it is")
        << Assign([](Editor& m) { m.activity().setProgress(0); }) << 0 << 0;
    QTest::newRow("a notice, twice") << Assign([](Editor& m) {
        m.activity().setNotice("Saved a.png");
        m.activity().setNotice("Saved a.png");
    }) << 0 << 1;
}

void EditorModelTest::changesNotifyOnce() {
    QFETCH(std::function<void(Editor&)>, assign);
    QFETCH(int, compareChanges);
    QFETCH(int, activityChanges);
    Editor model;
    // The spies are connected once the Editor is built and before the row's function runs, so
    // signals sent during construction are not counted.
    QSignalSpy compare(&model, &Editor::compareChanged);
    QSignalSpy activity(&model.activity(), &Activity::changed);
    assign(model);
    QCOMPARE(compare.count(), compareChanges);
    QCOMPARE(activity.count(), activityChanges);
}

// Without a picture every flag reads false, and recording a step is refused.
void EditorModelTest::derivedFlagsWithoutPicture() {
    Editor model;
    QSignalSpy changed(&model.document(), &Document::changed);
    // The false return tells the caller that no step was taken. With no picture there is nothing a
    // snapshot could hold.
    QVERIFY(!model.document().recordStep());
    // Ending a stroke that never began must be harmless. The zero count at the end shows that it
    // does not signal either.
    model.endStroke();
    QVERIFY(!model.document().maskHasPaint() && !model.document().canUndo() &&
            !model.document().canRedo());
    QVERIFY(!model.document().isEdited() && !model.document().isModified());
    QCOMPARE(model.document().passCount(), qint64(0));
    QCOMPARE(changed.count(), 0);
}

// Follows the history around a stroke's start: the step is recorded before the first disc lands,
// so that an undo leads back to the mask as it was before the stroke.
void EditorModelTest::strokeRecordsOneStep() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    // A stroke that is painted and undone leaves one redo step, which gives the next stroke start
    // something to discard.
    QVERIFY(paintStroke(model, {20, 20}, 5));
    model.undo();
    QCOMPARE(model.document().history().redoSteps().size(), size_t(1));

    // The redo stack is emptied; the mask has paint once a disc lands.
    QVERIFY(model.beginStroke());
    // The undo had emptied this stack, so the one step in it is from the stroke just begun, which
    // has painted nothing yet.
    QCOMPARE(model.document().history().undoSteps().size(), size_t(1));
    QVERIFY(model.document().history().redoSteps().empty());
    QVERIFY(!model.document().maskHasPaint());
    // The disc goes straight into the mask without passing through the document, and the flag
    // still turns true before the stroke has ended.
    model.document().mask()->stamp(20, 20, 5, 0.35);
    QVERIFY(model.document().maskHasPaint());
    QVERIFY(model.document().canUndo());
    QVERIFY(!model.document().canRedo());
}

// An eraser stroke takes its step at the start like a paint stroke, but needs paint to work on,
// and whether any is left is settled when the stroke ends.
void EditorModelTest::eraserStrokeRecordsOneStep() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    // Nothing painted, nothing to erase: no step.
    QVERIFY(!model.beginEraserStroke());
    QVERIFY(model.document().history().undoSteps().empty());
    QVERIFY(paintStroke(model, {20, 20}, 5));
    const SharedBytes painted = model.document().mask()->gray();
    // Undo and redo bring the paint back out of the history, so the eraser starts on a restored
    // mask. That leaves one undo step, and the eraser's own makes two.
    model.undo();
    model.redo();

    QVERIFY(model.beginEraserStroke());
    QCOMPARE(model.document().history().undoSteps().size(), size_t(2));
    QVERIFY(model.document().history().redoSteps().empty());
    // Same centre as the painted disc, with 12 against its 5 and no feather, so the whole disc is
    // wiped out.
    model.document().mask()->unstamp(20, 20, 12, 0);
    // Paint shows until the stroke ends, and then only what is left.
    QVERIFY(model.document().maskHasPaint());
    // Created after the erasing, so that the single signal expected below is the one sent by
    // endStroke.
    QSignalSpy paintSpy(&model.document(), &Document::changed);
    model.endStroke();
    QVERIFY(!model.document().maskHasPaint());
    QVERIFY(!model.document().mask()->hasPaint());
    QCOMPARE(paintSpy.count(), 1);
    model.undo();
    // The bytes are compared, not just the flag: undo must return the feathered edge exactly and
    // not merely some paint.
    QVERIFY(model.document().mask()->gray() == painted);
    QVERIFY(model.document().maskHasPaint());
}

// Clearing is one undoable step when there is paint and does nothing otherwise. The redraw counter
// stays in place throughout and shows that the stroke between the two calls adds nothing to it.
void EditorModelTest::clearMask() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    RedrawCount redraws(model.document());

    model.clearMask(); // nothing painted: no step
    QVERIFY(model.document().history().undoSteps().empty());
    QCOMPARE(redraws.count(), 0);

    QVERIFY(paintStroke(model, {30, 30}, 6));
    const SharedBytes painted = model.document().mask()->gray();
    model.clearMask();
    // One step from the stroke and one from the clearing. The newest holds the mask as it was just
    // before the clearing, which is what the next undo puts back.
    QCOMPARE(model.document().history().undoSteps().size(), size_t(2));
    QVERIFY(model.document().history().undoSteps().back().mask == painted);
    QVERIFY(!model.document().mask()->hasPaint());
    QVERIFY(!model.document().maskHasPaint());
    QCOMPARE(redraws.count(), 1);

    model.undo();
    QVERIFY(model.document().mask()->gray() == painted);
    QVERIFY(model.document().maskHasPaint());
}

// Goes one stroke past the limit of the undo stack to show that the oldest step is the one dropped
// and that the newest 20 stay reachable.
void EditorModelTest::twentyOneStrokesKeepTwenty() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    // The centres run from x = 2 to x = 2 + 3 * 20 = 62 along row 24, so the 21 centres lie inside
    // the 64 pixel width, three pixels apart.
    for (int i = 0; i < 21; ++i)
        QVERIFY(paintStroke(model, {2.0 + 3 * i, 24}, 2));
    QCOMPARE(model.document().history().undoSteps().size(), size_t(Document::maxUndo));
    // Steps hold the mask from before their stroke. The first, with the blank mask, was dropped,
    // so the 20 left reach back to the mask from before stroke two, which has stroke one on it.
    for (int i = 0; i < 20; ++i)
        model.undo();
    QVERIFY(!model.document().canUndo());
    QCOMPARE(model.document().history().redoSteps().size(), size_t(20));
    // The state before the first stroke is gone: the oldest reachable mask holds stroke one.
    QVERIFY(model.document().mask()->hasPaint());
    // The mask has one byte a pixel, so the centre of stroke one, (2, 24), is at 24 * 64 + 2 =
    // 1538 and must be painted. The centre of stroke two is three bytes on, at 1541, beyond the
    // reach of stroke one, and must be zero.
    QVERIFY(model.document().mask()->gray()[24 * 64 + 2] > 0);
    QCOMPARE(model.document().mask()->gray()[24 * 64 + 5], uint8_t(0));
    model.undo(); // empty stack: nothing
    // An undo that finds no step must not push the current state onto the redo stack, or redo
    // would gain an entry that leads nowhere.
    QCOMPARE(model.document().history().redoSteps().size(), size_t(20));
}

// A new stroke starts another branch, so the undone one can no longer be redone. The undo stack
// goes 2, then 1 after the undo, then 2 again with the third stroke.
void EditorModelTest::strokeAfterUndoEmptiesRedo() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {10, 10}, 4));
    QVERIFY(paintStroke(model, {40, 30}, 4));
    model.undo();
    QVERIFY(model.document().canRedo());
    QVERIFY(paintStroke(model, {50, 10}, 4));
    QVERIFY(model.document().history().redoSteps().empty());
    QVERIFY(!model.document().canRedo());
    QCOMPARE(model.document().history().undoSteps().size(), size_t(2));
}

// Strokes change the mask alone, so going back and forth over one must leave the picture's storage
// and its drawable image in place instead of building them again.
void EditorModelTest::undoOfStrokeKeepsDrawableImage() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {20, 20}, 6));
    // QImage gives a new cache key to an image that is rebuilt or modified, so an equal key later
    // shows that the drawable image is the same one.
    const qint64 key = model.document().current()->drawable().cacheKey();
    const SharedBytes picture = model.document().current()->data;
    RedrawCount redraws(model.document());

    model.undo();
    QCOMPARE(model.document().current()->drawable().cacheKey(), key);
    QVERIFY(model.document().current()->data.sharesStorageWith(picture));
    QVERIFY(!model.document().mask()->hasPaint());
    QVERIFY(!model.document().maskHasPaint());
    QVERIFY(!model.document().isEdited());
    // The counter was created after the stroke, so this one is from the undo. The redo brings it
    // to two.
    QCOMPARE(redraws.count(), 1);

    model.redo();
    QCOMPARE(model.document().current()->drawable().cacheKey(), key);
    QVERIFY(model.document().mask()->hasPaint());
    QVERIFY(model.document().maskHasPaint());
    QCOMPARE(redraws.count(), 2);
}

void EditorModelTest::undoRedoUndoSameBytes() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {20, 20}, 6));
    // This copy is held while the second stroke paints. The stroke must write to storage of its
    // own, or the bytes kept here would change with it and the comparisons below would prove
    // nothing.
    const SharedBytes first = model.document().mask()->gray();
    QVERIFY(paintStroke(model, {40, 30}, 8));
    const SharedBytes second = model.document().mask()->gray();
    const SharedBytes picture = model.document().current()->data;

    model.undo();
    QVERIFY(model.document().mask()->gray() == first);
    model.redo();
    QVERIFY(model.document().mask()->gray() == second);
    // The second undo follows a redo, so it restores a step that the redo itself had to put back.
    // Losing or altering the mask in that exchange would show here.
    model.undo();
    QVERIFY(model.document().mask()->gray() == first);
    QVERIFY(model.document().current()->data == picture);
}

// Recording a step copies nothing; the live mask detaches only when the next stroke writes.
void EditorModelTest::snapshotsShareStorage() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    // Right after a load, the current picture and the original are one block of bytes and one
    // drawable image, so an unedited document holds its pixels once.
    QVERIFY(model.document().current()->data.sharesStorageWith(model.document().original()->data));
    QCOMPARE(model.document().current()->drawable().cacheKey(),
             model.document().original()->drawable().cacheKey());

    QVERIFY(model.beginStroke());
    // Refers to the recorded step itself, so the storage examined below is what the history really
    // holds.
    const Document::Snapshot& snap = model.document().history().undoSteps().back();
    QVERIFY(snap.image.data.sharesStorageWith(model.document().current()->data));
    QVERIFY(snap.mask.sharesStorageWith(model.document().mask()->gray()));

    model.document().mask()->stamp(20, 20, 6, 0.35);
    const Document::Snapshot& kept = model.document().history().undoSteps().back();
    // The first write gave the live mask its own bytes. The step kept the old ones, still 64 * 48
    // = 3072 zeros, and undo depends on that.
    QVERIFY(!kept.mask.sharesStorageWith(model.document().mask()->gray()));
    QVERIFY(kept.mask == SharedBytes(64 * 48, 0));

    QVERIFY(paintStroke(model, {40, 30}, 6));
    // Two steps and the original share one set of pixels, so a stroke in the history costs at most
    // a mask and no copy of the picture.
    QVERIFY(model.document().history().undoSteps()[1].image.data.sharesStorageWith(
        model.document().history().undoSteps()[0].image.data));
    QVERIFY(model.document().history().undoSteps()[1].image.data.sharesStorageWith(
        model.document().original()->data));
}

// Opening another picture replaces what belongs to the document, together with the compare mode
// and the message. The brush is a setting of the user's tool and keeps its size and feather.
void EditorModelTest::loadResetsDocument() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {10, 10}, 4));
    QVERIFY(paintStroke(model, {30, 30}, 4));
    // Leaves one step on the undo stack and one on the redo stack, so that the load has both to
    // empty.
    model.undo();
    model.brush().setSize(20);
    model.brush().setFeather(0.5);
    model.setCompare(true);
    model.activity().setMessage(QString("earlier"));
    RedrawCount redraws(model.document());

    // The size differs from the first picture's, so a mask carried over from it would be caught by
    // its width and height.
    QVERIFY(loadImage(model, makePhoto(40, 30)));
    QCOMPARE(model.document().current()->width, 40);
    QCOMPARE(model.document().mask()->width(), 40);
    QCOMPARE(model.document().mask()->height(), 30);
    QVERIFY(!model.document().mask()->hasPaint());
    QVERIFY(model.document().history().undoSteps().empty() &&
            model.document().history().redoSteps().empty());
    QVERIFY(!model.document().canUndo() && !model.document().canRedo() &&
            !model.document().maskHasPaint());
    QVERIFY(!model.compare() && !model.document().isEdited());
    QCOMPARE(model.document().passCount(), 0);
    QVERIFY(!model.activity().message());
    QCOMPARE(model.brush().size(), 20.0);
    QCOMPARE(model.brush().feather(), 0.5);
    QVERIFY(model.document().hasPicture());
    // The load replaces picture, mask and history together and is announced once, so the canvas
    // does not draw a half-changed document.
    QCOMPARE(redraws.count(), 1);
    QVERIFY(model.document().current()->data.sharesStorageWith(model.document().original()->data));
    QCOMPARE(model.document().current()->drawable().cacheKey(),
             model.document().original()->drawable().cacheKey());
    QVERIFY(sameRgb(*model.document().current(), model.document().current()->drawable()));
}

void EditorModelTest::failedLoadKeepsDocument_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not an image") << QByteArray("plain text, no picture here")
                                  << QString(kCouldntReadImage);
    // A PNG opens with an 8 byte signature followed by the header chunk. Cut at 20 bytes, the data
    // still looks like a PNG, but the header breaks off after the width.
    QByteArray truncated = encode(makePhoto(64, 48), "png").left(20);
    QTest::newRow("damaged png") << truncated << QString(kCouldntReadImage);
}

void EditorModelTest::failedLoadKeepsDocument() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // Both rows use a .png name, so the failure has to be found in the contents and not in the
    // file's extension.
    const QString path = dir.filePath("photo.png");
    QVERIFY(writeFile(path, contents));

    Editor model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {10, 10}, 4));
    QVERIFY(paintStroke(model, {30, 30}, 4));
    // With a step on either stack, a failed load that clears undo or redo changes the record.
    model.undo();
    RedrawCount redraws(model.document());
    DocumentRecord before = DocumentRecord::of(model);

    QVERIFY(!openAndWait(model, path));
    QCOMPARE(model.activity().message(), std::optional<QString>(expected));
    // The message is the one difference a failed load may leave, so it is written into the earlier
    // record before the two are compared.
    before.message = expected;
    verifyUnchanged(before, DocumentRecord::of(model));
    QCOMPARE(redraws.count(), 0);
}

// A file that opens replaces the document, and one that does not exist leaves it alone with a
// message naming the path: the width is still 80 after the second call.
void EditorModelTest::openFileLoads() {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    QVERIFY(writeFile(path, encode(makePhoto(80, 60), "jpg")));

    Editor model;
    QVERIFY(openAndWait(model, path));
    QCOMPARE(model.document().current()->width, 80);
    QCOMPARE(model.document().current()->height, 60);
    QVERIFY(!openAndWait(model, dir.filePath("missing.png")));
    QCOMPARE(model.activity().messageText(), missingFileMessage(dir.filePath("missing.png")));
    QCOMPARE(model.document().current()->width, 80);
}

// The title's name: a file's name, "Untitled" for image data; a failed open keeps the name.
void EditorModelTest::documentNameFollowsTheSource() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Beach day.jpg");
    QVERIFY(writeFile(path, encode(makePhoto(40, 30), "jpg")));
    Editor model;
    QCOMPARE(model.document().name(), QString());
    QSignalSpy named(&model.document(), &Document::changed);
    QVERIFY(openAndWait(model, path));
    QCOMPARE(model.document().name(), QString("Beach day.jpg"));
    // One signal covers the whole open, name included, so a listener that reads the name on it
    // does not see the old one.
    QCOMPARE(named.count(), 1);
    QVERIFY(!openAndWait(model, dir.filePath("missing.png")));
    QCOMPARE(model.document().name(), QString("Beach day.jpg"));
    QVERIFY(loadImage(model, makePhoto(20, 10)));
    QCOMPARE(model.document().name(), QString("Untitled"));
    // A source read from a file keeps its file name when it is handed to load directly, just as it
    // does through openFile.
    QVERIFY(loadAndWait(model, *ImageSource::fromFile(path)));
    QCOMPARE(model.document().name(), QString("Beach day.jpg"));
    QVERIFY(!model.document().isModified());
}

// The document keeps the bytes it was opened from: a file changed or deleted since leaves
// them as they were, a failed open keeps the previous ones, image data is kept as given.
void EditorModelTest::sourceKeptAsOpened() {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    const QByteArray jpeg = encode(makePhoto(40, 30), "jpg");
    QVERIFY(writeFile(path, jpeg));
    Editor model;
    QVERIFY(!model.document().source());
    QVERIFY(openAndWait(model, path));
    // The file now holds another format and another size. Equal bytes in the next check mean that
    // the source is kept from the open and not read again from the path.
    QVERIFY(writeFile(path, encode(makePhoto(20, 10), "png")));
    QCOMPARE(model.document().source()->bytes(), jpeg);
    QCOMPARE(model.document().source()->path(), path);
    QVERIFY(QFile::remove(path));
    QVERIFY(!openAndWait(model, dir.filePath("missing.png")));
    QCOMPARE(model.document().source()->bytes(), jpeg);

    const QByteArray png = encode(makePhoto(20, 10), "png");
    // Data given as bytes has no path, so the source must not claim to be a file, even though the
    // previous one was.
    QVERIFY(loadAndWait(model, *ImageSource::fromBytes(png)));
    QCOMPARE(model.document().source()->bytes(), png);
    QVERIFY(!model.document().source()->isFile());
}

void EditorModelTest::savePngWritesPicture() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(70, 50)));
    model.activity().setMessage(QString("earlier"));
    QTemporaryDir dir;
    const QString path = dir.filePath("Skivo.png");
    QVERIFY(saveAndWait(model, path));
    QCOMPARE(model.activity().messageText(), QString("earlier")); // success leaves the message
    const QImage saved(path, "png");
    QVERIFY(!saved.isNull());
    QVERIFY(!saved.hasAlphaChannel());
    // PNG is lossless, so the pixels can be compared exactly, with no tolerance.
    QVERIFY(sameRgb(*model.document().current(), saved));
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Skivo.png"});
}

// Saving does not create folders on the way to the target. It fails with a message and leaves
// nothing at the path.
void EditorModelTest::savePngIntoMissingFolder() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(20, 10)));
    QTemporaryDir dir;
    const QString path = dir.filePath("no/such/folder/Skivo.png");
    saveAndWait(model, path);
    QCOMPARE(model.activity().messageText(), QString("Couldn't create the PNG file."));
    QVERIFY(!QFile::exists(path));
}

// Writing fails halfway (the file-size limit stands in for a full disk): the message says
// so and the file that was there keeps its bytes.
void EditorModelTest::failedSaveKeepsExistingFile() {
    Editor model;
    // The picture has to be large enough for its PNG to pass the 4096 byte limit set below, or the
    // save would succeed.
    QVERIFY(loadImage(model, makePhoto(300, 200)));
    QTemporaryDir dir;
    const QString path = dir.filePath("Skivo.png");
    const QByteArray earlier("an earlier file that must survive");
    QVERIFY(writeFile(path, earlier));

    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with an error instead, which is the case wanted here.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit small = saved;
    // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without special rights.
    small.rlim_cur = 4096;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    saveAndWait(model, path);
    // The limit covers the whole process, pool threads included, so it is lifted after the save
    // has finished and before the checks: a failing check returns from the function and would
    // leave it on for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(model.activity().messageText(), QString("Saving failed."));
    // The old bytes can survive a write that stops halfway only if the new ones do not go over
    // them before the file is complete.
    QCOMPARE(readFile(path), earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Skivo.png"});
}

void EditorModelTest::copyImagePutsPictureOnClipboard() {
    Editor model;
    QVERIFY(loadImage(model, makePhoto(33, 21)));
    model.activity().setMessage(QString("earlier"));
    QVERIFY(copyAndWait(model));
    QCOMPARE(model.activity().messageText(), QString("earlier"));
    // The clipboard owns this object, so it is read at once and not deleted.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QVERIFY(mime->hasImage());
    // The picture is offered twice, as an image and as PNG bytes, for programs that ask for one or
    // the other. Both must give the same pixels.
    QVERIFY(sameRgb(*model.document().current(), qvariant_cast<QImage>(mime->imageData())));
    QVERIFY(mime->hasFormat("image/png"));
    QVERIFY(sameRgb(*model.document().current(), QImage::fromData(mime->data("image/png"), "png")));
}

// Opening, saving, copying and exporting run on a pool thread (held here, so the work stays
// pending): the call returns at once with the card's text shown, the document is untouched
// until the outcome arrives, and the commands that would change the picture are refused meanwhile.
void EditorModelTest::workWaitsOffTheGuiThread_data() {
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("card");
    QTest::newRow("open a file") << "open" << QString("Opening…");
    QTest::newRow("load bytes") << "load" << QString("Opening…");
    QTest::newRow("save") << "save" << QString("Saving…");
    QTest::newRow("copy") << "copy" << QString("Copying…");
    QTest::newRow("export") << "export" << QString("Exporting…");
}

void EditorModelTest::workWaitsOffTheGuiThread() {
    QFETCH(QString, work);
    QFETCH(QString, card);
    QTemporaryDir dir;
    const QString photo = dir.filePath("photo.png");
    QVERIFY(writeImageFile(makePhoto(80, 60), photo));
    Editor model;
    // The setup load needs the pool itself, so it has to finish before the blocker is created, or
    // it would wait for a thread that is being held.
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {20, 20}, 6));
    const DocumentRecord before = DocumentRecord::of(model);
    QSignalSpy busyText(&model.activity(), &Activity::changed);

    // From here to release, queued work cannot run, which makes the pending state last long enough
    // to be examined.
    PoolBlocker pool;
    if (work == "open")
        model.openFile(photo);
    else if (work == "load")
        model.load(*ImageSource::fromBytes(encode(makePhoto(80, 60), "png")));
    else if (work == "save")
        model.savePNG(dir.filePath("Skivo.png"));
    else if (work == "copy")
        model.copyImage();
    else if (work == "export")
        model.exportPhoto(dir.filePath("out.png"), {});
    QVERIFY(model.activity().isBusy());
    QCOMPARE(model.activity().busyText(), card);
    QVERIFY(!busyText.isEmpty());
    QVERIFY(!model.activity().canCancel());
    QCOMPARE(model.document().current()->width, int64_t(64));

    // Refused until the outcome: strokes, clearing, undo, erase and another load.
    QVERIFY(!model.beginStroke());
    model.clearMask();
    model.undo();
    model.erase();
    // The three pictures are 64, 80 and 30 pixels wide, so the width at the end tells which load
    // took effect.
    model.load(*ImageSource::fromBytes(encode(makePhoto(30, 20), "png")));
    // Delivers events already queued for this thread, so an outcome that had arrived too early
    // would be applied now and caught by the checks below.
    QCoreApplication::processEvents();
    QCOMPARE(model.document().history().undoSteps().size(), before.undoCount);
    QVERIFY(model.document().mask()->gray() == before.gray);
    QCOMPARE(model.document().current()->width, int64_t(64));

    // The spies must be connected before the pool is released, or a quick finish could go by
    // uncounted.
    QSignalSpy open(&model.io(), &DocumentIO::openFinished);
    QSignalSpy save(&model.io(), &DocumentIO::saveFinished);
    QSignalSpy copy(&model.io(), &DocumentIO::copyFinished);
    QSignalSpy exported(&model.io(), &DocumentIO::exportFinished);
    pool.release();
    QTRY_VERIFY_WITH_TIMEOUT(!model.activity().isBusy(), 60000);
    QCOMPARE(model.activity().busyText(), QString());
    // Exactly one finish in total: the work of this row reported once, and the second load was
    // dropped rather than queued behind it.
    QCOMPARE(open.count() + save.count() + copy.count() + exported.count(), 1);
    // The load refused while busy never ran: an opened photo is the first one's size.
    QCOMPARE(model.document().current()->width,
             int64_t(work == "open" || work == "load" ? 80 : 64));
}

// Finished work leaves a short confirmation naming the file; a failed save says the path
// and the system's reason beside its sentence.
void EditorModelTest::finishedWorkConfirmsOrSaysWhy_data() {
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("target"); // in the temporary folder
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason"); // within the detail, after the path
    QTest::newRow("saved") << "save"
                           << "Skivo.png"
                           << "Saved Skivo.png" << QString() << QString();
    QTest::newRow("saved under another name") << "save"
                                              << "holiday.png"
                                              << "Saved holiday.png" << QString() << QString();
    QTest::newRow("copied") << "copy" << QString() << "Copied the picture to the clipboard"
                            << QString() << QString();
    QTest::newRow("missing folder") << "save"
                                    << "no/such/folder/Skivo.png" << QString()
                                    << QString(kCouldntCreatePng) << "No such file or directory";
}

void EditorModelTest::finishedWorkConfirmsOrSaysWhy() {
    QFETCH(QString, work);
    QFETCH(QString, target);
    QFETCH(QString, notice);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    Editor model;
    QVERIFY(loadImage(model, makePhoto(40, 30)));
    QTemporaryDir dir;
    const QString path = dir.filePath(target);
    const bool ok = work == "save" ? saveAndWait(model, path) : copyAndWait(model);
    // An empty message column marks a row that must succeed, so the result and the expected
    // sentence are checked against each other.
    QCOMPARE(ok, message.isEmpty());
    QCOMPARE(model.activity().notice(), notice);
    QCOMPARE(model.activity().messageText(), message);
    if (reason.isEmpty()) {
        QCOMPARE(model.activity().messageDetail(), QString());
    } else {
        // The detail starts with the full path, then a colon and the system's own words. The
        // reason is looked for anywhere after that, so extra text around it does not matter.
        QVERIFY2(model.activity().messageDetail().startsWith(path + ": "),
                 qPrintable(model.activity().messageDetail()));
        QVERIFY2(model.activity().messageDetail().contains(reason),
                 qPrintable(model.activity().messageDetail()));
    }
    // A later message of another kind drops the detail with the sentence it belonged to.
    model.activity().setMessage(QString("later"));
    QCOMPARE(model.activity().messageDetail(), QString());
}

// The canvas is told of another picture or mask after a load and after undo / redo /
// clearing, never for a stroke start, a recorded step, a refused or failed operation or a
// save.
void EditorModelTest::redrawCallPoints() {
    Editor model;
    RedrawCount redraws(model.document());
    QVERIFY(loadImage(model, makePhoto(40, 30)));
    QCOMPARE(redraws.count(), 1);
    QVERIFY(model.beginStroke());
    model.document().mask()->stamp(10, 10, 4, 0.35);
    // Records a second step, whose mask already has the disc, on top of the blank one taken by
    // beginStroke.
    model.document().recordStep();
    QTemporaryDir dir;
    saveAndWait(model, dir.filePath("a.png"));
    openAndWait(model, dir.filePath("missing.png"));
    model.revertToOriginal(); // not edited: refused
    QCOMPARE(redraws.count(), 1);
    // Goes back to the step with the disc, so the mask looks the same as before, yet the undo
    // still counts as one redraw.
    model.undo();
    QCOMPARE(redraws.count(), 2);
    model.redo();
    QCOMPARE(redraws.count(), 3);
    // The redo left the disc in place, so there is paint to clear. On a blank mask the call would
    // be refused and the count would stay at three.
    model.clearMask();
    QCOMPARE(redraws.count(), 4);
}


// The clipboard needs a GUI application object, so a plain QCoreApplication would not do here.
SKIVO_TEST_MAIN(QGuiApplication, EditorModelTest)
#include "editor_model_test.moc"
