// Which mask pixels a run of stamps changed: exactly the pixels whose coverage differs, within
// the kept rectangle, as a region a repaint can use.
#include "canvas/changed_pixels.h"
#include "isolated_test_main.h"
#include "imaging/mask_store.h"

#include <QCoreApplication>
#include <QTest>

using namespace skivo;

namespace {

// The pixels of `rect` whose coverage differs between the two byte arrays, one by one.
QRegion differing(const SharedBytes& a, const SharedBytes& b, int width, QRect rect) {
    QRegion region;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (a[size_t(y) * width + x] != b[size_t(y) * width + x])
                region += QRect(x, y, 1, 1);
    return region;
}

} // namespace

class ChangedPixelsTest : public QObject {
    Q_OBJECT

  private slots:
    void changedIsWhatDiffers_data() {
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<QPointF>("second"); // a second disc, after one at (30, 30)
        QTest::newRow("a disc moved along") << QRect(0, 0, 80, 60) << QPointF(36, 31);
        QTest::newRow("the same disc again: nothing") << QRect(0, 0, 80, 60) << QPointF(30, 30);
        QTest::newRow("kept rectangle beyond the mask")
            << QRect(-20, -20, 200, 200) << QPointF(70, 55);
    }
    void changedIsWhatDiffers() {
        QFETCH(QRect, kept);
        QFETCH(QPointF, second);
        MaskStore mask(80, 60);
        mask.stamp(30, 30, 12, 0.35);
        const SharedBytes before = mask.gray(); // shared: the next stamp writes a copy
        const ChangedPixels changes(mask, kept);
        QCOMPARE(changes.rect(), kept & QRect(0, 0, 80, 60));
        mask.stamp(second.x(), second.y(), 12, 0.35);
        const QRegion changed = changes.changed(mask);
        QCOMPARE(changed, differing(before, mask.gray(), 80, changes.rect()));
        QCOMPARE(changed.isEmpty(), second == QPointF(30, 30));
    }
};

SKIVO_TEST_MAIN(QCoreApplication, ChangedPixelsTest)
#include "changed_pixels_test.moc"
