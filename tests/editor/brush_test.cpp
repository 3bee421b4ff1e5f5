// The brush keeps its size and feather within its limits whatever it is given, and says
// "changed" once for each change and never for none.
#include "editor/brush.h"

#include <QSignalSpy>
#include <QTest>
#include <limits>

using namespace skivo;

class BrushTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row feeds one number to both setters, so `changes` is their signals added up: 0.5 is
    // raised to 2 as a size but kept as a feather, each one a change.
    void setters_data() {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("feather");
        QTest::addColumn<int>("changes");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("within") << 0.5 << 2.0 << 0.5 << 2;
        QTest::newRow("large") << 5000.0 << 400.0 << 1.0 << 2;
        QTest::newRow("negative") << -3.0 << 2.0 << 0.0 << 2;
        QTest::newRow("inf") << inf << 400.0 << 1.0 << 2;
        QTest::newRow("-inf") << -inf << 2.0 << 0.0 << 2;
        // NaN has no nearest limit, so both values stay at their defaults and nothing is
        // signalled.
        QTest::newRow("nan") << nan << Brush::kDefaultSize << Brush::kDefaultFeather << 0;
        // The size is already this value and stays silent; as a feather it is cut to 1, which
        // gives the single signal.
        QTest::newRow("the defaults") << Brush::kDefaultSize << Brush::kDefaultSize << 1.0 << 1;
    }

    void setters() {
        QFETCH(double, given);
        QFETCH(double, size);
        QFETCH(double, feather);
        QFETCH(int, changes);
        Brush brush;
        QSignalSpy changed(&brush, &Brush::changed);
        brush.setSize(given);
        brush.setFeather(given);
        QCOMPARE(brush.size(), size);
        QCOMPARE(brush.feather(), feather);
        QCOMPARE(changed.count(), changes);
    }

    void mode() {
        Brush brush;
        QSignalSpy changed(&brush, &Brush::changed);
        QVERIFY(!brush.erases());
        // Setting the mode it already has must not signal; the count runs on, so the real switch
        // below brings it to 1.
        brush.setErases(false);
        QCOMPARE(changed.count(), 0);
        brush.setErases(true);
        QVERIFY(brush.erases());
        QCOMPARE(changed.count(), 1);
    }
};

// A QCoreApplication is enough here, so no display is needed.
QTEST_GUILESS_MAIN(BrushTest)
#include "brush_test.moc"
