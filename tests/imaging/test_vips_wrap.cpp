// The libvips wrapper's failures are values: the step that failed and libvips' own text,
// each failure with its own text only (libvips' one global error buffer is cleared).
#include "isolated_test_main.h"
#include "imaging/vips_wrap.h"

#include <QCoreApplication>
#include <QTest>

using namespace skivo;

// Drives the wrapper into failures with input that cannot work, then reads the error from the
// returned image, which tests false when the step failed. A tiny 2 x 2 single-band image in memory
// serves the tests that need a valid one.
class TestVipsWrap : public QObject {
    Q_OBJECT

  private slots:
    void failureNamesTheStepAndLibvipsReason() {
        const QByteArray text("hello, this is text");
        const vips::Image header = vips::headerFromBuffer(text.constData(), size_t(text.size()));
        QVERIFY(!header);
        const QString step = QStringLiteral("reading header: ");
        QVERIFY2(header.error().message.startsWith(step), qPrintable(header.error().message));
        // Longer than the prefix means that a reason follows the step's name.
        QVERIFY(header.error().message.size() > step.size());
    }

    void eachFailureCarriesOnlyItsOwnText() {
        const uint8_t pixels[4] = {1, 2, 3, 4};
        const vips::Image image = vips::fromMemory(pixels, 4, 2, 2, 1);
        QVERIFY(image);
        // Column 5 lies outside an image 2 wide, so this fails and leaves text behind.
        const vips::Image first = vips::extractArea(image->get(), 5, 0, 1, 1);
        const QByteArray text("hello, this is text");
        const vips::Image second = vips::headerFromBuffer(text.constData(), size_t(text.size()));
        QVERIFY(!first && !second);
        // Read only after the second failure, so first must hold its own copy of the text.
        QVERIFY2(first.error().message.contains("extract_area"), qPrintable(first.error().message));
        QVERIFY2(!second.error().message.contains("extract_area"),
                 qPrintable(second.error().message));
    }

    void writeIntoTakesExactlyTheImagesBytes() {
        const uint8_t pixels[4] = {1, 2, 3, 4};
        const vips::Image image = vips::fromMemory(pixels, 4, 2, 2, 1);
        QVERIFY(image);
        uint8_t tooSmall[3] = {};
        // The image has 2 * 2 * 1 = 4 bytes; a size of 3 must be refused.
        QVERIFY(!vips::writeInto(image->get(), tooSmall, 3));
        uint8_t out[4] = {};
        QVERIFY(vips::writeInto(image->get(), out, 4));
        QCOMPARE(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(pixels, pixels + 4));
    }
};

SKIVO_TEST_MAIN(QCoreApplication, TestVipsWrap)
#include "test_vips_wrap.moc"
