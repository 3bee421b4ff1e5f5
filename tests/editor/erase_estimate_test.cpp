// EraseEstimate on its own: the busy card's bar for an erase, from the time the last
// successful erase took.
#include "editor/erase_estimate.h"
#include "isolated_test_main.h"

#include <QCoreApplication>
#include <QList>
#include <QTest>

using namespace skivo;

class EraseEstimateTest : public QObject {
    Q_OBJECT

  private slots:
    void fraction_data() {
        QTest::addColumn<QList<qint64>>("recorded"); // finished erases, oldest first
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<double>("expected"); // negative: no estimate
        QTest::newRow("first erase") << QList<qint64>{} << qint64(700) << -1.0;
        QTest::newRow("just started") << QList<qint64>{2000} << qint64(0) << 0.0;
        QTest::newRow("half the time") << QList<qint64>{2000} << qint64(1000) << 0.475;
        QTest::newRow("on time") << QList<qint64>{2000} << qint64(2000) << 0.95;
        QTest::newRow("slower than last time") << QList<qint64>{2000} << qint64(9000) << 0.95;
        QTest::newRow("the newest counts") << QList<qint64>{8000, 1000} << qint64(500) << 0.475;
        QTest::newRow("instant last time") << QList<qint64>{0} << qint64(5) << 0.95;
    }

    // The bar moves towards 95 % over the expected time and waits there; without a finished
    // erase there is no figure.
    void fraction() {
        QFETCH(QList<qint64>, recorded);
        QFETCH(qint64, elapsed);
        QFETCH(double, expected);
        EraseEstimate estimate;
        for (qint64 ms : recorded)
            estimate.record(ms);
        QCOMPARE(estimate.known(), !recorded.isEmpty());
        const std::optional<double> fraction = estimate.fraction(elapsed);
        QCOMPARE(fraction.has_value(), expected >= 0);
        if (fraction)
            QVERIFY2(qAbs(*fraction - expected) < 1e-9, qPrintable(QString::number(*fraction)));
    }

    // The share never falls back as time passes, and never passes the ceiling.
    void neverFallsBack() {
        EraseEstimate estimate;
        estimate.record(300);
        double last = 0;
        for (qint64 ms = 0; ms <= 1000; ms += 7) {
            const double now = *estimate.fraction(ms);
            QVERIFY(now >= last);
            QVERIFY(now <= EraseEstimate::kCeiling);
            last = now;
        }
        QCOMPARE(last, EraseEstimate::kCeiling);
    }
};

SKIVO_TEST_MAIN(QCoreApplication, EraseEstimateTest)
#include "erase_estimate_test.moc"
