// The background runner: work off the GUI thread, results back on it, stale results dropped.
#include "base/background_runner.h"
#include "isolated_test_main.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <vector>

using namespace skivo;

// Runs small jobs, some held back by semaphores so that their order is fixed, and checks which
// results the runner still applies. A job returns an int from a worker thread, and a second
// callback receives it on the thread that called run(). That delivery needs this thread to process
// events, so the tests wait with QTRY macros or pump the event loop before they judge the outcome.
class TestBackgroundRunner : public QObject {
    Q_OBJECT

  private slots:
    void workRunsOffTheGuiThreadAndTheResultComesBack() {
        QObject owner;
        BackgroundRunner runner(&owner);
        QThread* gui = QThread::currentThread();
        QThread* workedOn = nullptr;
        QThread* appliedOn = nullptr;
        int result = 0;
        runner.run(
            [&workedOn] {
                workedOn = QThread::currentThread();
                return 42;
            },
            [&](int r) {
                appliedOn = QThread::currentThread();
                result = r;
            });
        // Holds even if the job has already ended: its result cannot be applied before this thread
        // processes events, which first happens in the QTRY below.
        QVERIFY(runner.isRunning());
        QTRY_COMPARE(result, 42);
        QVERIFY(workedOn != gui);
        QCOMPARE(appliedOn, gui);
        QVERIFY(!runner.isRunning());
    }

    // A newer run or dropPending() makes every earlier result stale; only the latest is seen.
    void staleResultsAreDropped_data() {
        QTest::addColumn<bool>("dropAfterSecond");
        QTest::addColumn<std::vector<int>>("expected");
        QTest::newRow("newer run wins") << false << std::vector<int>{2};
        QTest::newRow("drop after both") << true << std::vector<int>{};
    }
    void staleResultsAreDropped() {
        QFETCH(bool, dropAfterSecond);
        QFETCH(std::vector<int>, expected);
        QObject owner;
        BackgroundRunner runner(&owner);
        std::vector<int> applied;
        QSemaphore release;
        QSemaphore secondDone;
        // The first job finishes last, so the order of arrival cannot decide the outcome.
        runner.run(
            [&release] {
                release.acquire();
                return 1;
            },
            [&applied](int r) { applied.push_back(r); });
        runner.run(
            [&secondDone] {
                secondDone.release();
                return 2;
            },
            [&applied](int r) { applied.push_back(r); });
        if (dropAfterSecond)
            runner.dropPending();
        // Both jobs must be able to run at once: the first still sits in acquire(), so with a
        // single worker the second would not start and this would time out.
        QVERIFY(secondDone.tryAcquire(1, 60000));
        release.release();
        QTRY_VERIFY(!runner.isRunning());
        QCOMPARE(applied, expected);
    }

    void nothingIsAppliedOnceTheOwnerIsGone() {
        auto* owner = new QObject;
        auto* runner = new BackgroundRunner(owner);
        bool applied = false;
        QSemaphore release;
        QSemaphore finished;
        runner->run(
            [&release, &finished] {
                release.acquire();
                finished.release();
                return 7;
            },
            [&applied](int) { applied = true; });
        // Both go while the job waits at the semaphore, so its result can only arrive after they
        // are gone.
        delete runner;
        delete owner;
        release.release();
        QVERIFY(finished.tryAcquire(1, 60000));
        // The job has posted its result once the pool is idle.
        QVERIFY(BackgroundRunner::threadPool()->waitForDone(60000));
        // Gives a posted result its chance to be applied; without this the flag would stay false
        // whatever the runner did.
        QCoreApplication::processEvents();
        QVERIFY(!applied);
    }
};

SKIVO_TEST_MAIN(QCoreApplication, TestBackgroundRunner)
#include "test_background_runner.moc"
