// The window's orientation: the title with its modified mark, the zoom readout, Actual Size,
// the compare shortcuts, Full Screen, and the size hint of a photo larger than the picture
// edited (in the bottom bar and in Save as PNG's dialog).
#include "app/bottom_bar.h"
#include "app/canvas_area.h"
#include "app/commands.h"
#include "app/file_panels.h"
#include "app/main_window.h"
#include "app/photo_size_text.h"
#include "app_test_support.h"
#include "canvas/canvas_widget.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <memory>

using namespace skivo;
using namespace skivo::test;

namespace {

// The title as the window system shows it, the mark resolved.
QString shownTitle(MainWindow& window) {
    window.winId(); // creates the native window
    return window.windowHandle()->title();
}

// Shows the window, active, with a small photo erased once.
bool showErased(Window& w) {
    if (!waitUntilReady(w.model.lama()))
        return false;
    w.window.show();
    if (!QTest::qWaitForWindowActive(&w.window) || !loadImage(w.model, makePhoto(120, 90)) ||
        !paintStroke(w.model, {60, 45}, 20))
        return false;
    QSignalSpy finished(&w.model.eraser(), &EraseOperation::finished);
    w.model.erase();
    return finished.wait(60000) && w.model.document().passCount() == 1;
}

} // namespace

class WindowViewTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        const QString error = installNetwork("lama_identity.onnx");
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void title_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "Beach.png"
                               << "Beach.png[*] - Skivo";
        QTest::newRow("no photo") << ""
                                  << "Skivo";
        // The mark's own spelling in a file name stays text.
        QTest::newRow("bracket star") << "a[*].png"
                                      << "a[*][*].png[*] - Skivo";
    }

    void title() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(MainWindow::titleFor(name), title);
    }

    // "Skivo" alone, then the photo's name; the mark after an erase until it is saved.
    void titleFollowsTheDocument() {
        Window w;
        QVERIFY(waitUntilReady(w.model.lama()));
        QCOMPARE(shownTitle(w.window), QString("Skivo"));
        QVERIFY(!w.window.isWindowModified());

        QTemporaryDir dir;
        const QString path = dir.filePath("Beach [*] day.png");
        QVERIFY(writeFile(path, encode(makePhoto(120, 90), "png")));
        QVERIFY(openAndWait(w.model, path));
        QCOMPARE(shownTitle(w.window), QString("Beach [*] day.png - Skivo"));
        QVERIFY(paintStroke(w.model, {60, 45}, 20));
        QVERIFY(!w.window.isWindowModified()); // paint alone is not unsaved work

        QSignalSpy finished(&w.model.eraser(), &EraseOperation::finished);
        w.model.erase();
        QVERIFY(finished.wait(60000));
        QVERIFY(w.window.isWindowModified());
        QCOMPARE(shownTitle(w.window), QString("Beach [*] day.png* - Skivo"));

        QVERIFY(saveAndWait(w.model, dir.filePath("out.png")));
        QVERIFY(!w.window.isWindowModified());
        QCOMPARE(shownTitle(w.window), QString("Beach [*] day.png - Skivo"));
        QVERIFY(loadImage(w.model, makePhoto(30, 20)));
        QCOMPARE(shownTitle(w.window), QString("Untitled - Skivo"));
    }
    void zoomText_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("text");
        QTest::newRow("one to one") << 1.0 << "100%";
        QTest::newRow("rounded") << 0.4567 << "46%";
        QTest::newRow("small keeps a decimal") << 0.0412 << "4.1%";
        QTest::newRow("magnified") << 40.0 << "4000%";
    }
    void zoomText() {
        QFETCH(double, scale);
        QFETCH(QString, text);
        QCOMPARE(BottomBar::zoomText(scale), text);
    }

    // The readout follows every zoom; Actual Size shows one working pixel per point.
    void zoomReadoutAndActualSize() {
        Window w;
        w.window.show();
        QLabel* readout = w.window.bottomBar()->viewReadout();
        QCOMPARE(readout->text(), QString());
        QVERIFY(loadImage(w.model, makePhoto(1200, 900)));
        CanvasWidget* canvas = w.window.canvasArea()->canvas();
        const double fit = canvas->geometry()->scale;
        QCOMPARE(readout->text(), BottomBar::zoomText(fit) + "   1200 × 900");
        w.window.commands()->action(Command::actualSize)->trigger();
        QCOMPARE(canvas->geometry()->scale, 1.0);
        QCOMPARE(readout->text(), QString("100%   1200 × 900"));
        QTest::keyClick(&w.window, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(readout->text(), BottomBar::zoomText(fit) + "   1200 × 900");
        QTest::keyClick(&w.window, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(canvas->geometry()->scale, 1.0);
        QCoreApplication::sendPostedEvents(); // the bar lays out its new text before the shot
        saveScreenshot(&w.window, "offscreen-actual-size.png");
    }

    // Actual Size shows one pixel of the photo as taken per point, also when the picture
    // edited is smaller: that picture then shows enlarged, and the readout says so; the
    // percentages read against the photo.
    void actualSizeIsThePhotosPixels() {
        QTemporaryDir folder;
        const QString path = folder.filePath("large.png");
        QVERIFY(makePhoto(3400, 1600).save(path, "PNG"));
        Window w;
        QVERIFY(openAndWait(w.model, path));
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const double working = w.model.document().current()->width;
        QVERIFY(working < 3400);
        CanvasWidget* canvas = w.window.canvasArea()->canvas();
        QLabel* readout = w.window.bottomBar()->viewReadout();
        const double fit = canvas->geometry()->scale;
        QVERIFY(readout->text().startsWith(BottomBar::zoomText(fit * working / 3400) + "   "));
        QVERIFY(!readout->text().contains("enlarged"));

        w.window.commands()->action(Command::actualSize)->trigger();
        QVERIFY(qAbs(canvas->geometry()->scale - 3400 / working) < 1e-9);
        QVERIFY2(readout->text().startsWith("100%   3400 × 1600"), qPrintable(readout->text()));
        QVERIFY2(readout->text().contains(
                     "\nEdited picture shown enlarged – Export keeps the full size"),
                 qPrintable(readout->text()));
        QCoreApplication::sendPostedEvents(); // the bar lays out its new text before the shot
        saveScreenshot(&w.window, "offscreen-actual-size-enlarged.png");
    }

    // The plain keys of image viewers: + and - zoom, 1 is Actual Size, f fits.
    void plainViewerKeys() {
        Window w;
        w.window.show();
        QVERIFY(loadImage(w.model, makePhoto(1200, 900)));
        CanvasWidget* canvas = w.window.canvasArea()->canvas();
        const double fit = canvas->geometry()->scale;
        QTest::keyClick(&w.window, Qt::Key_1);
        QCOMPARE(canvas->geometry()->scale, 1.0);
        QTest::keyClick(&w.window, Qt::Key_Plus);
        QVERIFY(canvas->geometry()->scale > 1.0);
        QTest::keyClick(&w.window, Qt::Key_Minus);
        QTest::keyClick(&w.window, Qt::Key_Minus);
        QVERIFY(canvas->geometry()->scale < 1.0);
        QTest::keyClick(&w.window, Qt::Key_F);
        QCOMPARE(canvas->geometry()->scale, fit);
    }

    // Help > Keyboard Shortcuts lists every command that has keys, with all of its keys, as
    // the command table gives them.
    void keyboardShortcutsComeFromTheTable() {
        Window w;
        Commands* commands = w.window.commands();
        const auto rows = commands->shortcutList();
        QVERIFY(rows.contains(qMakePair(QString("Zoom In"), QString("Ctrl++, Ctrl+=, +"))));
        QVERIFY(rows.contains(qMakePair(QString("Actual Size"), QString("Ctrl+1, 1"))));
        QVERIFY(rows.contains(qMakePair(QString("Fit to Window"), QString("Ctrl+0, F"))));
        QVERIFY(rows.contains(qMakePair(QString("Open"), QString("Ctrl+O"))));
        int withKeys = 0;
        for (QAction* a : w.window.findChildren<QAction*>())
            withKeys += !a->shortcuts().isEmpty();
        QCOMPARE(rows.size(), withKeys);

        int shown = -1;
        whenDialogShown([&](QWidget* dialog) {
            auto* table = dialog->findChild<QTableWidget*>();
            if (!table)
                return false;
            shown = table->rowCount();
            saveScreenshot(dialog, "offscreen-keyboard-shortcuts.png");
            dialog->close();
            return true;
        });
        commands->action(Command::shortcuts)->trigger();
        QCOMPARE(shown, int(rows.size()));
    }

    // Ctrl+B toggles compare; Escape leaves it.
    void compareShortcuts() {
        Window w;
        QVERIFY(showErased(w));
        QTest::keyClick(&w.window, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(w.model.compare());
        QTest::keyClick(&w.window, Qt::Key_Escape);
        QVERIFY(!w.model.compare());
        QTest::keyClick(&w.window, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(&w.window, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(!w.model.compare());
    }

    void fullScreenToggle() {
        Window w;
        w.window.show();
        QAction* full = w.window.commands()->action(Command::fullScreen);
        QVERIFY(full->isCheckable() && !full->isChecked());
        full->trigger();
        QVERIFY(w.window.windowState() & Qt::WindowFullScreen);
        w.window.showNormal(); // left another way: the item follows
        QVERIFY(!full->isChecked());
    }

    // A photo larger than the working picture: the bottom bar says so, and so does the
    // dialog of Save as PNG, which saves the working picture; a small photo shows no hint.
    void sizeHintWhereTheUserSeesIt_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<bool>("hinted");
        QTest::newRow("larger than the working picture") << QSize(3400, 200) << true;
        QTest::newRow("within it") << QSize(640, 480) << false;
    }

    void sizeHintWhereTheUserSeesIt() {
        QFETCH(QSize, photo);
        QFETCH(bool, hinted);
        QTemporaryDir folder;
        const QString path = folder.filePath("wide.png");
        QVERIFY(makePhoto(photo.width(), photo.height()).save(path, "PNG"));
        auto w = std::make_unique<Window>();
        QVERIFY(openAndWait(w->model, path));
        w->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w->window));
        const QSize working(int(w->model.document().current()->width),
                            int(w->model.document().current()->height));
        QCOMPARE(w->model.document().photoSize(), photo);
        QCOMPARE(working == photo, !hinted);
        const QString hint = fullSizeHint(photo, working);
        QCOMPARE(hint.isEmpty(), !hinted);
        QTRY_VERIFY(w->window.bottomBar()->viewReadout()->text().endsWith(
            hinted ? QString(hint).replace(" – ", "\n")
                   : QString("%1 × %2").arg(photo.width()).arg(photo.height())));
        if (hinted) {
            QCOMPARE(hint, QString("3400 × 200, edited at %1 × %2 – Export keeps the full size")
                               .arg(working.width())
                               .arg(working.height()));
            QCoreApplication::sendPostedEvents(); // the bar lays out its new text before the shot
            saveScreenshot(&w->window, "offscreen-full-size-hint.png");
        }

        QString shown = "no label";
        QString title;
        whenDialogShown([&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            if (!files)
                return false;
            title = files->windowTitle();
            if (auto* label = files->findChild<QLabel*>("sizeHint"))
                shown = label->isVisible() ? label->text() : "hidden";
            if (hinted)
                saveScreenshot(files, "offscreen-save-size-hint.png");
            files->reject();
            return true;
        });
        w->window.commands()->action(Command::save)->trigger();
        // A reduced copy is named so, in the title and in full under the file fields.
        QCOMPARE(shown, hinted ? reducedCopyHint(photo, working) : QString("no label"));
        QCOMPARE(title, hinted ? QString("Save as PNG – Reduced Copy") : QString("Save as PNG"));
    }

    // Escape while an erase runs during compare cancels the erase and nothing else: the
    // picture, the mask and the history stay as before it, with no message, and compare
    // stays on, so the window is as it was before Ctrl+Return; the next Escape leaves
    // compare. Last here: it installs the endless network.
    void escapeCancelsEraseWhileComparing() {
        Window w;
        QVERIFY(showErased(w));
        QSignalSpy finished(&w.model.eraser(), &EraseOperation::finished);
        // The next erase meets a network that predicts until it is stopped.
        QCOMPARE(installNetwork("lama_endless.onnx"), QString());
        w.model.lama().loadModel();
        QVERIFY(waitUntilReady(w.model.lama()));
        QVERIFY(paintStroke(w.model, {30, 30}, 10));
        QTest::keyClick(&w.window, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(w.model.compare());
        const PixelImage picture = *w.model.document().current();
        const SharedBytes mask = w.model.document().mask()->gray();
        const std::vector<Document::Snapshot> undoSteps = w.model.document().history().undoSteps();

        QTest::keyClick(&w.window, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(w.model.activity().isRunning(Work::erasing));
        QTest::keyClick(&w.window, Qt::Key_Escape);
        QVERIFY(!w.model.activity().canCancel()); // being cancelled
        QVERIFY(w.model.compare());
        QVERIFY(finished.wait(60000) || finished.count() == 1);
        QVERIFY(!w.model.activity().isBusy());
        QVERIFY(w.model.document().current()->data == picture.data);
        QVERIFY(w.model.document().mask()->gray() == mask);
        QCOMPARE(w.model.document().history().undoSteps().size(), undoSteps.size());
        for (size_t i = 0; i < undoSteps.size(); ++i)
            QVERIFY(w.model.document().history().undoSteps()[i].mask == undoSteps[i].mask);
        QCOMPARE(w.model.document().passCount(), qint64(1));
        QVERIFY(!w.model.activity().message());
        QVERIFY(w.model.compare());
        saveScreenshot(&w.window, "offscreen-compare-erase-cancelled.png");

        QTest::keyClick(&w.window, Qt::Key_Escape);
        QVERIFY(!w.model.compare());
        QCOMPARE(installNetwork("lama_identity.onnx"), QString());
    }
};

SKIVO_TEST_MAIN(QApplication, WindowViewTest)
#include "window_view_test.moc"
