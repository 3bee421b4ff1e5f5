// The editor model without a network: published fields, guards, the undo history of strokes,
// eraser strokes and mask clears, intake, PNG export, the clipboard and the view commands.
#include "editor_test_support.h"
#include "image_source.h"
#include "image_writer.h"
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
    if (image.width() != picture.width || image.height() != picture.height)
        return false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            const uint8_t* q = picture.data.data() + (int64_t(y) * picture.width + x) * 4;
            if (qRed(p) != q[0] || qGreen(p) != q[1] || qBlue(p) != q[2])
                return false;
        }
    return true;
}

} // namespace

class EditorModelTest : public QObject {
    Q_OBJECT

  private slots:
    void startsEmpty();
    void refusesWithoutImage_data();
    void refusesWithoutImage();
    void strokeRefusedWhileComparing();
    void everyAssignmentNotifies_data();
    void everyAssignmentNotifies();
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

void EditorModelTest::startsEmpty() {
    SkivoModel model;
    QVERIFY(!model.hasImage());
    QCOMPARE(model.brush().size(), 48.0);
    QCOMPARE(model.brush().feather(), 0.35);
    QVERIFY(!model.isBusy());
    QCOMPARE(model.progress(), 0.0);
    QVERIFY(!model.canUndo() && !model.canRedo() && !model.compare());
    QVERIFY(!model.maskHasPaint() && !model.edited());
    QCOMPARE(model.passes(), 0);
    QVERIFY(!model.message());
    QVERIFY(!model.original() && !model.current() && !model.mask());
    QVERIFY(model.originalQImage().isNull() && model.currentQImage().isNull());
    QCOMPARE(model.lama().state().kind, ModelState::notDownloaded);
}

// Before any image, every document operation is a silent no-op.
void EditorModelTest::refusesWithoutImage_data() {
    QTest::addColumn<QString>("operation");
    for (const char* op : {"beginStroke", "beginEraserStroke", "clearMask", "erase",
                           "revertToOriginal", "undo", "redo", "savePNG", "copyImage"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

void EditorModelTest::refusesWithoutImage() {
    QFETCH(QString, operation);
    SkivoModel model;
    QTemporaryDir dir;
    const QString target = dir.filePath("out.png");
    QGuiApplication::clipboard()->setText("before");
    RedrawCount redraws(model.document());
    const DocumentRecord before = DocumentRecord::of(model);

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

void EditorModelTest::strokeRefusedWhileComparing() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    model.setCompare(true);
    const DocumentRecord before = DocumentRecord::of(model);
    QVERIFY(!model.beginStroke());
    QVERIFY(!model.beginEraserStroke());
    verifyUnchanged(before, DocumentRecord::of(model));
}

// Assigning a published field its present value still notifies.
void EditorModelTest::everyAssignmentNotifies_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<std::function<void(SkivoModel&)>>("assign");
    using Assign = std::function<void(SkivoModel&)>;
    QTest::newRow("compare") << QByteArray("compare")
                             << Assign([](SkivoModel& m) { m.setCompare(m.compare()); });
    QTest::newRow("message none") << QByteArray("message")
                                  << Assign([](SkivoModel& m) { m.setMessage(std::nullopt); });
}

void EditorModelTest::everyAssignmentNotifies() {
    QFETCH(QByteArray, property);
    QFETCH(std::function<void(SkivoModel&)>, assign);
    SkivoModel model;
    const QMetaObject* meta = model.metaObject();
    const QMetaProperty prop = meta->property(meta->indexOfProperty(property.constData()));
    QVERIFY(prop.hasNotifySignal());
    QSignalSpy spy(&model, prop.notifySignal());
    assign(model);
    QCOMPARE(spy.count(), 1);
}

// Without a picture every flag reads false, and recording a step is refused.
void EditorModelTest::derivedFlagsWithoutPicture() {
    SkivoModel model;
    QSignalSpy changed(&model.document(), &Document::changed);
    QVERIFY(!model.document().recordStep());
    model.endStroke();
    QVERIFY(!model.maskHasPaint() && !model.canUndo() && !model.canRedo());
    QVERIFY(!model.edited() && !model.modified());
    QCOMPARE(model.passes(), qint64(0));
    QCOMPARE(changed.count(), 0);
}

void EditorModelTest::strokeRecordsOneStep() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {20, 20}, 5));
    model.undo();
    QCOMPARE(model.redoStack().size(), size_t(1));

    // The redo stack is emptied; the mask has paint once a disc lands.
    QVERIFY(model.beginStroke());
    QCOMPARE(model.undoStack().size(), size_t(1));
    QVERIFY(model.redoStack().empty());
    QVERIFY(!model.maskHasPaint());
    model.mask()->stamp(20, 20, 5, 0.35);
    QVERIFY(model.maskHasPaint());
    QVERIFY(model.canUndo());
    QVERIFY(!model.canRedo());
}

void EditorModelTest::eraserStrokeRecordsOneStep() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    // Nothing painted, nothing to erase: no step.
    QVERIFY(!model.beginEraserStroke());
    QVERIFY(model.undoStack().empty());
    QVERIFY(paintStroke(model, {20, 20}, 5));
    const SharedBytes painted = model.mask()->gray();
    model.undo();
    model.redo();

    QVERIFY(model.beginEraserStroke());
    QCOMPARE(model.undoStack().size(), size_t(2));
    QVERIFY(model.redoStack().empty());
    model.mask()->unstamp(20, 20, 12, 0);
    // Paint shows until the stroke ends, and then only what is left.
    QVERIFY(model.maskHasPaint());
    QSignalSpy paintSpy(&model.document(), &Document::changed);
    model.endStroke();
    QVERIFY(!model.maskHasPaint());
    QVERIFY(!model.mask()->hasPaint());
    QCOMPARE(paintSpy.count(), 1);
    model.undo();
    QVERIFY(model.mask()->gray() == painted);
    QVERIFY(model.maskHasPaint());
}

void EditorModelTest::clearMask() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    RedrawCount redraws(model.document());

    model.clearMask(); // nothing painted: no step
    QVERIFY(model.undoStack().empty());
    QCOMPARE(redraws.count(), 0);

    QVERIFY(paintStroke(model, {30, 30}, 6));
    const SharedBytes painted = model.mask()->gray();
    model.clearMask();
    QCOMPARE(model.undoStack().size(), size_t(2));
    QVERIFY(model.undoStack().back().mask == painted);
    QVERIFY(!model.mask()->hasPaint());
    QVERIFY(!model.maskHasPaint());
    QCOMPARE(redraws.count(), 1);

    model.undo();
    QVERIFY(model.mask()->gray() == painted);
    QVERIFY(model.maskHasPaint());
}

void EditorModelTest::twentyOneStrokesKeepTwenty() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    for (int i = 0; i < 21; ++i)
        QVERIFY(paintStroke(model, {2.0 + 3 * i, 24}, 2));
    QCOMPARE(model.undoStack().size(), size_t(SkivoModel::maxUndo));
    for (int i = 0; i < 20; ++i)
        model.undo();
    QVERIFY(!model.canUndo());
    QCOMPARE(model.redoStack().size(), size_t(20));
    // The state before the first stroke is gone: the oldest reachable mask holds stroke one.
    QVERIFY(model.mask()->hasPaint());
    QVERIFY(model.mask()->gray()[24 * 64 + 2] > 0);
    QCOMPARE(model.mask()->gray()[24 * 64 + 5], uint8_t(0));
    model.undo(); // empty stack: nothing
    QCOMPARE(model.redoStack().size(), size_t(20));
}

void EditorModelTest::strokeAfterUndoEmptiesRedo() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {10, 10}, 4));
    QVERIFY(paintStroke(model, {40, 30}, 4));
    model.undo();
    QVERIFY(model.canRedo());
    QVERIFY(paintStroke(model, {50, 10}, 4));
    QVERIFY(model.redoStack().empty());
    QVERIFY(!model.canRedo());
    QCOMPARE(model.undoStack().size(), size_t(2));
}

void EditorModelTest::undoOfStrokeKeepsDrawableImage() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {20, 20}, 6));
    const qint64 key = model.currentQImage().cacheKey();
    const SharedBytes picture = model.current()->data;
    RedrawCount redraws(model.document());

    model.undo();
    QCOMPARE(model.currentQImage().cacheKey(), key);
    QVERIFY(model.current()->data.sharesStorageWith(picture));
    QVERIFY(!model.mask()->hasPaint());
    QVERIFY(!model.maskHasPaint());
    QVERIFY(!model.edited());
    QCOMPARE(redraws.count(), 1);

    model.redo();
    QCOMPARE(model.currentQImage().cacheKey(), key);
    QVERIFY(model.mask()->hasPaint());
    QVERIFY(model.maskHasPaint());
    QCOMPARE(redraws.count(), 2);
}

void EditorModelTest::undoRedoUndoSameBytes() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {20, 20}, 6));
    const SharedBytes first = model.mask()->gray();
    QVERIFY(paintStroke(model, {40, 30}, 8));
    const SharedBytes second = model.mask()->gray();
    const SharedBytes picture = model.current()->data;

    model.undo();
    QVERIFY(model.mask()->gray() == first);
    model.redo();
    QVERIFY(model.mask()->gray() == second);
    model.undo();
    QVERIFY(model.mask()->gray() == first);
    QVERIFY(model.current()->data == picture);
}

// Recording a step copies nothing; the live mask detaches only when the next stroke writes.
void EditorModelTest::snapshotsShareStorage() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(model.current()->data.sharesStorageWith(model.original()->data));
    QCOMPARE(model.currentQImage().cacheKey(), model.originalQImage().cacheKey());

    QVERIFY(model.beginStroke());
    const SkivoModel::Snapshot& snap = model.undoStack().back();
    QVERIFY(snap.image.data.sharesStorageWith(model.current()->data));
    QVERIFY(snap.mask.sharesStorageWith(model.mask()->gray()));

    model.mask()->stamp(20, 20, 6, 0.35);
    const SkivoModel::Snapshot& kept = model.undoStack().back();
    QVERIFY(!kept.mask.sharesStorageWith(model.mask()->gray()));
    QVERIFY(kept.mask == SharedBytes(64 * 48, 0));

    QVERIFY(paintStroke(model, {40, 30}, 6));
    QVERIFY(model.undoStack()[1].image.data.sharesStorageWith(model.undoStack()[0].image.data));
    QVERIFY(model.undoStack()[1].image.data.sharesStorageWith(model.original()->data));
}

void EditorModelTest::loadResetsDocument() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {10, 10}, 4));
    QVERIFY(paintStroke(model, {30, 30}, 4));
    model.undo();
    model.brush().setSize(20);
    model.brush().setFeather(0.5);
    model.setCompare(true);
    model.setMessage(QString("earlier"));
    RedrawCount redraws(model.document());

    QVERIFY(loadImage(model, makePhoto(40, 30)));
    QCOMPARE(model.current()->width, 40);
    QCOMPARE(model.mask()->width(), 40);
    QCOMPARE(model.mask()->height(), 30);
    QVERIFY(!model.mask()->hasPaint());
    QVERIFY(model.undoStack().empty() && model.redoStack().empty());
    QVERIFY(!model.canUndo() && !model.canRedo() && !model.maskHasPaint());
    QVERIFY(!model.compare() && !model.edited());
    QCOMPARE(model.passes(), 0);
    QVERIFY(!model.message());
    QCOMPARE(model.brush().size(), 20.0);
    QCOMPARE(model.brush().feather(), 0.5);
    QVERIFY(model.hasImage());
    QCOMPARE(redraws.count(), 1);
    QVERIFY(model.current()->data.sharesStorageWith(model.original()->data));
    QCOMPARE(model.currentQImage().cacheKey(), model.originalQImage().cacheKey());
    QVERIFY(sameRgb(*model.current(), model.currentQImage()));
}

void EditorModelTest::failedLoadKeepsDocument_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not an image") << QByteArray("plain text, no picture here")
                                  << QString(kCouldntReadImage);
    QByteArray truncated = encode(makePhoto(64, 48), "png").left(20);
    QTest::newRow("damaged png") << truncated << QString(kCouldntReadImage);
}

void EditorModelTest::failedLoadKeepsDocument() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.png");
    QVERIFY(writeFile(path, contents));

    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {10, 10}, 4));
    QVERIFY(paintStroke(model, {30, 30}, 4));
    model.undo();
    RedrawCount redraws(model.document());
    DocumentRecord before = DocumentRecord::of(model);

    QVERIFY(!openAndWait(model, path));
    QCOMPARE(model.message(), std::optional<QString>(expected));
    before.message = expected;
    verifyUnchanged(before, DocumentRecord::of(model));
    QCOMPARE(redraws.count(), 0);
}

void EditorModelTest::openFileLoads() {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    QVERIFY(writeFile(path, encode(makePhoto(80, 60), "jpg")));

    SkivoModel model;
    QVERIFY(openAndWait(model, path));
    QCOMPARE(model.current()->width, 80);
    QCOMPARE(model.current()->height, 60);
    QVERIFY(!openAndWait(model, dir.filePath("missing.png")));
    QCOMPARE(model.messageText(), missingFileMessage(dir.filePath("missing.png")));
    QCOMPARE(model.current()->width, 80);
}

// The title's name: a file's name, "Untitled" for image data; a failed open keeps the name.
void EditorModelTest::documentNameFollowsTheSource() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Beach day.jpg");
    QVERIFY(writeFile(path, encode(makePhoto(40, 30), "jpg")));
    SkivoModel model;
    QCOMPARE(model.documentName(), QString());
    QSignalSpy named(&model.document(), &Document::changed);
    QVERIFY(openAndWait(model, path));
    QCOMPARE(model.documentName(), QString("Beach day.jpg"));
    QCOMPARE(named.count(), 1);
    QVERIFY(!openAndWait(model, dir.filePath("missing.png")));
    QCOMPARE(model.documentName(), QString("Beach day.jpg"));
    QVERIFY(loadImage(model, makePhoto(20, 10)));
    QCOMPARE(model.documentName(), QString("Untitled"));
    QVERIFY(loadAndWait(model, *ImageSource::fromFile(path)));
    QCOMPARE(model.documentName(), QString("Beach day.jpg"));
    QVERIFY(!model.modified());
}

// The document keeps the bytes it was opened from: a file changed or deleted since leaves
// them as they were, a failed open keeps the previous ones, image data is kept as given.
void EditorModelTest::sourceKeptAsOpened() {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    const QByteArray jpeg = encode(makePhoto(40, 30), "jpg");
    QVERIFY(writeFile(path, jpeg));
    SkivoModel model;
    QVERIFY(!model.source());
    QVERIFY(openAndWait(model, path));
    QVERIFY(writeFile(path, encode(makePhoto(20, 10), "png")));
    QCOMPARE(model.source()->bytes(), jpeg);
    QCOMPARE(model.source()->path(), path);
    QVERIFY(QFile::remove(path));
    QVERIFY(!openAndWait(model, dir.filePath("missing.png")));
    QCOMPARE(model.source()->bytes(), jpeg);

    const QByteArray png = encode(makePhoto(20, 10), "png");
    QVERIFY(loadAndWait(model, *ImageSource::fromBytes(png)));
    QCOMPARE(model.source()->bytes(), png);
    QVERIFY(!model.source()->isFile());
}

void EditorModelTest::savePngWritesPicture() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(70, 50)));
    model.setMessage(QString("earlier"));
    QTemporaryDir dir;
    const QString path = dir.filePath("Skivo.png");
    QVERIFY(saveAndWait(model, path));
    QCOMPARE(model.messageText(), QString("earlier")); // success leaves the message
    const QImage saved(path, "png");
    QVERIFY(!saved.isNull());
    QVERIFY(!saved.hasAlphaChannel());
    QVERIFY(sameRgb(*model.current(), saved));
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Skivo.png"});
}

void EditorModelTest::savePngIntoMissingFolder() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(20, 10)));
    QTemporaryDir dir;
    const QString path = dir.filePath("no/such/folder/Skivo.png");
    saveAndWait(model, path);
    QCOMPARE(model.messageText(), QString("Couldn't create the PNG file."));
    QVERIFY(!QFile::exists(path));
}

// Writing fails halfway (the file-size limit stands in for a full disk): the message says
// so and the file that was there keeps its bytes.
void EditorModelTest::failedSaveKeepsExistingFile() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(300, 200)));
    QTemporaryDir dir;
    const QString path = dir.filePath("Skivo.png");
    const QByteArray earlier("an earlier file that must survive");
    QVERIFY(writeFile(path, earlier));

    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    saveAndWait(model, path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(model.messageText(), QString("Saving failed."));
    QCOMPARE(readFile(path), earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Skivo.png"});
}

void EditorModelTest::copyImagePutsPictureOnClipboard() {
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(33, 21)));
    model.setMessage(QString("earlier"));
    QVERIFY(copyAndWait(model));
    QCOMPARE(model.messageText(), QString("earlier"));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QVERIFY(mime->hasImage());
    QVERIFY(sameRgb(*model.current(), qvariant_cast<QImage>(mime->imageData())));
    QVERIFY(mime->hasFormat("image/png"));
    QVERIFY(sameRgb(*model.current(), QImage::fromData(mime->data("image/png"), "png")));
}

// Opening, saving, copying and exporting run on a pool thread (held here, so the work stays
// pending): the call returns at once with the card's text published, the document is untouched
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
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(64, 48)));
    QVERIFY(paintStroke(model, {20, 20}, 6));
    const DocumentRecord before = DocumentRecord::of(model);
    QSignalSpy busyText(&model, &SkivoModel::busyTextChanged);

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
    QVERIFY(model.isBusy());
    QCOMPARE(model.busyText(), card);
    QVERIFY(!busyText.isEmpty());
    QVERIFY(!model.canCancel());
    QCOMPARE(model.current()->width, int64_t(64));

    // Refused until the outcome: strokes, clearing, undo, erase and another load.
    QVERIFY(!model.beginStroke());
    model.clearMask();
    model.undo();
    model.erase();
    model.load(*ImageSource::fromBytes(encode(makePhoto(30, 20), "png")));
    QCoreApplication::processEvents();
    QCOMPARE(model.undoStack().size(), before.undoCount);
    QVERIFY(model.mask()->gray() == before.gray);
    QCOMPARE(model.current()->width, int64_t(64));

    QSignalSpy open(&model, &SkivoModel::openFinished);
    QSignalSpy save(&model, &SkivoModel::saveFinished);
    QSignalSpy copy(&model, &SkivoModel::copyFinished);
    QSignalSpy exported(&model, &SkivoModel::exportFinished);
    pool.release();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isBusy(), 60000);
    QCOMPARE(model.busyText(), QString());
    QCOMPARE(open.count() + save.count() + copy.count() + exported.count(), 1);
    // The load refused while busy never ran: an opened photo is the first one's size.
    QCOMPARE(model.current()->width, int64_t(work == "open" || work == "load" ? 80 : 64));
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
    SkivoModel model;
    QVERIFY(loadImage(model, makePhoto(40, 30)));
    QTemporaryDir dir;
    const QString path = dir.filePath(target);
    const bool ok = work == "save" ? saveAndWait(model, path) : copyAndWait(model);
    QCOMPARE(ok, message.isEmpty());
    QCOMPARE(model.notice(), notice);
    QCOMPARE(model.messageText(), message);
    if (reason.isEmpty()) {
        QCOMPARE(model.messageDetail(), QString());
    } else {
        QVERIFY2(model.messageDetail().startsWith(path + ": "), qPrintable(model.messageDetail()));
        QVERIFY2(model.messageDetail().contains(reason), qPrintable(model.messageDetail()));
    }
    // A later message of another kind drops the detail with the sentence it belonged to.
    model.setMessage(QString("later"));
    QCOMPARE(model.messageDetail(), QString());
}

// The canvas is told of another picture or mask after a load and after undo / redo /
// clearing, never for a stroke start, a recorded step, a refused or failed operation or a
// save.
void EditorModelTest::redrawCallPoints() {
    SkivoModel model;
    RedrawCount redraws(model.document());
    QVERIFY(loadImage(model, makePhoto(40, 30)));
    QCOMPARE(redraws.count(), 1);
    QVERIFY(model.beginStroke());
    model.mask()->stamp(10, 10, 4, 0.35);
    model.document().recordStep();
    QTemporaryDir dir;
    saveAndWait(model, dir.filePath("a.png"));
    openAndWait(model, dir.filePath("missing.png"));
    model.revertToOriginal(); // not edited: refused
    QCOMPARE(redraws.count(), 1);
    model.undo();
    QCOMPARE(redraws.count(), 2);
    model.redo();
    QCOMPARE(redraws.count(), 3);
    model.clearMask();
    QCOMPARE(redraws.count(), 4);
}


SKIVO_TEST_MAIN(QGuiApplication, EditorModelTest)
#include "editor_model_test.moc"
