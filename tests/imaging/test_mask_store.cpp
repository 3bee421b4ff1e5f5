// The soft-disc brush and its eraser, the tint overlay and the copy-on-write coverage of MaskStore.
#include "isolated_test_main.h"
#include "imaging/mask_store.h"

#include <QColor>
#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <random>

using namespace skivo;

namespace {

// The brush rule written the plain way (every pixel of the box, one square root each), to
// hold the store's faster spans to exactly the same bytes.
std::vector<uint8_t> referenceDisc(int64_t w, int64_t h, double x, double y, double radius,
                                   double feather) {
    // Rows lie one after another without padding, so pixel (i, j) is byte j * w + i. Pixels
    // outside the box below keep this 0.
    std::vector<uint8_t> out(size_t(w * h), 0);
    // Single precision from here on: the tests ask for equal bytes, and the same sums in double
    // could land on the other side of a truncation.
    const float px = float(x), py = float(y), r = float(radius);
    // The box is clamped to the picture. A disc wholly outside leaves it empty and the loops don't
    // run: x = -100 with radius 10 gives x0 = 0 and x1 = -90.
    const int64_t x0 = std::max<int64_t>(0, int64_t(std::floor(px - r)));
    const int64_t x1 = std::min<int64_t>(w - 1, int64_t(std::ceil(px + r)));
    const int64_t y0 = std::max<int64_t>(0, int64_t(std::floor(py - r)));
    const int64_t y1 = std::min<int64_t>(h - 1, int64_t(std::ceil(py + r)));
    // The soft rim is at least one pixel wide, which also keeps the division by v below away from
    // zero. The default brush has v = 24 * 0.35 = 8.4 and a full core out to inner = 15.6. A
    // feather above 1 makes inner negative, so no pixel is full: radius 30 with feather 1.7 has v
    // = 51 and inner = -21, and even its centre gets only 160.
    const float v = float(std::max(radius * feather, 1.0));
    const float inner = r - v;
    for (int64_t j = y0; j <= y1; ++j)
        for (int64_t i = x0; i <= x1; ++i) {
            // Distances are measured to the pixel's centre, half a pixel in from its corner.
            const float dy = float(j) + 0.5f - py;
            const float dx = float(i) + 0.5f - px;
            const float d = std::sqrt(dy * dy + dx * dx);
            float value;
            if (d <= inner)
                value = 255;
            else if (d >= r)
                value = 0;
            else {
                // t runs from 0 at the core's edge to 1 at the radius, and the cubic falls
                // smoothly from 255 to 0. At distance 20 under the default brush t = 4.4 / 8.4 =
                // 0.524, which gives 118.4.
                const float t = (d - inner) / v;
                value = (1 - t * t * (3 - 2 * t)) * 255;
            }
            // The cast truncates and does not round: distance 23 under the default brush gives
            // 9.98 and is stored as 9.
            out[size_t(j * w + i)] = uint8_t(value);
        }
    return out;
}

// The eraser's rule the plain way: coverage c under disc value d keeps c x (1 - d / 255),
// truncated in single precision.
std::vector<uint8_t> referenceUnstamp(const std::vector<uint8_t>& coverage, int64_t w, int64_t h,
                                      double x, double y, double radius, double feather) {
    // The disc comes already truncated to bytes, so the eraser works from the same whole values
    // the brush would paint.
    const std::vector<uint8_t> disc = referenceDisc(w, h, x, y, radius, feather);
    std::vector<uint8_t> out(coverage.size());
    // 200 under a disc value of 118 keeps 200 * (1 - 118 / 255) = 107.45, stored as 107. The order
    // of the operations matters, since another arrangement can round to a different byte.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t(float(coverage[i]) * (1.0f - float(disc[i]) / 255.0f));
    return out;
}

// Coverage of random bytes, a third of them 0 (unpainted) and some 255.
std::vector<uint8_t> randomCoverage(size_t count, std::mt19937& rng) {
    // The draw runs past both ends of a byte and the clamp folds the surplus onto them: 121 of the
    // 421 values become 0 and 46 become 255.
    std::uniform_int_distribution<int> byte(-120, 300);
    std::vector<uint8_t> out(count);
    for (uint8_t& c : out)
        c = uint8_t(std::clamp(byte(rng), 0, 255));
    return out;
}

// Copies the bytes out, so what a test keeps for comparison can't change with the storage it came
// from.
std::vector<uint8_t> bytesOf(const SharedBytes& b) {
    return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

// Every overlay pixel equals the tint of its coverage.
bool overlayMatchesGray(const MaskStore& m) {
    // The comparison uses the tint set at this moment, so a store painted under an earlier tint
    // fails it until retint() has run.
    for (int64_t i = 0; i < m.width() * m.height(); ++i) {
        uint8_t t[4];
        MaskStore::tint(m.gray()[size_t(i)], t);
        if (memcmp(t, m.overlay() + 4 * i, 4) != 0)
            return false;
    }
    return true;
}

// Counts from the coverage itself, because hasPaint() may be true while every byte is 0, as
// grazingDiscSetsPaintWithoutBytes shows.
int countPainted(const MaskStore& m) {
    int n = 0;
    for (size_t i = 0; i < m.gray().size(); ++i)
        n += m.gray()[i] != 0;
    return n;
}

} // namespace

// A slot named with _data fills the rows for the slot of the same name without it. Each test
// builds its own stores, so the tint, set for the whole class of stores, is the one thing a test
// can leave behind for the next.
class TestMaskStore : public QObject {
    Q_OBJECT

  private slots:
    void newStoreIsEmpty() {
        MaskStore m(7, 5);
        QCOMPARE(m.gray().size(), size_t(35));
        QCOMPARE(countPainted(m), 0);
        QVERIFY(!m.hasPaint());
        for (int i = 0; i < 4 * 35; ++i)
            QCOMPARE(m.overlay()[i], uint8_t(0));
    }

    void overlayBufferKeepsItsPlace() {
        // The canvas reads the overlay in place: premultiplied R, G, B, A rows of 4 * width
        // bytes, at one address for the store's life.
        MaskStore m(6, 4);
        const uint8_t* before = m.overlay();
        m.stamp(3, 2, 2, 0);
        QCOMPARE(static_cast<const void*>(m.overlay()), static_cast<const void*>(before));
        // Pixel (2, 1) has its centre at (2.5, 1.5), 0.71 from the disc's. Radius 2 with feather 0
        // still has a one-pixel rim, so the core reaches 1 and this pixel holds 255, shown as the
        // full tint.
        const uint8_t* px = m.overlay() + 4 * (1 * 6 + 2);
        QCOMPARE(qRgba(px[0], px[1], px[2], px[3]), qRgba(153, 22, 38, 153));
    }

    void tintBytes_data() {
        QTest::addColumn<int>("coverage");
        QTest::addColumn<QList<int>>("rgba");
        QTest::newRow("255") << 255 << QList<int>{153, 22, 38, 153};
        // The colour bytes shrink with the alpha, and fractions are dropped: 153 * 128 / 255 =
        // 76.8 becomes 76.
        QTest::newRow("128") << 128 << QList<int>{76, 11, 19, 76};
        QTest::newRow("64") << 64 << QList<int>{38, 5, 9, 38};
        QTest::newRow("10") << 10 << QList<int>{6, 0, 1, 6};
        // Coverage 1 tints to 0.6 of a step of alpha and so to nothing. A clear overlay pixel
        // therefore does not prove that the pixel is unpainted; only the coverage can tell.
        QTest::newRow("1") << 1 << QList<int>{0, 0, 0, 0};
        QTest::newRow("0") << 0 << QList<int>{0, 0, 0, 0};
    }
    void tintBytes() {
        QFETCH(int, coverage);
        QFETCH(QList<int>, rgba);
        uint8_t t[4];
        MaskStore::tint(uint8_t(coverage), t);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QList<int>{t[0], t[1], t[2], t[3]}), rgba);
    }

    // Another tint takes effect for new stores and, through retint, for one already painted,
    // whose coverage then lies in storage of its own (the canvas keys its picture on it);
    // shares outside [0, 1] and NaN are held within.
    void anotherTint() {
        MaskStore painted(6, 4);
        painted.stamp(3, 2, 2, 0);
        const SharedBytes before = painted.gray();
        // The shares are red, green, blue and alpha, and the colours are multiplied by the alpha:
        // full coverage gives green 0.5 * 0.8 * 255 = 102, and blue and alpha 0.8 * 255 = 204.
        MaskStore::setTint({0.0f, 0.5f, 1.0f, 0.8f});
        uint8_t t[4];
        MaskStore::tint(255, t);
        QCOMPARE((QList<int>{t[0], t[1], t[2], t[3]}), (QList<int>{0, 102, 204, 204}));
        const uint8_t* px = painted.overlay() + 4 * (1 * 6 + 2);
        QCOMPARE(qRgba(px[0], px[1], px[2], px[3]), qRgba(153, 22, 38, 153)); // until retint
        // px stays valid across this call because the overlay is rewritten in place.
        painted.retint();
        QCOMPARE(qRgba(px[0], px[1], px[2], px[3]), qRgba(0, 102, 204, 204));
        QVERIFY(painted.gray() == before);
        QVERIFY(!painted.gray().sharesStorageWith(before));
        MaskStore fresh(6, 4);
        fresh.stamp(3, 2, 2, 0);
        QCOMPARE(fresh.overlay()[4 * (1 * 6 + 2) + 2], uint8_t(204));

        // Held within [0, 1], these become 1, 0, 0 and 1: NaN counts as 0.
        MaskStore::setTint({2.0f, -1.0f, std::nanf(""), 1.5f});
        MaskStore::tint(255, t);
        QCOMPARE((QList<int>{t[0], t[1], t[2], t[3]}), (QList<int>{255, 0, 0, 255}));
        // An empty argument brings the default tint back. Later tests rely on it: under the opaque
        // red above, coverage 1 would show as a red of 1, where setTakesCoverage expects 0.
        MaskStore::setTint({});
        MaskStore::tint(255, t);
        QCOMPARE((QList<int>{t[0], t[1], t[2], t[3]}), (QList<int>{153, 22, 38, 153}));
    }

    void workedExampleDistances_data() {
        QTest::addColumn<double>("distance");
        QTest::addColumn<int>("coverage");
        QTest::newRow("15") << 15.0 << 255;
        QTest::newRow("16") << 16.0 << 253;
        QTest::newRow("20") << 20.0 << 118;
        QTest::newRow("23") << 23.0 << 9;
        // Still inside the radius, but only about 0.1 of 255 is left, which truncates to 0.
        QTest::newRow("23.9") << 23.9 << 0;
        QTest::newRow("24") << 24.0 << 0;
        QTest::newRow("30") << 30.0 << 0;
    }
    void workedExampleDistances() {
        // The default brush: radius 24, feather 0.35. Pixel (100, 5) has its centre at
        // (100.5, 5.5); the disc centre sits `distance` to its left on the same row.
        QFETCH(double, distance);
        QFETCH(int, coverage);
        // Eleven rows cut the disc off above and below. Row 5 is unaffected, and with its centres
        // at y = 5.5 the distance is purely horizontal.
        MaskStore m(200, 11);
        m.stamp(100.5 - distance, 5.5, 24, 0.35);
        QCOMPARE(int(m.gray()[5 * 200 + 100]), coverage);
        QVERIFY(overlayMatchesGray(m));
    }

    void discOutsideChangesNothing() {
        MaskStore m(50, 50);
        // An empty rectangle means that no pixel was visited, and then hasPaint() must stay false
        // too.
        const QRect visited = m.stamp(-100, -100, 10, 0.35);
        QVERIFY(visited.isEmpty());
        QVERIFY(!m.hasPaint());
        QCOMPARE(countPainted(m), 0);
    }

    void nonFiniteDiscChangesNothing_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("feather");
        const double nan = std::nan(""), inf = INFINITY;
        QTest::newRow("nan point") << nan << 5.0 << 0.35;
        QTest::newRow("infinite radius") << 10.0 << inf << 0.35;
        // Finite as a double but infinite once narrowed to float, so a check made only on the
        // double would let it through.
        QTest::newRow("radius beyond single precision") << 10.0 << 1e300 << 0.35;
        QTest::newRow("nan feather") << 10.0 << 5.0 << nan;
    }
    void nonFiniteDiscChangesNothing() {
        QFETCH(double, x);
        QFETCH(double, radius);
        QFETCH(double, feather);
        MaskStore m(20, 20);
        QVERIFY(m.stamp(x, 10, radius, feather).isEmpty());
        QVERIFY(!m.hasPaint());
        QCOMPARE(countPainted(m), 0);
    }

    void cornerCentredDiscIsSymmetric() {
        MaskStore m(20, 20);
        // The centre lies on the corner shared by four pixels, each 0.71 away and well inside the
        // core, which reaches 4.
        m.stamp(10, 10, 5, 0);
        for (int64_t j : {9, 10})
            for (int64_t i : {9, 10})
                QCOMPARE(int(m.gray()[size_t(j * 20 + i)]), 255);
        for (int64_t j = 0; j < 20; ++j)
            for (int64_t i = 0; i < 20; ++i) {
                // Mirroring about x = 10 takes the centre i + 0.5 to 20 - (i + 0.5), which is the
                // centre of column 19 - i.
                const uint8_t c = m.gray()[size_t(j * 20 + i)];
                QCOMPARE(m.gray()[size_t(j * 20 + (19 - i))], c); // mirrored about x = 10
                QCOMPARE(m.gray()[size_t((19 - j) * 20 + i)], c); // mirrored about y = 10
                QCOMPARE(m.gray()[size_t(i * 20 + j)], c);        // about the diagonal
            }
    }

    void stampingTwiceEqualsOnce() {
        MaskStore once(60, 60), twice(60, 60);
        once.stamp(30.3, 28.7, 12, 0.5);
        twice.stamp(30.3, 28.7, 12, 0.5);
        twice.stamp(30.3, 28.7, 12, 0.5);
        QVERIFY(once.gray() == twice.gray());
        QCOMPARE(memcmp(once.overlay(), twice.overlay(), 4 * 3600), 0);
    }

    void weakerDiscLowersNothing() {
        MaskStore m(60, 60);
        m.stamp(30, 30, 15, 0.2);
        const std::vector<uint8_t> before = bytesOf(m.gray());
        // The first disc is full out to 12 from its centre. This one sits 2 to the side with
        // radius 10, so it ends exactly there and meets nothing but 255.
        m.stamp(32, 30, 10, 1.0); // softer, smaller, inside the first
        QCOMPARE(bytesOf(m.gray()), before);
        m.stamp(50, 30, 15, 0.9); // overlapping: raises some pixels, lowers none
        for (size_t i = 0; i < before.size(); ++i)
            QVERIFY(m.gray()[i] >= before[i]);
        QVERIFY(overlayMatchesGray(m));
    }

    void discOverEdgeIsClipped() {
        MaskStore m(30, 20);
        const QRect visited = m.stamp(1, 19, 6, 0.35);
        // Columns run from -5, clamped to 0, to 7, and rows from 13 to 25, clamped to 19: 8
        // columns by 7 rows.
        QCOMPARE(visited, QRect(0, 13, 8, 7));
        QVERIFY(m.hasPaint());
        QCOMPARE(bytesOf(m.gray()), referenceDisc(30, 20, 1, 19, 6, 0.35));
        QVERIFY(overlayMatchesGray(m));
    }

    void visitedRectIsTheClampedBox() {
        MaskStore m(100, 100);
        // The box rounds outwards: columns floor(40.5) = 40 to ceil(60.5) = 61 and rows
        // floor(30.25) = 30 to ceil(50.25) = 51, 22 of each.
        QCOMPARE(m.stamp(50.5, 40.25, 10, 0.35), QRect(40, 30, 22, 22));
        // Nothing outside the visited box is ever written.
        for (int64_t j = 0; j < 100; ++j)
            for (int64_t i = 0; i < 100; ++i)
                if (!QRect(40, 30, 22, 22).contains(int(i), int(j)))
                    QCOMPARE(int(m.gray()[size_t(j * 100 + i)]), 0);
    }

    void grazingDiscSetsPaintWithoutBytes() {
        // The box reaches column 0, but every pixel centre is at least the radius away.
        MaskStore m(10, 10);
        // The right edge is ceil(-2.5 + 3) = 1, so columns 0 and 1 are visited. The nearest
        // centre, at 0.5, is exactly 3 away, where the disc's value is already 0.
        const QRect visited = m.stamp(-2.5, 5.5, 3, 0.35);
        QVERIFY(!visited.isEmpty());
        QVERIFY(m.hasPaint());
        QCOMPARE(countPainted(m), 0);
    }

    void matchesThePlainRule_data() {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("feather");
        QTest::newRow("default brush") << 24.0 << 0.35;
        QTest::newRow("large brush") << 200.0 << 0.35;
        QTest::newRow("hard") << 40.0 << 0.0;
        QTest::newRow("all soft") << 30.0 << 1.0;
        QTest::newRow("over-soft") << 30.0 << 1.7;
        QTest::newRow("tiny") << 0.5 << 0.35;
        // A pixel is touched only if its centre lies within 0.2 of the disc's. The rim is still
        // one pixel wide, so inner = -0.8 and the value is at most 26.
        QTest::newRow("sub-pixel") << 0.2 << 0.0;
        QTest::newRow("huge") << 5000.0 << 0.01;
        QTest::newRow("odd radius") << 7.37 << 0.42;
        QTest::newRow("one pixel") << 1.0 << 0.35;
    }
    void matchesThePlainRule() {
        QFETCH(double, radius);
        QFETCH(double, feather);
        std::mt19937 rng(42);
        // Centres fall up to one radius outside the picture, so discs also come in over the edges
        // and corners or miss altogether.
        std::uniform_real_distribution<double> pos(-radius, 300 + radius);
        for (int k = 0; k < 40; ++k) {
            // Two declarators are evaluated in order, so x takes the first draw and y the second.
            // As two arguments of one call their order would be open.
            const double x = pos(rng), y = pos(rng);
            MaskStore m(300, 257);
            m.stamp(x, y, radius, feather);
            if (bytesOf(m.gray()) != referenceDisc(300, 257, x, y, radius, feather))
                QFAIL(qPrintable(QString("disc at (%1, %2) differs").arg(x).arg(y)));
            QVERIFY(overlayMatchesGray(m));
        }
    }

    void strokeMatchesThePlainRule_data() {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("feather");
        QTest::newRow("default brush") << 24.0 << 0.35;
        QTest::newRow("large soft brush") << 150.0 << 0.6;
        QTest::newRow("small hard brush") << 3.3 << 0.0;
    }
    void strokeMatchesThePlainRule() {
        // Overlapping discs along a winding path, spaced as the canvas spaces them: the
        // store holds the maximum of every disc, exactly.
        QFETCH(double, radius);
        QFETCH(double, feather);
        const int64_t w = 320, h = 240;
        MaskStore m(w, h);
        std::vector<uint8_t> expected(size_t(w * h), 0);
        // A fifth of the radius, but at least one pixel: 4.8 for radius 24, and 1 for radius 3.3,
        // where a fifth would be 0.66.
        const double spacing = std::max(radius * 0.2, 1.0);
        for (double s = 0; s < 400; s += spacing) {
            const double x = 20 + s * 0.7, y = 120 + 80 * std::sin(s / 40);
            m.stamp(x, y, radius, feather);
            const auto disc = referenceDisc(w, h, x, y, radius, feather);
            // Overlapping discs do not add up: 118 over 118 stays 118.
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = std::max(expected[i], disc[i]);
        }
        QCOMPARE(bytesOf(m.gray()), expected);
        QVERIFY(overlayMatchesGray(m));
    }

    void eraserKeepsTheRestOfTheCoverage_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<double>("distance");
        QTest::addColumn<int>("after");
        // The default brush's disc values at these distances: 255, 253, 118, 9, 0.
        QTest::newRow("core takes everything") << 255 << 15.0 << 0;
        // Exact arithmetic would give 255 * (1 - 253 / 255) = 2. In single precision the product
        // falls just short of 2 and truncates to 1, so this row pins down the order of the
        // operations.
        QTest::newRow("255 under 253 truncates to 1") << 255 << 16.0 << 1;
        QTest::newRow("255 under 118") << 255 << 20.0 << 137;
        QTest::newRow("200 under 118") << 200 << 20.0 << 107;
        QTest::newRow("100 under 9") << 100 << 23.0 << 96;
        QTest::newRow("1 under 9 is gone") << 1 << 23.0 << 0;
        QTest::newRow("outside the disc") << 180 << 24.0 << 180;
        QTest::newRow("unpainted stays") << 0 << 16.0 << 0;
    }
    void eraserKeepsTheRestOfTheCoverage() {
        QFETCH(int, before);
        QFETCH(double, distance);
        QFETCH(int, after);
        MaskStore m(200, 11);
        m.set(SharedBytes(std::vector<uint8_t>(200 * 11, uint8_t(before))));
        // The same geometry as workedExampleDistances, so the disc value at pixel (100, 5) is the
        // one listed there for this distance.
        m.unstamp(100.5 - distance, 5.5, 24, 0.35);
        QCOMPARE(int(m.gray()[5 * 200 + 100]), after);
        QVERIFY(overlayMatchesGray(m));
    }

    void unstampMatchesThePlainRule_data() {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("feather");
        QTest::newRow("default brush") << 24.0 << 0.35;
        QTest::newRow("large brush") << 200.0 << 0.35;
        QTest::newRow("hard") << 40.0 << 0.0;
        QTest::newRow("all soft") << 30.0 << 1.0;
        QTest::newRow("tiny") << 0.5 << 0.35;
        QTest::newRow("huge") << 5000.0 << 0.01;
        QTest::newRow("odd radius") << 7.37 << 0.42;
    }
    void unstampMatchesThePlainRule() {
        // Random discs over random coverage: every byte as the plain rule gives it, the tint
        // in step, the visited box as the brush's, and hasPaint left alone.
        QFETCH(double, radius);
        QFETCH(double, feather);
        const int64_t w = 300, h = 257;
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> pos(-radius, 300 + radius);
        for (int k = 0; k < 25; ++k) {
            const double x = pos(rng), y = pos(rng);
            const std::vector<uint8_t> before = randomCoverage(size_t(w * h), rng);
            MaskStore m(w, h);
            m.set(SharedBytes(before));
            // A blank store of the same size, stamped with the same disc only to learn which box
            // the brush visits.
            MaskStore painted(w, h);
            const QRect visited = m.unstamp(x, y, radius, feather);
            QCOMPARE(visited, painted.stamp(x, y, radius, feather));
            if (bytesOf(m.gray()) != referenceUnstamp(before, w, h, x, y, radius, feather))
                QFAIL(qPrintable(QString("disc at (%1, %2) differs").arg(x).arg(y)));
            QVERIFY(overlayMatchesGray(m));
            // set() found paint in the random bytes, and unstamp() leaves the flag true even when
            // a huge disc wipes the whole picture.
            QVERIFY(m.hasPaint());
        }
    }

    void eraserStrokeOverAPaintedStroke() {
        // An eraser stroke across a painted one, disc after disc as the canvas spaces them:
        // each disc applies the rule to what the one before left.
        const int64_t w = 240, h = 160;
        MaskStore m(w, h);
        for (double x = 20; x < 220; x += 4)
            m.stamp(x, 80, 30, 0.35);
        // Starts from what the store painted, so only the eraser is under test here.
        std::vector<uint8_t> expected = bytesOf(m.gray());
        for (double y = 0; y < 160; y += 2.4) {
            m.unstamp(120, y, 12, 0.6);
            // Unlike the brush, the eraser takes more with each pass: 255 under 118 leaves 137,
            // and a second pass leaves 73. The reference must therefore apply the same discs in
            // the same order.
            expected = referenceUnstamp(expected, w, h, 120, y, 12, 0.6);
        }
        QCOMPARE(bytesOf(m.gray()), expected);
        QVERIFY(overlayMatchesGray(m));
        // The eraser's core reaches 4.8 and its discs are 2.4 apart, so at least one covers this
        // pixel fully. The pixel checked next is some 60 columns away, out of the eraser's reach.
        QCOMPARE(int(m.gray()[80 * w + 120]), 0);
        QCOMPARE(int(m.gray()[80 * w + 60]), 255);
    }

    void unstampOutsideOrOverNothingChangesNothing() {
        MaskStore m(50, 50);
        QVERIFY(m.unstamp(-100, -100, 10, 0.35).isEmpty());
        // The box is visited although there is nothing to erase, and unlike stamp() this does not
        // set hasPaint().
        QVERIFY(!m.unstamp(25, 25, 10, 0.35).isEmpty());
        QVERIFY(!m.hasPaint());
        QCOMPARE(countPainted(m), 0);
        QVERIFY(m.unstamp(std::nan(""), 25, 10, 0.35).isEmpty());
    }

    void hasPaintIsRefreshedFromTheBytes() {
        MaskStore m(60, 60);
        m.stamp(20, 20, 6, 0.35);
        m.stamp(45, 45, 6, 0.35);
        // With feather 0 the eraser is full out to 11, which covers the whole dot of radius 6. The
        // other dot is about 35 away and untouched.
        m.unstamp(20, 20, 12, 0);
        m.refreshHasPaint();
        QVERIFY(m.hasPaint()); // the second dot is left
        m.unstamp(45, 45, 12, 0);
        QVERIFY(m.hasPaint()); // the stamp alone does not say
        m.refreshHasPaint();
        QVERIFY(!m.hasPaint());
        QCOMPARE(countPainted(m), 0);
        for (int i = 0; i < 4 * 3600; ++i)
            QCOMPARE(m.overlay()[i], uint8_t(0));
    }

    void hasPaintFoundAnywhere_data() {
        QTest::addColumn<int>("index"); // of the one painted byte of 5000; -1: none
        QTest::newRow("first byte") << 0;
        // This row and the next sit on either side of index 4096, where a scan in blocks of 4096
        // bytes passes to the remaining 904.
        QTest::newRow("end of the first block") << 4095;
        QTest::newRow("start of the rest") << 4096;
        QTest::newRow("last byte") << 4999;
        QTest::newRow("none") << -1;
    }
    void hasPaintFoundAnywhere() {
        QFETCH(int, index);
        MaskStore m(100, 50);
        std::vector<uint8_t> bytes(5000, 0);
        if (index >= 0)
            bytes[size_t(index)] = 1;
        m.set(SharedBytes(bytes));
        m.stamp(-2.5, 5.5, 3, 0.35); // grazes: shown as painted whatever the bytes
        QVERIFY(m.hasPaint());
        // In the row without paint the grazing stamp has left the flag true, so the refresh has to
        // turn it off. Without that stamp, set() alone would already have given the expected
        // answer.
        m.refreshHasPaint();
        QCOMPARE(m.hasPaint(), index >= 0);
    }

    void snapshotUnchangedByTheEraser() {
        MaskStore m(40, 40);
        m.stamp(20, 20, 10, 0.35);
        const SharedBytes snapshot = m.gray();
        // An independent copy, since the snapshot may share its storage with the store and could
        // change along with it.
        const std::vector<uint8_t> taken = bytesOf(snapshot);
        m.unstamp(20, 20, 6, 0.35);
        QCOMPARE(bytesOf(snapshot), taken);
        // Shows that the eraser really wrote; otherwise an unchanged snapshot would prove nothing.
        QCOMPARE(int(m.gray()[20 * 40 + 20]), 0);
    }

    void setTakesCoverage_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("painted");
        QTest::newRow("zeros") << 0 << false;
        QTest::newRow("one byte of 1") << 1 << true;
        QTest::newRow("one byte of 200") << 200 << true;
    }
    void setTakesCoverage() {
        QFETCH(int, value);
        QFETCH(bool, painted);
        MaskStore m(8, 4);
        m.stamp(4, 2, 3, 0); // something to replace
        std::vector<uint8_t> bytes(32, 0);
        // Byte 13 is column 5 of row 1.
        bytes[13] = uint8_t(value);
        m.set(SharedBytes(bytes));
        QCOMPARE(m.hasPaint(), painted);
        QCOMPARE(bytesOf(m.gray()), bytes);
        QVERIFY(overlayMatchesGray(m));
        // Painted, yet invisible: hasPaint() follows the coverage and not the tinted bytes.
        if (value == 1)
            for (int i = 0; i < 4; ++i)
                QCOMPARE(m.overlay()[4 * 13 + i], uint8_t(0));
    }

    void setKeepsExactlyOneByteAPixel() {
        MaskStore m(3, 2);
        // Eight bytes for six pixels: the surplus at the end is dropped.
        m.set(SharedBytes(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        QCOMPARE(bytesOf(m.gray()), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    }

    void clearEmptiesEverything() {
        MaskStore m(20, 20);
        m.stamp(10, 10, 6, 0.35);
        m.clear();
        QVERIFY(!m.hasPaint());
        QCOMPARE(countPainted(m), 0);
        for (int i = 0; i < 4 * 400; ++i)
            QCOMPARE(m.overlay()[i], uint8_t(0));
    }

    void snapshotUnchangedByLaterStrokes() {
        MaskStore m(40, 40);
        m.stamp(10, 10, 5, 0.35);
        const SharedBytes snapshot = m.gray(); // as an undo step takes it
        const std::vector<uint8_t> taken = bytesOf(snapshot);
        m.stamp(30, 30, 8, 0.35);
        // Goes over the first dot again, so it writes to pixels that are painted in the snapshot
        // as well.
        m.stamp(10, 10, 9, 0.1);
        QCOMPARE(bytesOf(snapshot), taken);
        QVERIFY(!(m.gray() == snapshot));

        // Restoring the snapshot shares it, and painting afterwards still leaves it alone.
        m.set(snapshot);
        QVERIFY(m.gray().sharesStorageWith(snapshot));
        // The first write after set() must move the store to storage of its own, or it would paint
        // into the undo step.
        m.stamp(20, 20, 4, 0.35);
        QCOMPARE(bytesOf(snapshot), taken);
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so its moc output is included below, after
// the definition.
SKIVO_TEST_MAIN(QCoreApplication, TestMaskStore)
#include "test_mask_store.moc"
