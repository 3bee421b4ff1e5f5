// Copy-on-write bytes, the drawable image made from a picture, and the conversion from a
// decoded QImage of any format and colour space.
#include "isolated_test_main.h"
#include "pixel_image.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QPainter>
#include <QTest>

using namespace skivo;

namespace {

PixelImage filled(int64_t w, int64_t h, uint8_t r, uint8_t g, uint8_t b) {
    PixelImage p{w, h, SharedBytes(size_t(4 * w * h), 255)};
    uint8_t* d = p.data.mutableData();
    for (int64_t i = 0; i < w * h; ++i) {
        d[4 * i] = r;
        d[4 * i + 1] = g;
        d[4 * i + 2] = b;
    }
    return p;
}

QRgb pixelAt(const PixelImage& p, int64_t x, int64_t y) {
    const int64_t i = 4 * (y * p.width + x);
    return qRgba(p.data[i], p.data[i + 1], p.data[i + 2], p.data[i + 3]);
}

} // namespace

class TestPixelImage : public QObject {
    Q_OBJECT

  private slots:
    void copiesShareUntilWritten() {
        SharedBytes a(16, 7);
        SharedBytes b = a;
        QVERIFY(a.sharesStorageWith(b));
        const uint8_t* before = a.data();

        b.mutableData()[0] = 9;
        QVERIFY(!a.sharesStorageWith(b));
        QCOMPARE(a[0], uint8_t(7));
        QCOMPARE(b[0], uint8_t(9));
        QCOMPARE(a.data(), before); // the untouched copy keeps its storage

        // A sole owner writes in place.
        const uint8_t* own = b.data();
        QCOMPARE(static_cast<const uint8_t*>(b.mutableData()), own);
    }

    void equalityComparesBytes() {
        SharedBytes a(std::vector<uint8_t>{1, 2, 3});
        QVERIFY(a == SharedBytes(std::vector<uint8_t>{1, 2, 3}));
        QVERIFY(!(a == SharedBytes(std::vector<uint8_t>{1, 2, 4})));
        QVERIFY(!(a == SharedBytes(std::vector<uint8_t>{1, 2})));
        QVERIFY(SharedBytes() == SharedBytes(std::vector<uint8_t>{}));
        QVERIFY(SharedBytes().mutableData() == nullptr);
    }

    void srgbIsOneObject() {
        QCOMPARE(&sRGB(), &sRGB());
        QVERIFY(sRGB() == QColorSpace(QColorSpace::SRgb));
    }

    void qimageWrapsBytesWithoutCopy() {
        PixelImage p = filled(3, 2, 10, 20, 30);
        QImage q = makeQImage(p);
        QCOMPARE(q.format(), QImage::Format_RGBX8888);
        QCOMPARE(q.size(), QSize(3, 2));
        QCOMPARE(q.bytesPerLine(), qsizetype(12));
        QVERIFY(q.colorSpace() == sRGB());
        QCOMPARE(static_cast<const void*>(q.constBits()), static_cast<const void*>(p.data.data()));
        QCOMPARE(q.pixel(2, 1), qRgb(10, 20, 30));
    }

    void qimageUnchangedWhenPictureIsWritten() {
        PixelImage p = filled(2, 2, 10, 20, 30);
        QImage q = makeQImage(p);
        p.data.mutableData()[0] = 200;
        QCOMPARE(q.pixel(0, 0), qRgb(10, 20, 30));
        QCOMPARE(p.data[0], uint8_t(200));

        // The QImage outlives the picture it came from.
        QImage kept;
        {
            PixelImage temp = filled(1, 1, 1, 2, 3);
            kept = makeQImage(temp);
        }
        QCOMPARE(kept.pixel(0, 0), qRgb(1, 2, 3));
    }

    void qimageOfMalformedPictureIsNull() {
        QVERIFY(makeQImage(PixelImage{}).isNull());
        QVERIFY(makeQImage(PixelImage{2, 2, SharedBytes(15)}).isNull());
    }

    void roundTripKeepsBytes() {
        PixelImage p{5, 3, SharedBytes(60)};
        uint8_t* d = p.data.mutableData();
        for (int i = 0; i < 60; ++i)
            d[i] = (i % 4 == 3) ? 255 : uint8_t(i * 17);
        auto back = pixelImageFromQImage(makeQImage(p));
        QVERIFY(back);
        QCOMPARE(back->width, int64_t(5));
        QCOMPARE(back->height, int64_t(3));
        QVERIFY(back->samePicture(p));
    }

    void conversionComposesOnWhite_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("transparent") << QColor(0, 0, 0, 0) << qRgb(255, 255, 255);
        QTest::newRow("half black") << QColor(0, 0, 0, 128) << qRgb(127, 127, 127);
        QTest::newRow("opaque") << QColor(12, 34, 56) << qRgb(12, 34, 56);
        QTest::newRow("half red") << QColor(255, 0, 0, 128) << qRgb(255, 127, 127);
    }
    void conversionComposesOnWhite() {
        QFETCH(QColor, colour);
        QFETCH(QRgb, expected);
        QImage in(4, 3, QImage::Format_ARGB32);
        in.fill(colour);
        auto out = pixelImageFromQImage(in);
        QVERIFY(out);
        QCOMPARE(out->data.size(), size_t(48));
        for (int64_t y = 0; y < 3; ++y)
            for (int64_t x = 0; x < 4; ++x)
                QCOMPARE(pixelAt(*out, x, y), expected | 0xff000000u);
    }

    void onePixelGivesFourBytes() {
        QImage in(1, 1, QImage::Format_RGB32);
        in.fill(Qt::blue);
        auto out = pixelImageFromQImage(in);
        QVERIFY(out);
        QCOMPARE(out->data.size(), size_t(4));
        QCOMPARE(pixelAt(*out, 0, 0), qRgb(0, 0, 255));
    }

    void greyGivesEqualChannels() {
        QImage in(3, 1, QImage::Format_Grayscale8);
        in.bits()[0] = 0;
        in.bits()[1] = 100;
        in.bits()[2] = 250;
        auto out = pixelImageFromQImage(in);
        QVERIFY(out);
        for (int64_t x = 0; x < 3; ++x) {
            const QRgb c = pixelAt(*out, x, 0);
            QCOMPARE(qRed(c), int(in.bits()[x]));
            QCOMPARE(qGreen(c), qRed(c));
            QCOMPARE(qBlue(c), qRed(c));
        }
    }

    void otherColourSpaceBecomesSrgb() {
        // Pure Display P3 red lies outside sRGB: it lands on sRGB red, while a P3 orange
        // changes its bytes.
        QImage in(2, 1, QImage::Format_RGB32);
        in.setPixel(0, 0, qRgb(255, 0, 0));
        in.setPixel(1, 0, qRgb(200, 100, 50));
        in.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        auto out = pixelImageFromQImage(in);
        QVERIFY(out);
        const QRgb red = pixelAt(*out, 0, 0);
        QVERIFY(qRed(red) >= 250 && qGreen(red) <= 10 && qBlue(red) <= 10);
        const QRgb orange = pixelAt(*out, 1, 0);
        QVERIFY(qRed(orange) > 200); // P3 is wider: the same numbers are more saturated
        QCOMPARE(qAlpha(orange), 255);
    }

    void nullImageGivesNothing() { QVERIFY(!pixelImageFromQImage(QImage())); }

    void packedBytes_data() {
        QTest::addColumn<int>("bands");
        QTest::newRow("rgb") << 3;
        QTest::newRow("rgbx") << 4;
    }
    void packedBytes() {
        QFETCH(int, bands);
        const std::vector<uint8_t> in = bands == 3 ? std::vector<uint8_t>{1, 2, 3, 4, 5, 6}
                                                   : std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 9};
        PixelImage p = pixelImageFromPacked(in.data(), 2, 1, bands);
        QCOMPARE(p.width, int64_t(2));
        QVERIFY(p.data == SharedBytes(std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    }
};

SKIVO_TEST_MAIN(QCoreApplication, TestPixelImage)
#include "test_pixel_image.moc"
