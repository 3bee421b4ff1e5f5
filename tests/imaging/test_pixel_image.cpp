// Copy-on-write bytes, the drawable image made from a picture, and pictures from packed
// bytes.
#include "isolated_test_main.h"
#include "imaging/pixel_image.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QTest>

using namespace skivo;

namespace {

// Checks the byte buffer, the QImage made from a picture, and the packed-to-four-byte conversion,
// comparing addresses as well as values so that an unwanted copy shows. The helper here builds the
// small pictures for the QImage tests: its buffer starts as all 255, so writing three bytes per
// pixel leaves the fourth opaque. Each test makes its own buffers, so none depends on another
// having run.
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

} // namespace

class TestPixelImage : public QObject {
    Q_OBJECT

  private slots:
    void copiesShareUntilWritten() {
        SharedBytes a(16, 7);
        SharedBytes b = a;
        QVERIFY(a.sharesStorageWith(b));
        const uint8_t* before = a.data();

        // b has to detach before the pointer is handed out; otherwise this write would also change
        // a[0].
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
        // An empty buffer has no storage to write to, so callers get null and must check the size
        // first.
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
        // 3 pixels times 4 bytes, with no padding at the end of a row.
        QCOMPARE(q.bytesPerLine(), qsizetype(12));
        QVERIFY(q.colorSpace() == sRGB());
        // Equal addresses prove the wrap. constBits() is needed because the non-const bits() may
        // detach the QImage and return a copy.
        QCOMPARE(static_cast<const void*>(q.constBits()), static_cast<const void*>(p.data.data()));
        QCOMPARE(q.pixel(2, 1), qRgb(10, 20, 30));
    }

    void qimageUnchangedWhenPictureIsWritten() {
        PixelImage p = filled(2, 2, 10, 20, 30);
        QImage q = makeQImage(p);
        // q still shares the storage, so this write must move p to new bytes and leave q's alone.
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
        // A 2 x 2 picture needs 16 bytes; 15 is one short.
        QVERIFY(makeQImage(PixelImage{2, 2, SharedBytes(15)}).isNull());
    }

    void packedBytes_data() {
        QTest::addColumn<int>("bands");
        QTest::newRow("rgb") << 3;
        QTest::newRow("rgbx") << 4;
    }
    void packedBytes() {
        QFETCH(int, bands);
        // The fourth input bytes, 0 and 9, must both come out as 255: that byte is ignored, not
        // copied.
        const std::vector<uint8_t> in = bands == 3 ? std::vector<uint8_t>{1, 2, 3, 4, 5, 6}
                                                   : std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 9};
        PixelImage p = pixelImageFromPacked(in.data(), 2, 1, bands);
        QCOMPARE(p.width, int64_t(2));
        QVERIFY(p.data == SharedBytes(std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    }
};

SKIVO_TEST_MAIN(QCoreApplication, TestPixelImage)
#include "test_pixel_image.moc"
