// The names File > Export proposes and writes: the proposed name for files of every kind and
// for image data, the suffix that follows the chosen format, and the dialog's filters.
#include "app_test_support.h"
#include "app/export_names.h"

#include <QTest>

using namespace skivo;
using namespace skivo::test;

// Checks the export naming functions on plain path strings, so no photo is opened and nothing is
// written. Slots ending in _data fill a table, and Qt Test runs the slot of the same name without
// that ending once per row. The rows share no state, so their order is free. ImageFormat has to be
// known as a metatype because table columns store their values as QVariant.
Q_DECLARE_METATYPE(skivo::ImageFormat)

class ExportNamesTest : public QObject {
    Q_OBJECT

  private slots:
    void proposedName_data() {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("name");
        QTest::addColumn<ImageFormat>("format");
        QTest::newRow("jpg") << "/photos/beach.jpg"
                             << "beach-edited.jpg" << ImageFormat::jpeg;
        QTest::newRow("JPG kept as spelled") << "/photos/IMG_0001.JPG"
                                             << "IMG_0001-edited.JPG" << ImageFormat::jpeg;
        QTest::newRow("jpeg") << "/photos/scan.jpeg"
                              << "scan-edited.jpeg" << ImageFormat::jpeg;
        QTest::newRow("png") << "/photos/shot.png"
                             << "shot-edited.png" << ImageFormat::png;
        QTest::newRow("webp") << "/photos/web.webp"
                              << "web-edited.webp" << ImageFormat::webp;
        QTest::newRow("tif") << "/photos/film.tif"
                             << "film-edited.tif" << ImageFormat::tiff;
        QTest::newRow("tiff") << "/photos/film.TIFF"
                              << "film-edited.TIFF" << ImageFormat::tiff;
        QTest::newRow("another format becomes png") << "/photos/phone.heic"
                                                    << "phone-edited.png" << ImageFormat::png;
        QTest::newRow("dots in the name") << "/photos/my.trip.2024.jpg"
                                          << "my.trip.2024-edited.jpg" << ImageFormat::jpeg;
        QTest::newRow("no suffix") << "/photos/README"
                                   << "README-edited.png" << ImageFormat::png;
        // The empty suffix after the last dot counts as none: the dot is dropped and .png added,
        // so "odd." doesn't become "odd.-edited.png".
        QTest::newRow("trailing dot") << "/photos/odd."
                                      << "odd-edited.png" << ImageFormat::png;
        // A name that is only a dot and a suffix is taken as a base name, so .jpg selects no JPEG
        // here and stays in front of -edited.
        QTest::newRow("all suffix") << "/photos/.jpg"
                                    << ".jpg-edited.png" << ImageFormat::png;
        // The dot belongs to the folder. Looking for the suffix in the whole path would find
        // "5/shot" instead of no suffix.
        QTest::newRow("dotted folder") << "/photos/v1.5/shot"
                                       << "shot-edited.png" << ImageFormat::png;
        QTest::newRow("image data") << QString() << "Skivo-edited.png" << ImageFormat::png;
    }

    void proposedName() {
        QFETCH(QString, photo);
        QFETCH(QString, name);
        QFETCH(ImageFormat, format);
        QCOMPARE(proposedExportName(photo), name);
        // Name and format come from two separate calls on the same path, and they have to agree,
        // or a .jpg name would be proposed along with PNG.
        QCOMPARE(proposedExportFormat(photo), format);
    }

    void suffixFollowsTheFormat_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<ImageFormat>("format");
        QTest::addColumn<QString>("written");
        QTest::newRow("added") << "/out/x" << ImageFormat::png << "/out/x.png";
        QTest::newRow("own kept") << "/out/x.png" << ImageFormat::png << "/out/x.png";
        QTest::newRow("own spelling kept") << "/out/x.JPEG" << ImageFormat::jpeg << "/out/x.JPEG";
        QTest::newRow("other format replaced")
            << "/out/x-edited.jpg" << ImageFormat::webp << "/out/x-edited.webp";
        QTest::newRow("tiff replaced") << "/out/x.tiff" << ImageFormat::png << "/out/x.png";
        QTest::newRow("to tiff") << "/out/x.png" << ImageFormat::tiff << "/out/x.tif";
        // Only the suffix of an export format is replaced. Here .heic is kept as part of the name,
        // and .jpg goes behind it.
        QTest::newRow("unknown suffix kept")
            << "/out/x.heic" << ImageFormat::jpeg << "/out/x.heic.jpg";
        QTest::newRow("dotted folder") << "/out.d/x" << ImageFormat::jpeg << "/out.d/x.jpg";
        QTest::newRow("all suffix") << "/out/.png" << ImageFormat::jpeg << "/out/.png.jpg";
    }

    void suffixFollowsTheFormat() {
        QFETCH(QString, typed);
        QFETCH(ImageFormat, format);
        QFETCH(QString, written);
        QCOMPARE(withExportSuffix(typed, format), written);
        // Applying the suffix a second time changes nothing: "/out/x.heic" gives
        // "/out/x.heic.jpg", which then stays as it is.
        QCOMPARE(withExportSuffix(written, format), written);
    }

    void filters() {
        QCOMPARE(exportFilters(),
                 (QStringList{"PNG image (*.png)", "JPEG image (*.jpg *.jpeg)",
                              "WebP image (*.webp)", "TIFF image (*.tif *.tiff)"}));
        // Each format must be found again from its own filter text, since that text is what a file
        // dialog reports as chosen.
        for (ImageFormat format : exportFormats())
            QCOMPARE(formatOfFilter(exportFilter(format)), std::optional(format));
        QCOMPARE(formatOfFilter("All files (*)"), std::nullopt);
    }
};

SKIVO_TEST_MAIN(QApplication, ExportNamesTest)
#include "export_names_test.moc"
