// The window's orientation: the title with its modified mark.
#include "app_test_support.h"
#include "main_window.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace skivo;
using namespace skivo::test;

namespace {

struct Window {
    SkivoModel model;
    MainWindow window{&model};
};

// The title as the window system shows it, the mark resolved.
QString shownTitle(MainWindow& window) {
    window.winId(); // creates the native window
    return window.windowHandle()->title();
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

        QSignalSpy finished(&w.model, &SkivoModel::eraseFinished);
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
};

SKIVO_TEST_MAIN(QApplication, WindowViewTest)
#include "window_view_test.moc"
