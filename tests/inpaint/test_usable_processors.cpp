// The inference threads follow the processors the process may use, not the machine's count.
#include "inpaint/usable_processors.h"

#include <QTest>
#include <sched.h>

using skivo::quotaFromCfs;
using skivo::quotaFromCpuMax;
using skivo::usableProcessors;

// Needed for the column of expected processors, which holds an empty optional where there is no
// limit.
Q_DECLARE_METATYPE(std::optional<double>)

class TestUsableProcessors : public QObject {
    Q_OBJECT

  private slots:
    // The result is quota divided by period: 150000 / 100000 gives 1.5 processors. An empty result
    // means that no limit is known, and input that makes no sense must give that too, not zero
    // processors.
    void cgroupQuotas_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("quota");
        QTest::addColumn<QString>("period");
        QTest::addColumn<std::optional<double>>("processors");
        const std::optional<double> none;
        QTest::newRow("v2 no limit") << "2"
                                     << "max"
                                     << "100000" << none;
        // The line break at the end must not spoil the number before it.
        QTest::newRow("v2 one and a half") << "2"
                                           << "150000"
                                           << "100000\n"
                                           << std::optional<double>(1.5);
        QTest::newRow("v2 two") << "2"
                                << "200000"
                                << "100000" << std::optional<double>(2);
        QTest::newRow("v2 garbage") << "2"
                                    << "abc"
                                    << "100000" << none;
        // Dividing by this period would give infinity, so it counts as no limit.
        QTest::newRow("v2 zero period") << "2"
                                        << "100000"
                                        << "0" << none;
        // Version 1 writes -1 for no limit where version 2 writes "max". Taken as a number it
        // would give a negative count.
        QTest::newRow("v1 no limit") << "1"
                                     << "-1"
                                     << "100000" << none;
        QTest::newRow("v1 four") << "1"
                                 << "400000\n"
                                 << "100000\n"
                                 << std::optional<double>(4);
        QTest::newRow("v1 empty") << "1"
                                  << ""
                                  << "" << none;
    }
    void cgroupQuotas() {
        QFETCH(QString, version);
        QFETCH(QString, quota);
        QFETCH(QString, period);
        const std::string q = quota.toStdString(), p = period.toStdString();
        // Version 2 has both numbers on one line, such as "150000 100000", and version 1 has them
        // apart, so the row's two texts are joined for the first parser and passed singly to the
        // second.
        const std::optional<double> got =
            version == "2" ? quotaFromCpuMax(q + " " + p) : quotaFromCfs(q, p);
        QTEST(got, "processors");
    }

    // Pinned to one processor, as under `taskset -c 0`, one thread is what there is.
    void followsTheAffinityMask() {
        cpu_set_t before;
        QCOMPARE(sched_getaffinity(0, sizeof(before), &before), 0);
        const int all = CPU_COUNT(&before);
        QVERIFY(usableProcessors() >= 1);
        // This is an upper bound and not an equality, because a CPU quota can bring the count
        // below the mask.
        QVERIFY(usableProcessors() <= all);
        int first = 0;
        // Processor 0 may not be among those allowed, so the first allowed one is looked for. The
        // loop ends because a mask that was read successfully has at least one processor in it.
        while (!CPU_ISSET(first, &before))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        QCOMPARE(sched_setaffinity(0, sizeof(one), &one), 0);
        const int pinned = usableProcessors();
        // The old mask is put back before the result is compared. A failed QCOMPARE returns at
        // once and would leave the process pinned to one processor.
        QCOMPARE(sched_setaffinity(0, sizeof(before), &before), 0);
        QCOMPARE(pinned, 1);
    }
};

// Nothing here needs an application object or an event loop.
QTEST_APPLESS_MAIN(TestUsableProcessors)
#include "test_usable_processors.moc"
