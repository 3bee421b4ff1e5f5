// Exporting from the editor: the photo at its full size with exactly the erase passes in
// effect after undo, redo and revert, read from the bytes as opened (the file may have
// changed or gone since), off the GUI thread, and counted as saved.
#include "editor_test_support.h"
#include "inpaint/full_size_render.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

using namespace skivo;
using namespace skivo::test;

namespace {

// Wider than the working picture's longest side: the export has more pixels than the edit.
constexpr int kPhotoWidth = 3300;
constexpr int kPhotoHeight = 160;

// The RGB pixels of a PNG file (empty when it can't be read).
QImage pixelsOf(const QString& path) {
    return QImage(path, "png").convertToFormat(QImage::Format_RGB888);
}

// Same size and RGB bytes (the files' colour profiles aside).
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3) != 0)
            return false;
    return true;
}

// The photo rendered at full size with exactly these passes, as a PNG read back.
QImage renderWith(const QByteArray& photo, const Editor& model, const ErasePasses& passes,
                  const QString& path) {
    const FullSizeJob job{*ImageSource::fromBytes(photo), model.document().current()->width,
                          model.document().current()->height, passes, std::nullopt};
    if (!exportFullSize(job, path, {}))
        return {};
    return pixelsOf(path);
}

} // namespace

class ExportWorkflowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString writePhoto(const QString& name) {
        const QString path = dir_.filePath(name);
        makePhoto(kPhotoWidth, kPhotoHeight).save(path, "PNG");
        return path;
    }

  private slots:
    // Two erases, then the history; the export has the passes that made the picture shown.
    void exportHasThePassesInEffect_data() {
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<int>("passes");
        QTest::newRow("two erases") << QStringList{} << 2;
        QTest::newRow("undo") << QStringList{"undo"} << 1;
        QTest::newRow("undo of the erase and its stroke") << QStringList{"undo", "undo"} << 1;
        QTest::newRow("undo of both erases") << QStringList{"undo", "undo", "undo"} << 0;
        QTest::newRow("undo, redo") << QStringList{"undo", "redo"} << 2;
        QTest::newRow("revert") << QStringList{"revert"} << 0;
        QTest::newRow("revert, undo") << QStringList{"revert", "undo"} << 2;
    }

    void exportHasThePassesInEffect() {
        QFETCH(QStringList, operations);
        QFETCH(int, passes);
        REQUIRE_NETWORK(model, kConstantNetwork);
        const QString photo = writePhoto("wide.png");
        QVERIFY(openAndWait(*model, photo));
        QVERIFY(model->document().current()->width < kPhotoWidth);
        QVERIFY(paintStroke(*model, {400, 60}, 20));
        QVERIFY(eraseAndWait(*model));
        QVERIFY(paintStroke(*model, {2500, 80}, 24));
        QVERIFY(eraseAndWait(*model));
        const ErasePasses made = model->document().erasePasses();
        QCOMPARE(made.size(), size_t(2));
        for (const QString& op : operations)
            op == "undo" ? model->undo() : op == "redo" ? model->redo() : model->revertToOriginal();

        const QString out = dir_.filePath("out.png");
        QVERIFY(exportAndWait(*model, out));
        const QImage exported = pixelsOf(out);
        QCOMPARE(exported.size(), QSize(kPhotoWidth, kPhotoHeight));
        const ErasePasses inEffect(made.begin(), made.begin() + passes);
        const QByteArray opened = readFile(photo);
        QVERIFY(samePixels(exported, renderWith(opened, *model, inEffect, dir_.filePath("a.png"))));
        if (passes < 2)
            QVERIFY(
                !samePixels(exported, renderWith(opened, *model, made, dir_.filePath("b.png"))));
        if (passes == 0)
            QVERIFY(samePixels(exported, pixelsOf(photo)));
    }

    // The export reads the bytes the photo was opened from, whatever became of its file.
    void sourceFileChangedOrDeleted_data() {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("changed") << false;
        QTest::newRow("deleted") << true;
    }

    void sourceFileChangedOrDeleted() {
        QFETCH(bool, deleted);
        REQUIRE_NETWORK(model, kConstantNetwork);
        const QString photo = writePhoto("changing.png");
        const QByteArray opened = readFile(photo);
        QVERIFY(openAndWait(*model, photo));
        QVERIFY(paintStroke(*model, {1500, 70}, 30));
        QVERIFY(eraseAndWait(*model));
        if (deleted)
            QVERIFY(QFile::remove(photo));
        else
            QVERIFY(makeFilled(kPhotoWidth, kPhotoHeight, Qt::black).save(photo, "PNG"));

        const QString out = dir_.filePath("kept.png");
        QVERIFY(exportAndWait(*model, out));
        QVERIFY(
            samePixels(pixelsOf(out), renderWith(opened, *model, model->document().erasePasses(),
                                                 dir_.filePath("ref.png"))));
    }

    // A photo within the working size exports as the picture edited, and the export counts
    // as saved: the modified mark goes, and a later erase brings it back.
    void exportCountsAsSaved() {
        REQUIRE_NETWORK(model, kConstantNetwork);
        QVERIFY(loadImage(*model, makePhoto(64, 48)));
        QVERIFY(paintStroke(*model, {20, 20}, 8));
        QVERIFY(eraseAndWait(*model));
        QVERIFY(model->document().isModified());
        const QString out = dir_.filePath("small.png");
        QVERIFY(exportAndWait(*model, out));
        QVERIFY(!model->document().isModified());
        QCOMPARE(model->activity().notice(), QString("Exported small.png"));
        QVERIFY(!model->activity().message());
        QVERIFY(samePixels(pixelsOf(out), model->document().current()->drawable().convertToFormat(
                                              QImage::Format_RGB888)));
        QVERIFY(paintStroke(*model, {40, 30}, 8));
        QVERIFY(eraseAndWait(*model));
        QVERIFY(model->document().isModified());
    }

    // A failure names the file and why, and leaves the document and the mark as they were.
    void failedExportSaysWhy() {
        Editor model;
        QVERIFY(loadImage(model, makePhoto(40, 30)));
        const QString out = dir_.filePath("no/such/folder/out.png");
        QVERIFY(!exportAndWait(model, out));
        QVERIFY2(model.activity().messageText().contains(out),
                 qPrintable(model.activity().messageText()));
        QCOMPARE(model.activity().notice(), QString());
        QVERIFY(!model.activity().isBusy());
    }
};

SKIVO_TEST_MAIN(QGuiApplication, ExportWorkflowTest)
#include "export_workflow_test.moc"
