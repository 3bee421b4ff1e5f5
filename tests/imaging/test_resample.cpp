// Lanczos resampling of packed 1- and 4-band buffers onto an exact destination size.
#include "isolated_test_main.h"
#include "resample.h"
#include "vips_wrap.h"

#include <QCoreApplication>
#include <QTest>

using namespace skivo;

class TestResample : public QObject {
    Q_OBJECT

  private slots:
    void exactSizeAndBandsKept_data() {
        QTest::addColumn<int>("bands");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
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
        std::vector<uint8_t> src(size_t(from.width()) * from.height() * bands);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = bands == 1 ? 77 : constants[i % 4];
        const auto out =
            resampleBands(src.data(), from.width(), from.height(), bands, to.width(), to.height());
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
        const auto out = resampleBands(src.data(), w, h, 1, toWidth, h);
        for (int x = 0; x < toWidth; ++x) {
            const int v = out[size_t(x)];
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
        const int w = across ? from : lines, h = across ? lines : from;
        std::vector<uint8_t> src(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                src[size_t(y * w + x)] = (across ? x : y) < from / 2 ? 0 : 255;
        const int dw = across ? to : lines, dh = across ? lines : to;
        const auto out = resampleBands(src.data(), w, h, 1, dw, dh);
        for (int i = 0; i < to; ++i) {
            const auto at = [&](int p) { return int(out[size_t(across ? p : p * dw)]); };
            const int sum = at(i) + at(to - 1 - i);
            QVERIFY2(std::abs(sum - 255) <= 2,
                     qPrintable(QString("%1 + %2 at %3").arg(at(i)).arg(at(to - 1 - i)).arg(i)));
        }
    }

    void sameSizeCopies() {
        const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8};
        QCOMPARE(resampleBands(src.data(), 2, 1, 4, 2, 1), src);
    }

    void badArgumentsThrow() {
        const uint8_t px[4] = {};
        QVERIFY_THROWS_EXCEPTION(VipsError, resampleBands(px, 1, 1, 3, 2, 2));
        QVERIFY_THROWS_EXCEPTION(VipsError, resampleBands(px, 1, 1, 1, 0, 2));
    }
};

SKIVO_TEST_MAIN(QCoreApplication, TestResample)
#include "test_resample.moc"
