// The formats' table against what the formats do: each suffix names its format, the MIME
// type is the one the system knows for the suffix, and a small picture with a transparent
// corner written through the format's codec comes back exactly when the table says it is
// lossless and keeps its transparency when the table says it keeps alpha.
#include "imaging/image_formats.h"
#include "imaging/image_writer.h"

#include <QGuiApplication>
#include <QImage>
#include <QMimeDatabase>
#include <QTest>

using namespace skivo;

class TestImageFormats : public QObject {
    Q_OBJECT

  private slots:
    void facts_data() {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < imageFormats().size(); ++i)
            QTest::newRow(imageFormats()[i].name.toUtf8().constData()) << int(i);
    }

    void facts() {
        QFETCH(int, row);
        const ImageFormatFacts& facts = imageFormats()[size_t(row)];
        QCOMPARE(&factsOf(facts.format), &facts);
        QCOMPARE(suffixOf(facts.format), facts.suffixes.first());
        QCOMPARE(formatName(facts.format), facts.name);
        for (const QString& suffix : facts.suffixes) {
            QCOMPARE(formatForSuffix(suffix), std::optional(facts.format));
            QCOMPARE(formatForSuffix(suffix.toUpper()), std::optional(facts.format));
            QCOMPARE(QMimeDatabase()
                         .mimeTypeForFile(QStringLiteral("photo.") + suffix,
                                          QMimeDatabase::MatchExtension)
                         .name(),
                     facts.mimeType);
        }
        // Lossy formats are the ones that take a quality.
        QCOMPARE(facts.quality, !facts.lossless);

        QImage picture(16, 12, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(x * 15, y * 20, 255 - x * 7, 255));
        picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
        const Expected<QByteArray> encoded = encodeImage(picture, facts.format);
        QVERIFY(encoded);
        const QImage back =
            QImage::fromData(encoded.value(), facts.qtCodec).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!back.isNull());
        QCOMPARE(back.size(), picture.size());
        QCOMPARE(qAlpha(back.pixel(0, 0)) == 0, facts.alpha);
        QCOMPARE(back.copy(1, 1, 15, 11) == picture.copy(1, 1, 15, 11), facts.lossless);
    }

    void sentences() {
        QCOMPARE(formatsWithSuffixes(),
                 QString("PNG (.png), JPEG (.jpg, .jpeg), WebP (.webp) or TIFF (.tif, .tiff)"));
        QCOMPARE(ownSuffixes(), QString("png, jpg, webp or tif"));
        QCOMPARE(formatForSuffix("gif"), std::nullopt);
        QCOMPARE(formatForSuffix(""), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestImageFormats)
#include "test_image_formats.moc"
