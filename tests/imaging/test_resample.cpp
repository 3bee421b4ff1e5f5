// Lanczos resampling of packed 1- and 4-band buffers onto an exact destination size.
#include "isolated_test_main.h"
#include "imaging/resample.h"

#include <QCoreApplication>
#include <QTest>
#include <cstring>
#include <tuple>

using namespace skivo;

// Checks the resampler by properties of its output rather than by stored pictures: constants stay
// constant, a step neither wraps nor shifts, and an area equals the same cut of the whole result.
// The tests build a packed source, with no padding between rows, and index the output the same
// way. The _data functions supply sizes and band counts, and Qt Test runs the matching test once
// per row, so a new case needs only a new row.
class TestResample : public QObject {
    Q_OBJECT

  private slots:
    void exactSizeAndBandsKept_data() {
        QTest::addColumn<int>("bands");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        // Each size pair runs with both band counts, from a single pixel enlarged to strong
        // shrinking on one axis only.
        for (int bands : {1, 4}) {
            const QList<QPair<QSize, QSize>> cases = {
                {{1, 1}, {512, 512}},     {{3072, 17}, {512, 512}}, {{513, 700}, {512, 512}},
                {{512, 512}, {513, 700}}, {{512, 512}, {3071, 1}},  {{1000, 999}, {7, 3}},
                {{37, 41}, {36, 42}}};
            for (const auto& c : cases)
                QTest::addRow("%d bands %dx%d to %dx%d", bands, c.first.width(), c.first.height(),
                              c.second.width(), c.second.height())
                    << bands << c.first << c.second;
        }
    }
    void exactSizeAndBandsKept() {
        QFETCH(int, bands);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        // One constant per band: every output pixel keeps exactly those values, so bands
        // stay separate and a fourth band is not taken for alpha (no premultiplication).
        const uint8_t constants[4] = {200, 100, 50, 0};
        // The size_t cast comes first so that the whole product is computed in size_t, not int.
        std::vector<uint8_t> src(size_t(from.width()) * from.height() * bands);
        // With 4 bands a pixel starts at every multiple of 4, so i % 4 is the band. The last
        // constant is 0 on purpose: taken as alpha, it would wipe out the other three.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = bands == 1 ? 77 : constants[i % 4];
        const auto out =
            resampleBands(src.data(), from.width(), from.height(), bands, to.width(), to.height())
                .value();
        QCOMPARE(out.size(), size_t(to.width()) * to.height() * bands);
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] != (bands == 1 ? 77 : constants[i % 4]))
                QFAIL(qPrintable(QString("byte %1 is %2").arg(i).arg(out[i])));
    }

    void overshootIsClampedNotWrapped_data() {
        QTest::addColumn<int>("toWidth");
        QTest::newRow("down") << 37;
        QTest::newRow("up") << 301;
    }
    void overshootIsClampedNotWrapped() {
        QFETCH(int, toWidth);
        // A hard black-to-white step: Lanczos rings past 0 and 255 on both sides.
        const int w = 100, h = 4;
        std::vector<uint8_t> src(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                src[size_t(y * w + x)] = x < w / 2 ? 0 : 255;
        // The height stays at h, so only the horizontal axis is scaled.
        const auto out = resampleBands(src.data(), w, h, 1, toWidth, h).value();
        for (int x = 0; x < toWidth; ++x) {
            // Indexing by x alone reads the first row; the source rows are identical, so it stands
            // for the others.
            const int v = out[size_t(x)];
            // Pixels within 3 of the step are left out, as the edge is blurred there. For 37 wide
            // the middle is 18, so x 0 to 14 must be dark and 22 to 36 bright. A value wrapped
            // from just below 0 would be near 255 and fail.
            if (x < toWidth / 2 - 3)
                QVERIFY2(v < 40, qPrintable(QString("x %1: %2").arg(x).arg(v)));
            if (x > toWidth / 2 + 3)
                QVERIFY2(v > 215, qPrintable(QString("x %1: %2").arg(x).arg(v)));
        }
    }

    void pixelCentresStayAligned_data() {
        QTest::addColumn<bool>("across");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        for (bool across : {true, false}) {
            const char* axis = across ? "across" : "down";
            // The source lengths are all even, so the step at from / 2 splits the line into equal
            // halves. An odd length would break the mirror symmetry the test relies on.
            for (const auto& [from, to] : {std::pair{100, 37},
                                           {100, 71},
                                           {720, 512},
                                           {100, 141},
                                           {512, 720},
                                           {100, 190},
                                           {100, 301}})
                QTest::addRow("%s %d to %d", axis, from, to) << across << from << to;
        }
    }
    void pixelCentresStayAligned() {
        QFETCH(bool, across);
        QFETCH(int, from);
        QFETCH(int, to);
        // A step in the middle of the source: mirrored, it is its own complement, and so
        // must the result be unless the picture moved (by a fraction of a pixel or more).
        const int lines = 3;
        // The tested axis gets the length from, the other only 3 lines, which keep their number.
        const int w = across ? from : lines, h = across ? lines : from;
        std::vector<uint8_t> src(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                src[size_t(y * w + x)] = (across ? x : y) < from / 2 ? 0 : 255;
        const int dw = across ? to : lines, dh = across ? lines : to;
        const auto out = resampleBands(src.data(), w, h, 1, dw, dh).value();
        for (int i = 0; i < to; ++i) {
            // Walks along the scaled axis: neighbouring bytes of the first row when across, the
            // first byte of each row (dw apart) when down.
            const auto at = [&](int p) { return int(out[size_t(across ? p : p * dw)]); };
            // For 37 pixels, 0 pairs with 36, and 18 with itself, so the middle value must be 127
            // or 128. A shifted picture brightens or darkens both partners near the step, and the
            // sum leaves 255.
            const int sum = at(i) + at(to - 1 - i);
            QVERIFY2(std::abs(sum - 255) <= 2,
                     qPrintable(QString("%1 + %2 at %3").arg(at(i)).arg(at(to - 1 - i)).arg(i)));
        }
    }

    void sameSizeCopies() {
        const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8};
        // Every byte must come back exactly, including the fourth band, with no filtering at equal
        // size.
        QCOMPARE(resampleBands(src.data(), 2, 1, 4, 2, 1).value(), src);
    }

    void badArgumentsFail() {
        const uint8_t px[4] = {};
        // Three bands are refused even though the buffer is large enough for the one source pixel.
        QVERIFY(!resampleBands(px, 1, 1, 3, 2, 2).ok());
        QVERIFY(!resampleBands(px, 1, 1, 1, 0, 2).ok());
        // An area reaching outside the destination, or an empty one.
        QVERIFY(!resampleBandsArea(px, 1, 1, 1, 4, 4, QRect(2, 2, 3, 1)).ok());
        // An area is refused, not trimmed to the part that lies inside.
        QVERIFY(!resampleBandsArea(px, 1, 1, 1, 4, 4, QRect(-1, 0, 2, 2)).ok());
        QVERIFY(!resampleBandsArea(px, 1, 1, 1, 4, 4, QRect(1, 1, 0, 2)).ok());
    }

    void areaIsTheCutOfTheWhole_data() {
        QTest::addColumn<int>("bands");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<QRect>("area");
        // Every way of scaling an axis: repeated then Lanczos (up to twice), bicubic (beyond),
        // Lanczos alone, box then Lanczos (four times smaller and more), and a kept axis.
        const QList<std::tuple<QSize, QSize, QRect>> cases = {
            {{512, 512}, {720, 720}, {210, 285, 400, 150}},
            {{512, 512}, {720, 720}, {0, 0, 37, 720}},
            {{512, 512}, {720, 720}, {719, 719, 1, 1}},
            {{512, 512}, {720, 720}, {600, 0, 120, 9}},
            {{512, 512}, {513, 513}, {0, 500, 513, 13}},
            {{512, 512}, {1100, 1030}, {3, 1000, 1097, 30}},
            {{512, 512}, {1100, 1030}, {540, 500, 17, 19}},
            {{512, 512}, {300, 512}, {0, 200, 300, 11}},
            {{512, 512}, {300, 512}, {299, 0, 1, 512}},
            {{512, 512}, {100, 90}, {40, 0, 60, 45}},
            {{512, 512}, {700, 530}, {100, 100, 500, 430}},
            {{512, 512}, {700, 530}, {0, 0, 700, 530}}};
        // The areas touch corners and edges as well as the interior, because kernels near an edge
        // of the area still need source pixels beyond it.
        for (int bands : {1, 4})
            for (const auto& [from, to, area] : cases)
                QTest::addRow("%d bands %dx%d to %dx%d, %dx%d at %d,%d", bands, from.width(),
                              from.height(), to.width(), to.height(), area.width(), area.height(),
                              area.x(), area.y())
                    << bands << from << to << area;
    }
    void areaIsTheCutOfTheWhole() {
        QFETCH(int, bands);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QFETCH(QRect, area);
        // Detail everywhere (so every kernel tap matters) and hard edges (so rings clamp).
        std::vector<uint8_t> src(size_t(from.width()) * from.height() * bands);
        // A fixed seed gives the same bytes on every run, so a failing row can be reproduced.
        uint32_t state = 12345;
        for (size_t i = 0; i < src.size(); ++i) {
            // Unsigned arithmetic wraps by definition, which this generator relies on.
            state = state * 1664525u + 1013904223u;
            // Every third block of 4096 bytes is noise, taken from the top bits since the low bits
            // of such a generator repeat quickly. The other blocks alternate runs of 128 black and
            // 128 white bytes.
            src[i] = (i / 4096) % 3 == 0 ? uint8_t(state >> 24) : uint8_t(i % 256 < 128 ? 0 : 255);
        }
        const std::vector<uint8_t> whole =
            resampleBands(src.data(), from.width(), from.height(), bands, to.width(), to.height())
                .value();
        const std::vector<uint8_t> part = resampleBandsArea(src.data(), from.width(), from.height(),
                                                            bands, to.width(), to.height(), area)
                                              .value();
        QCOMPARE(part.size(), size_t(area.width()) * area.height() * bands);
        const size_t line = size_t(area.width()) * bands;
        for (int y = 0; y < area.height(); ++y) {
            // Start of the area's row within the whole: for x 210, y 285 in a 720 wide result with
            // 4 bands, (285 * 720 + 210) * 4 = 821640.
            const uint8_t* expected =
                whole.data() + (size_t(area.y() + y) * to.width() + area.x()) * bands;
            // No tolerance: area and whole must round alike, or separately computed pieces would
            // not join invisibly.
            if (std::memcmp(part.data() + y * line, expected, line) != 0)
                QFAIL(qPrintable(QString("row %1 of the area differs").arg(y)));
        }
    }
};

SKIVO_TEST_MAIN(QCoreApplication, TestResample)
#include "test_resample.moc"
