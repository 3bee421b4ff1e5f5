// Image data another program hands over, as a drop carries it: a picture that Qt encoded
// (PNG bytes), read through a byte source and decoded the way every photo is. Whatever its
// format and colour space, it arrives as sRGB on white with X = 255.
#include "imaging/image_source.h"
#include "isolated_test_main.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QTest>

using namespace skivo;

namespace {

// Encodes in memory. An empty array stands for failure, which is also what a null image gives,
// since QImage refuses to save one.
QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// Bytes that give no source become an Error too, so a caller sees both kinds of failure through
// ok().
Expected<PixelImage> dropped(const QImage& image) {
    const std::optional<ImageSource> source = ImageSource::fromBytes(pngOf(image));
    if (!source)
        return Error{QStringLiteral("no source")};
    return decodeImage(*source);
}

// Rows are packed with no padding, four bytes a pixel: in a picture 5 wide, column 2 of row 1
// starts at byte 4 * (1 * 5 + 2) = 28. The fourth byte, X, takes the alpha place, so comparing
// whole QRgb values checks it as well.
QRgb pixelAt(const PixelImage& p, int64_t x, int64_t y) {
    const int64_t i = 4 * (y * p.width + x);
    return qRgba(p.data[i], p.data[i + 1], p.data[i + 2], p.data[i + 3]);
}

} // namespace

// Expands to a declaration and a check that returns from the calling function on failure, so it
// belongs directly in a test's body, where `name` can be dereferenced afterwards.
#define DROPPED(name, image)                                                                       \
    const Expected<PixelImage> name = dropped(image);                                              \
    QVERIFY2(name.ok(), name.ok() ? "" : qPrintable(name.error().message))

class TestDroppedImage : public QObject {
    Q_OBJECT

  private slots:
    void roundTripKeepsBytes() {
        PixelImage p{5, 3, SharedBytes(60)};
        uint8_t* d = p.data.mutableData();
        // The products wrap at 256 (i = 16 gives 272, stored as 16), which varies the bytes. Each
        // X is 255 because the final comparison covers it and decoding sets it so.
        for (int i = 0; i < 60; ++i)
            d[i] = (i % 4 == 3) ? 255 : uint8_t(i * 17);
        DROPPED(back, makeQImage(p));
        QCOMPARE(back->width, int64_t(5));
        QCOMPARE(back->height, int64_t(3));
        QVERIFY(back->data == p.data);
    }

    void composesOnWhite_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("transparent") << QColor(0, 0, 0, 0) << qRgb(255, 255, 255);
        // Alpha 128 leaves 127/255 of the white: black gives 0 + 127, and half red keeps 128 + 127
        // = 255 in its red channel.
        QTest::newRow("half black") << QColor(0, 0, 0, 128) << qRgb(127, 127, 127);
        QTest::newRow("opaque") << QColor(12, 34, 56) << qRgb(12, 34, 56);
        QTest::newRow("half red") << QColor(255, 0, 0, 128) << qRgb(255, 127, 127);
    }
    void composesOnWhite() {
        QFETCH(QColor, colour);
        QFETCH(QRgb, expected);
        QImage in(4, 3, QImage::Format_ARGB32);
        in.fill(colour);
        DROPPED(out, in);
        QCOMPARE(out->data.size(), size_t(48));
        for (int64_t y = 0; y < 3; ++y)
            for (int64_t x = 0; x < 4; ++x)
                QCOMPARE(pixelAt(*out, x, y), expected | 0xff000000u);
    }

    void onePixelGivesFourBytes() {
        QImage in(1, 1, QImage::Format_RGB32);
        in.fill(Qt::blue);
        DROPPED(out, in);
        QCOMPARE(out->data.size(), size_t(4));
        QCOMPARE(pixelAt(*out, 0, 0), qRgb(0, 0, 255));
    }

    void greyGivesEqualChannels() {
        QImage in(3, 1, QImage::Format_Grayscale8);
        // With a single row, bits() can be indexed by column; further rows would start at QImage's
        // 4-byte alignment.
        in.bits()[0] = 0;
        in.bits()[1] = 100;
        in.bits()[2] = 250;
        DROPPED(out, in);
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
        // Only labels the pixels and leaves their numbers alone, so the conversion is left to the
        // decoder.
        in.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        DROPPED(out, in);
        const QRgb red = pixelAt(*out, 0, 0);
        // Ranges, since clipping an out-of-gamut colour may round a few steps off pure red.
        QVERIFY(qRed(red) >= 250 && qGreen(red) <= 10 && qBlue(red) <= 10);
        const QRgb orange = pixelAt(*out, 1, 0);
        QVERIFY(qRed(orange) > 200); // P3 is wider: the same numbers are more saturated
        QCOMPARE(qAlpha(orange), 255);
    }

    void nullImageGivesNothing() { QVERIFY(!ImageSource::fromBytes(pngOf(QImage()))); }
};

// QImage and its PNG encoder need no GUI application.
SKIVO_TEST_MAIN(QCoreApplication, TestDroppedImage)
#include "test_dropped_image.moc"
