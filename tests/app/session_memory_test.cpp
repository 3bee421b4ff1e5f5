// What the window remembers between sessions, in the test's own home: the recent photos
// (ten, newest first, missing files dropped) and File > Open Recent, the last folder, the
// window's geometry and maximised state, and the brush.
#include "app_test_support.h"
#include "app/bottom_bar.h"
#include "app/main_window.h"
#include "app/recent_menu.h"
#include "app/session_memory.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QSlider>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

using namespace skivo;
using namespace skivo::test;

namespace {

// Writes a real PNG, since some tests open and decode it. The same name gives the same path and
// overwrites the earlier file.
QString photoFile(const QString& name, QSize size = {24, 16}) {
    const QString path = QDir(QDir::tempPath()).filePath(name);
    makePhoto(size.width(), size.height()).save(path, "PNG");
    return path;
}

// The texts come back raw, with the & of the shortcut and any doubled && still in them.
QStringList menuTexts(const QMenu& menu) {
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << a->text();
    return texts;
}

} // namespace

// QSettings is what the tests share. Within one test it outlives the editors and windows, so
// making a new one stands for the next start of the program.
class SessionMemoryTest : public QObject {
    Q_OBJECT

  private slots:
    // Without this, the photos, brush or geometry stored by one test would be found by the next,
    // and the checks of the defaults would fail.
    void init() { QSettings().clear(); }

    void recentFilesKeepTheTenNewest() {
        QStringList paths;
        for (int i = 0; i < 12; ++i) {
            paths << photoFile(QStringLiteral("recent%1.png").arg(i));
            SessionMemory::addRecentFile(paths.last());
        }
        QStringList newest;
        // Twelve were added and ten fit, so recent11 down to recent2 remain, while recent0 and
        // recent1 have dropped out.
        for (int i = 11; i >= 2; --i)
            newest << paths[i];
        QCOMPARE(SessionMemory::recentFiles(), newest);

        // Opening one again moves it to the front, once.
        SessionMemory::addRecentFile(paths[5]);
        QCOMPARE(SessionMemory::recentFiles().first(), paths[5]);
        // paths[5] was already seventh in the list. Added a second time without removing the old
        // entry, it would count twice and push out recent2.
        QCOMPARE(SessionMemory::recentFiles().count(paths[5]), 1);
        QCOMPARE(SessionMemory::recentFiles().size(), 10);
    }

    void missingFilesAreDropped() {
        const QString kept = photoFile("kept.png");
        const QString gone = photoFile("gone.png");
        SessionMemory::addRecentFile(kept);
        SessionMemory::addRecentFile(gone);
        // The file goes after it was remembered, so the list has to look at the disk when it is
        // read and not only when a photo is added.
        QVERIFY(QFile::remove(gone));
        QCOMPARE(SessionMemory::recentFiles(), QStringList{kept});
        // The menu fills itself on construction. Null pointers will do here because no entry is
        // triggered.
        RecentMenu menu(nullptr, nullptr, nullptr);
        QCOMPARE(menuTexts(menu), QStringList{"&1 kept.png"});
        QVERIFY(QFile::remove(kept));
        menu.rebuild();
        QCOMPARE(menuTexts(menu), QStringList{"No Recent Photos"});
        // The placeholder is an action too, so it has to be disabled to keep it from being chosen.
        QVERIFY(!menu.actions().first()->isEnabled());
    }

    void anOpenedPhotoIsOfferedAgain() {
        Editor model;
        MainWindow window(&model);
        // An & in a menu text marks a shortcut, so the menu must double the one in this name to
        // show it.
        const QString first = photoFile("first & only.png", {40, 30});
        const QString second = photoFile("second.png", {20, 50});
        QSignalSpy opened(&model.io(), &DocumentIO::openFinished);
        SessionMemory::openAndRemember(&model, first);
        // Each wait() needs a new signal, so the first photo has finished opening before the
        // second starts. That fixes their order in the list.
        QVERIFY(opened.wait(60000));
        SessionMemory::openAndRemember(&model, second);
        QVERIFY(opened.wait(60000));
        QCOMPARE(SessionMemory::recentFiles(), (QStringList{second, first}));

        // File > Open Recent, under Open, opens the older one again.
        RecentMenu* recent = window.findChild<RecentMenu*>();
        QVERIFY(recent);
        // The menu was made with the window, before either photo was opened, so it is refreshed by
        // hand.
        recent->rebuild();
        QCOMPARE(menuTexts(*recent), (QStringList{"&1 second.png", "&2 first && only.png"}));
        recent->actions()[1]->trigger();
        QVERIFY(opened.wait(60000));
        // The photos are 40 and 20 pixels wide, so the width tells which one is open.
        QCOMPARE(model.document().current()->width, 40u);
        QCOMPARE(SessionMemory::recentFiles().first(), first);
    }

    void anUnreadableFileIsNotRemembered() {
        Editor model;
        // The name says PNG but the content is plain text, so the file exists and fails only when
        // it is read. openFinished is expected even then.
        const QString notes = QDir(QDir::tempPath()).filePath("notes.png");
        QVERIFY(writeFile(notes, "not pixels"));
        QSignalSpy opened(&model.io(), &DocumentIO::openFinished);
        SessionMemory::openAndRemember(&model, notes);
        QVERIFY(opened.wait(60000));
        QVERIFY(SessionMemory::recentFiles().isEmpty());
    }

    void lastFolder() {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // The test's home may have no pictures folder, so the expected fallback is worked out in
        // place: pictures if it exists, else home.
        const QString fallback = QDir(pictures).exists() ? pictures : QDir::homePath();
        QCOMPARE(SessionMemory::lastFolder(), fallback);
        SessionMemory::setLastFolder(QDir::tempPath());
        QCOMPARE(SessionMemory::lastFolder(), QDir::tempPath());
        // A remembered folder that doesn't exist gives way to the fallback.
        SessionMemory::setLastFolder(QDir::temp().filePath("no such folder"));
        QCOMPARE(SessionMemory::lastFolder(), fallback);
    }

    // JPEG and WebP exports start from the quality last chosen; 92 before the first.
    void exportQuality() {
        QCOMPARE(SessionMemory::exportQuality(), 92);
        SessionMemory::setExportQuality(75);
        QCOMPARE(SessionMemory::exportQuality(), 75);
        // Written past the setter, as a damaged settings file might have it. The result is the
        // default 92, not the nearest allowed quality.
        QSettings().setValue("export/quality", 0);
        QCOMPARE(SessionMemory::exportQuality(), 92);
    }

    void windowGeometry() {
        Editor model;
        {
            MainWindow window(&model);
            // False means nothing was stored to restore.
            QVERIFY(!SessionMemory::restoreWindow(window));
            window.setGeometry(40, 60, 1010, 720);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            SessionMemory::saveWindow(window);
        }
        {
            MainWindow window(&model);
            QVERIFY(SessionMemory::restoreWindow(window));
            // Only the size is compared, as the window system may place the window somewhere else.
            QCOMPARE(window.geometry().size(), QSize(1010, 720));
            window.showMaximized();
            // Maximising can take effect later than the call, so the state is awaited before it is
            // saved.
            QTRY_VERIFY(window.isMaximized());
            SessionMemory::saveWindow(window);
        }
        MainWindow window(&model);
        QVERIFY(SessionMemory::restoreWindow(window));
        // The state is a set of flags, so the one bit is tested. This window isn't shown, so the
        // flag comes from the restored settings.
        QVERIFY(window.windowState() & Qt::WindowMaximized);
    }

    void brush() {
        {
            Editor model;
            // Besides restoring, this call keeps later changes: the size and feather set below
            // reach the settings without a call to save them.
            SessionMemory::restoreAndKeepBrush(&model.brush());
            QCOMPARE(model.brush().size(), 48.0); // nothing remembered yet
            model.brush().setSize(77);
            model.brush().setFeather(0.6);
        }
        Editor model;
        SessionMemory::restoreAndKeepBrush(&model.brush());
        QCOMPARE(model.brush().size(), 77.0);
        QCOMPARE(model.brush().feather(), 0.6);
    }

    // Whatever the settings file holds, the brush restored from it is within its limits and
    // the bottom bar's readouts say what the brush is.
    void brushFromHostileSettings_data() {
        QTest::addColumn<QVariant>("storedSize");
        QTest::addColumn<QVariant>("storedFeather");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("feather");
        QTest::addColumn<QString>("brushText");
        QTest::addColumn<QString>("featherText");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Values beyond a limit are moved to it: 5000 becomes 400 for the size and 1.0 for the
        // feather.
        QTest::newRow("too large") << QVariant(5000) << QVariant(5000) << 400.0 << 1.0 << "400 px"
                                   << "100%";
        QTest::newRow("negative") << QVariant(-3) << QVariant(-5) << 2.0 << 0.0 << "2 px"
                                  << "0%";
        // NaN lies on neither side of a limit, so it gives the defaults 48 and 0.35. An infinity
        // has a sign and goes to the limit on its side.
        QTest::newRow("nan") << QVariant(nan) << QVariant(nan) << 48.0 << 0.35 << "48 px"
                             << "35%";
        QTest::newRow("inf") << QVariant(inf) << QVariant(-inf) << 400.0 << 0.0 << "400 px"
                             << "0%";
        // Settings can come back as text, and "nan" and "inf" are read as those numbers, whereas
        // "abc" is no number and gives the defaults.
        QTest::newRow("nan as text") << QVariant("nan") << QVariant("inf") << 48.0 << 1.0
                                     << "48 px"
                                     << "100%";
        QTest::newRow("not a number") << QVariant("abc") << QVariant("abc") << 48.0 << 0.35
                                      << "48 px"
                                      << "35%";
        // The brush keeps the half pixel, and only the readout shows a whole number.
        QTest::newRow("in range") << QVariant("12.5") << QVariant(0.5) << 12.5 << 0.5 << "12 px"
                                  << "50%";
    }

    void brushFromHostileSettings() {
        QFETCH(QVariant, storedSize);
        QFETCH(QVariant, storedFeather);
        QFETCH(double, size);
        QFETCH(double, feather);
        QFETCH(QString, brushText);
        QFETCH(QString, featherText);
        {
            QSettings settings;
            // Stored directly under the keys, because going through the brush would test its
            // setters and not the restoring.
            settings.setValue("brush/size", storedSize);
            settings.setValue("brush/feather", storedFeather);
        }
        // The window exists before the brush is restored, so the readouts and the slider must
        // follow the change.
        Window w;
        SessionMemory::restoreAndKeepBrush(&w.model.brush());
        QCOMPARE(w.model.brush().size(), size);
        QCOMPARE(w.model.brush().feather(), feather);
        QCOMPARE(w.window.bottomBar()->brushReadout()->text(), brushText);
        QCOMPARE(w.window.bottomBar()->featherReadout()->text(), featherText);
        // The slider holds whole numbers, so it counts the size in steps of 1/kBrushSteps pixel,
        // rounded to the nearest.
        QCOMPARE(w.window.bottomBar()->brushSlider()->value(),
                 int(std::lround(size * BottomBar::kBrushSteps)));
    }
};

SKIVO_TEST_MAIN(QApplication, SessionMemoryTest)
#include "session_memory_test.moc"
