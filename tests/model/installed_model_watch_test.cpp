// A model that skivo-cli install puts in place while a manager runs is noticed through the
// watched data folder and loaded, whether or not the folder existed before; a model already
// on its way or loaded is left alone.
#include "model/installed_model_watch.h"
#include "model/model_manager.h"
#include "model_test_env.h"
#include "skivo_cli_run.h"

#include <QDir>
#include <QFileInfo>

using skivo::InstalledModelWatch;
using skivo::ModelManager;
using skivo::ModelState;
namespace t = skivo::test;

class InstalledModelWatchTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before each data row too, not just once per test function.
    void init() { t::resetHome(); }

    void aCliInstallMakesTheManagerReady_data() {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("data folder there") << true;
        QTest::newRow("data folder made by the install") << false;
    }

    void aCliInstallMakesTheManagerReady() {
        QFETCH(bool, folderExists);
        const QString folder = QFileInfo(ModelManager::compiledURL()).absolutePath();
        // Both branches fix the folder's state before the watch exists, since the two rows differ
        // in what there is to watch at that moment.
        if (folderExists)
            QVERIFY(QDir().mkpath(folder));
        else
            QVERIFY(QDir(folder).removeRecursively() && !QFileInfo::exists(folder));

        ModelManager manager;
        new InstalledModelWatch(&manager);
        // Shows that no model was there at the start, so the ready state below has to come from
        // the install.
        QCOMPARE(manager.state().kind, ModelState::notDownloaded);
        const t::CliRun run = t::runSkivoCli({"install", t::fixture("lama_identity.onnx")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The macro runs the event loop while it polls, which lets queued notifications reach the
        // manager in this thread.
        QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind, ModelState::ready, 60000);
        QVERIFY(manager.model());
    }

    void aLoadedModelIsNotLoadedAgain() {
        const t::CliRun first = t::runSkivoCli({"install", t::fixture("lama_identity.onnx")});
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        ModelManager manager;
        new InstalledModelWatch(&manager);
        QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind, ModelState::ready, 60000);
        const auto loaded = manager.model();
        // The spy starts after the first load is done, so the state changes of that load are not
        // counted.
        QSignalSpy changes(&manager, &ModelManager::stateChanged);
        QVERIFY(t::writeFile(QFileInfo(ModelManager::compiledURL()).absolutePath() + "/notes",
                             "something else in the folder"));
        // That nothing happens cannot be polled for, so a fixed wait gives a wrong reload the time
        // to show up.
        QTest::qWait(300);
        QCOMPARE(changes.count(), 0);
        // Compares the handle as well, to catch a model replaced without a state change.
        QCOMPARE(manager.model(), loaded);
    }
};

SKIVO_TEST_MAIN(QCoreApplication, InstalledModelWatchTest)
#include "installed_model_watch_test.moc"
