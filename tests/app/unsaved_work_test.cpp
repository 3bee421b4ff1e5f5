// The unsaved-work question before the picture is closed or replaced: when it is asked, its
// sentence, and what each of its answers leaves (the window's close, Open and a drop go
// through the same guard); when a save counts as saved (only at the photo's full size), and
// the question about paint not yet erased. The questions are answered by clicking their
// buttons.
#include "app_test_support.h"
#include "app/canvas_area.h"
#include "app/commands.h"
#include "app/drop_intake.h"
#include "app/main_window.h"
#include "app/unsaved_work_guard.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace skivo;
using namespace skivo::test;

namespace {

using Next = UnsavedWorkGuard::Next;

// Chooses `path` in the next save or export dialog, or cancels it when `path` is empty; then
// answers the message that follows with `thenAnswer`, when given.
void answerSaveDialog(const QString& path, const QString& thenAnswer = {}) {
    whenDialogShown([path, thenAnswer](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files)
            return false; // the question may still be closing
        if (path.isEmpty()) {
            files->reject();
            return true;
        }
        // The dialog reads its folder in the background and may still change its choice.
        // Typed as a person would: the whole path into the name field.
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        if (!name)
            return false;
        name->setText(path);
        if (!thenAnswer.isEmpty())
            answerNextDialog(thenAnswer);
        QMetaObject::invokeMethod(files, "accept");
        return true;
    });
}

} // namespace

class UnsavedWorkTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QString question_; // the last question's sentence

    // A window whose picture has one erase pass not yet saved.
    std::unique_ptr<Window> erasedWindow() {
        auto w = std::make_unique<Window>();
        if (!waitUntilReady(w->model.lama()) || !openAndWait(w->model, writePhoto("beach.png")) ||
            !paintStroke(w->model, {20, 20}, 8))
            return nullptr;
        QSignalSpy finished(&w->model.eraser(), &EraseOperation::finished);
        w->model.erase();
        if (!finished.wait(60000) || w->model.document().passCount() != 1)
            return nullptr;
        return w;
    }

    QString writePhoto(const QString& name) {
        const QString path = folder_.filePath(name);
        makePhoto(64, 48).save(path, "PNG");
        return path;
    }

    void answer(const QString& button, const QString& screenshot = {}) {
        question_.clear();
        answerNextDialog(button, [this, screenshot](QWidget* dialog) {
            if (auto* label = dialog->findChild<QLabel*>("qt_msgbox_label"))
                question_ = label->text();
            if (!screenshot.isEmpty())
                saveScreenshot(dialog, screenshot);
        });
    }

  private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        const QString error = installNetwork("lama_constant.onnx");
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void sentence_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Next>("next");
        QTest::addColumn<QString>("question");
        QTest::newRow("closing") << "beach.jpg" << Next::closing
                                 << "Save changes to beach.jpg before closing?";
        QTest::newRow("opening") << "beach.jpg" << Next::opening
                                 << "Save changes to beach.jpg before opening another photo?";
        QTest::newRow("image data")
            << "Untitled" << Next::closing << "Save changes to Untitled before closing?";
    }
    void sentence() {
        QFETCH(QString, name);
        QFETCH(Next, next);
        QFETCH(QString, question);
        QCOMPARE(UnsavedWorkGuard::question(name, next), question);
    }

    // Nothing to lose: no photo, a photo as opened, an erase undone and its paint cleared, an
    // erase saved at full size. The guard goes on without a question.
    void noQuestionWithoutWorkToLose() {
        auto w = erasedWindow();
        QVERIFY(w);
        w->window.show();
        UnsavedWorkGuard* guard = w->window.unsavedWorkGuard();
        int proceeded = 0;
        auto count = [&] { ++proceeded; };

        w->model.undo(); // back to the photo as opened, the stroke still on the mask
        QVERIFY(w->model.document().maskHasPaint());
        QVERIFY(!w->model.document().isModified());
        // Paint not erased is work too: Cancel keeps it, Discard Paint goes on.
        answer("Cancel", "offscreen-unerased-paint-question.png");
        guard->proceedWhenSafe(Next::closing, count);
        QCOMPARE(question_, UnsavedWorkGuard::paintQuestion("beach.png", Next::closing));
        QCOMPARE(question_, QString("The painted area of beach.png isn't erased yet. Discard the "
                                    "paint before closing?"));
        QCOMPARE(proceeded, 0);
        answer("Discard Paint");
        guard->proceedWhenSafe(Next::opening, count);
        QCOMPARE(question_, QString("The painted area of beach.png isn't erased yet. Discard the "
                                    "paint before opening another photo?"));
        QCOMPARE(proceeded, 1);
        w->model.undo(); // before the stroke
        QVERIFY(!UnsavedWorkGuard::hasWorkToLose(w->model.document()));
        guard->proceedWhenSafe(Next::closing, count);
        QCOMPARE(proceeded, 2);

        w->model.redo();
        w->model.redo();
        QVERIFY(w->model.document().isModified());
        QVERIFY(saveAndWait(w->model, folder_.filePath("saved.png")));
        QVERIFY(!w->model.document().isModified());
        guard->proceedWhenSafe(Next::opening, count);
        QCOMPARE(proceeded, 3);
        w->model.undo(); // differs from the picture saved
        QVERIFY(w->model.document().isModified());

        Window empty;
        QVERIFY(!empty.model.document().isModified());
        empty.window.unsavedWorkGuard()->proceedWhenSafe(Next::closing, count);
        QCOMPARE(proceeded, 4);
    }

    // The work counts as saved only when its full-size result was written: Export always,
    // Save as PNG only when the working picture is the photo's full size. Until then the
    // title keeps its mark and closing asks.
    void savedOnlyAtFullSize_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QString>("writes"); // "png", "export" or both, in order
        QTest::addColumn<bool>("saved");
        const QSize large(3400, 200), small(64, 48);
        QTest::newRow("larger, Save PNG") << large << "png" << false;
        QTest::newRow("larger, Export") << large << "export" << true;
        QTest::newRow("larger, Save PNG then Export") << large << "png,export" << true;
        QTest::newRow("larger, Export then Save PNG") << large << "export,png" << true;
        QTest::newRow("full size, Save PNG") << small << "png" << true;
        QTest::newRow("full size, Export") << small << "export" << true;
        QTest::newRow("full size, both") << small << "png,export" << true;
    }
    void savedOnlyAtFullSize() {
        QFETCH(QSize, photo);
        QFETCH(QString, writes);
        QFETCH(bool, saved);
        const QString path = folder_.filePath(QString("size-%1.png").arg(photo.width()));
        QVERIFY(makePhoto(photo.width(), photo.height()).save(path, "PNG"));
        auto w = std::make_unique<Window>();
        QVERIFY(waitUntilReady(w->model.lama()) && openAndWait(w->model, path));
        const bool reduced = w->model.document().current()->width < int64_t(photo.width());
        QCOMPARE(w->model.document().isReduced(), reduced);
        QCOMPARE(reduced, photo.width() > 3072);
        QVERIFY(paintStroke(w->model, {20, 20}, 8));
        QSignalSpy finished(&w->model.eraser(), &EraseOperation::finished);
        w->model.erase();
        QVERIFY(finished.wait(60000));
        w->window.show();
        QVERIFY(w->window.isWindowModified());

        for (const QString& write : writes.split(',')) {
            const QString out = folder_.filePath(QString("out-%1.png").arg(write));
            if (write == "png") {
                QVERIFY(saveAndWait(w->model, out));
                const QString notice = w->model.activity().notice();
                if (reduced)
                    QVERIFY2(notice.contains("reduced copy") &&
                                 notice.contains("isn't saved at full size"),
                             qPrintable(notice));
                else
                    QCOMPARE(notice, QString("Saved out-png.png"));
            } else {
                QSignalSpy exported(&w->model.io(), &DocumentIO::exportFinished);
                w->model.exportPhoto(out, ExportOptions{ImageFormat::png});
                QVERIFY(exported.wait(60000));
                QCOMPARE(exported.first().first().toBool(), true);
                QCOMPARE(QImage(out).size(), photo);
            }
        }
        QCOMPARE(!w->model.document().isModified(), saved);
        QCOMPARE(!w->window.isWindowModified(), saved);
        QCOMPARE(w->window.windowTitle(), QString("%1[*] - Skivo").arg(QFileInfo(path).fileName()));
        if (saved) {
            QVERIFY(w->window.close());
            return;
        }
        if (QTest::currentDataTag() == QByteArray("larger, Save PNG"))
            saveScreenshot(&w->window, "offscreen-reduced-copy-saved.png");
        answer("Cancel");
        QVERIFY(!w->window.close());
        QCOMPARE(question_, UnsavedWorkGuard::question(QFileInfo(path).fileName(), Next::closing));
        QVERIFY(w->window.isVisible());
    }

    void answers_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("saveAs"); // the save dialog's choice; empty: cancelled
        QTest::addColumn<bool>("proceeds");
        QTest::newRow("cancel") << "Cancel"
                                << "" << false;
        QTest::newRow("don't save") << "Don't Save"
                                    << "" << true;
        QTest::newRow("save") << "Save…"
                              << "kept.png" << true;
        QTest::newRow("save, dialog cancelled") << "Save…"
                                                << "" << false;
        // Nobody, root included, creates files in /proc: the export offers another folder,
        // which is declined.
        QTest::newRow("save fails") << "Save…"
                                    << "/proc/kept.png" << false;
    }
    void answers() {
        QFETCH(QString, button);
        QFETCH(QString, saveAs);
        QFETCH(bool, proceeds);
        auto w = erasedWindow();
        QVERIFY(w);
        const SharedBytes erased = w->model.document().current()->data;
        w->window.show();
        bool proceeded = false;
        answer(button, QTest::currentDataTag() == QByteArray("cancel")
                           ? "offscreen-unsaved-question.png"
                           : QString());
        if (button == "Save…")
            answerSaveDialog(saveAs.isEmpty() ? QString()
                                              : QDir(folder_.path()).absoluteFilePath(saveAs),
                             saveAs.startsWith("/proc") ? "Cancel" : "");
        QSignalSpy saved(&w->model.io(), &DocumentIO::exportFinished);
        w->window.unsavedWorkGuard()->proceedWhenSafe(Next::opening, [&] { proceeded = true; });
        QCOMPARE(question_, QString("Save changes to beach.png before opening another photo?"));
        // A folder that refuses the file is found before the export starts.
        if (button == "Save…" && !saveAs.isEmpty() && !saveAs.startsWith("/proc"))
            QVERIFY(saved.count() == 1 || saved.wait(60000));
        QCOMPARE(proceeded, proceeds);
        if (!saveAs.isEmpty())
            QCOMPARE(w->model.activity().notice(),
                     proceeds ? "Exported " + QFileInfo(saveAs).fileName() : "");
        if (proceeds && !saveAs.isEmpty())
            QCOMPARE(QImage(folder_.filePath(saveAs)).size(), QSize(64, 48));
        // Nothing is lost on the way: the picture and its history stay until `proceed`.
        QVERIFY(w->model.document().current()->data == erased);
        QCOMPARE(w->model.document().passCount(), qint64(1));
        QVERIFY(w->model.document().canUndo());
        QCOMPARE(w->model.document().isModified(), button != "Save…" || !proceeds);
    }

    // A dropped or pasted thing that is no image is refused at once, before any question
    // about the unsaved erase: the message says why, and the picture stays.
    void notAnImageIsRefusedBeforeTheQuestion_data() {
        QTest::addColumn<bool>("asFile");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("message");
        QTest::newRow("dropped file") << true << false << "Couldn't read that file as an image.";
        QTest::newRow("dropped bytes") << false << false << "Couldn't read that image.";
        QTest::newRow("pasted bytes") << false << true << "Couldn't read that image.";
    }
    void notAnImageIsRefusedBeforeTheQuestion() {
        QFETCH(bool, asFile);
        QFETCH(bool, paste);
        QFETCH(QString, message);
        auto w = erasedWindow();
        QVERIFY(w);
        w->window.show();
        auto* mime = new QMimeData;
        if (asFile) {
            const QString path = folder_.filePath("notes.png");
            QFile notes(path);
            QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("notes, not pixels") > 0);
            notes.close();
            mime->setUrls({QUrl::fromLocalFile(path)});
        } else {
            mime->setData("image/png", "notes, not pixels");
        }
        if (paste) {
            QGuiApplication::clipboard()->setMimeData(mime);
            w->window.commands()->action(Command::paste)->trigger();
        } else {
            QVERIFY(handleDrop(mime, &w->model, w->window.unsavedWorkGuard()));
            delete mime;
        }
        // Said before the drop or paste returned: no question was queued before it.
        QCOMPARE(w->model.activity().messageText(), message);
        QCoreApplication::processEvents(); // a question now would never be answered
        QCOMPARE(w->model.document().name(), QString("beach.png"));
        QCOMPARE(w->model.document().passCount(), qint64(1));
        QVERIFY(w->model.document().isModified());
    }

    // The window's close, Open and a drop ask first; Cancel keeps the window and the picture.
    // Quit over paint alone asks too.
    void everyPathAsks() {
        auto w = erasedWindow();
        QVERIFY(w);
        w->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w->window));

        answer("Cancel");
        QVERIFY(!w->window.close());
        QCOMPARE(question_, QString("Save changes to beach.png before closing?"));
        QVERIFY(w->window.isVisible());

        answer("Cancel");
        w->window.commands()->action(Command::quit)->trigger();
        QCOMPARE(question_, QString("Save changes to beach.png before closing?"));
        QVERIFY(w->window.isVisible());

        answer("Cancel");
        w->window.commands()->action(Command::open)->trigger();
        QCOMPARE(question_, QString("Save changes to beach.png before opening another photo?"));

        answer("Cancel");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(writePhoto("other.png"))});
        QVERIFY(handleDrop(&mime, &w->model, w->window.unsavedWorkGuard()));
        QTRY_COMPARE(question_, QString("Save changes to beach.png before opening another photo?"));
        QCOMPARE(w->model.document().name(), QString("beach.png"));
        QCOMPARE(w->model.document().passCount(), qint64(1));

        // Don't Save lets the drop open its photo and the window close.
        answer("Don't Save");
        QVERIFY(handleDrop(&mime, &w->model, w->window.unsavedWorkGuard()));
        QTRY_COMPARE(w->model.document().name(), QString("other.png"));
        QCOMPARE(w->model.document().passCount(), qint64(0));

        // Quit over paint not yet erased asks about the paint.
        QVERIFY(paintStroke(w->model, {20, 20}, 8));
        answer("Cancel");
        w->window.commands()->action(Command::quit)->trigger();
        QCOMPARE(question_, UnsavedWorkGuard::paintQuestion("other.png", Next::closing));
        QVERIFY(w->window.isVisible());

        QSignalSpy finished(&w->model.eraser(), &EraseOperation::finished);
        w->model.erase();
        QVERIFY(finished.wait(60000));
        answer("Don't Save");
        w->window.close();
        QTRY_VERIFY(!w->window.isVisible());
    }
};

SKIVO_TEST_MAIN(QApplication, UnsavedWorkTest)
#include "unsaved_work_test.moc"
