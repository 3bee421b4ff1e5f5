// The full-size photo writer with real files: each format written and read back by libvips
// (lossless ones byte for byte, lossy ones within a bound), the metadata rules read back with
// exiftool and libvips, and failures that leave an existing file as it was.
#include "imaging/image_writer.h"
#include "isolated_test_main.h"
#include "imaging/source_metadata.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <vector>
// GLib's headers name a field `signals`, which Qt defines as a keyword.
#undef signals
#include <vips/vips.h>

using namespace skivo;
using skivo::test::readFile;
using skivo::test::writeFile;

namespace {

// Samples of a photo, row-major with interleaved bands; 8-bit photos use values up to 255.
struct Samples {
    int width = 0;
    int height = 0;
    int bands = 0;
    bool deep = false;
    std::vector<int> values;

    int at(int x, int y, int band) const { return values[size_t((y * width + x) * bands + band)]; }
};

bool hasAlphaBand(int bands) {
    return bands == 2 || bands == 4;
}

// Smooth gradients (a lossy codec keeps them close), a different one in each band; 16-bit
// photos also vary in their low byte, so that a cut to 8 bits would show. The alpha band,
// when there is one, fades from opaque to nearly transparent across.
Samples gradient(int width, int height, int bands, bool deep) {
    Samples s{width, height, bands, deep, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b) {
                const bool alpha = hasAlphaBand(bands) && b == bands - 1;
                const int v8 = alpha ? 255 - x * 200 / width : x * 2 + y + b * 20;
                s.values.push_back(deep ? v8 * 257 - (alpha ? 0 : (x * 7 + y * 13) % 200) : v8);
            }
    return s;
}

VipsImagePtr toVips(const Samples& s) {
    std::vector<uint8_t> bytes;
    if (s.deep) {
        std::vector<uint16_t> wide(s.values.begin(), s.values.end());
        bytes.assign(reinterpret_cast<const uint8_t*>(wide.data()),
                     reinterpret_cast<const uint8_t*>(wide.data() + wide.size()));
    } else {
        bytes.assign(s.values.begin(), s.values.end());
    }
    VipsImage* raw =
        vips_image_new_from_memory_copy(bytes.data(), bytes.size(), s.width, s.height, s.bands,
                                        s.deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    const VipsInterpretation interpretation =
        s.bands <= 2 ? (s.deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                     : (s.deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
    VipsImage* out = nullptr;
    vips_copy(raw, &out, "interpretation", interpretation, nullptr);
    g_object_unref(raw);
    return VipsImagePtr(out);
}

VipsImagePtr load(const QString& path) {
    return VipsImagePtr(vips_image_new_from_file(QFile::encodeName(path).constData(), nullptr));
}

Samples samplesOf(VipsImage* image) {
    Samples s{vips_image_get_width(image),
              vips_image_get_height(image),
              vips_image_get_bands(image),
              image->BandFmt == VIPS_FORMAT_USHORT,
              {}};
    size_t size = 0;
    void* memory = vips_image_write_to_memory(image, &size);
    if (!memory)
        return s;
    if (s.deep) {
        const auto* p = static_cast<const uint16_t*>(memory);
        s.values.assign(p, p + size / 2);
    } else {
        const auto* p = static_cast<const uint8_t*>(memory);
        s.values.assign(p, p + size);
    }
    g_free(memory);
    return s;
}

// What an 8-bit format without alpha should hold: alpha flattened on white in the photo's
// depth, then the top byte of 16-bit samples.
Samples flattenedEightBit(const Samples& in, bool keepAlpha, bool toRgb) {
    const double full = in.deep ? 65535.0 : 255.0;
    const bool alpha = hasAlphaBand(in.bands);
    const int colours = alpha ? in.bands - 1 : in.bands;
    Samples out{in.width, in.height, 0, false, {}};
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const auto eight = [&](double v) { return in.deep ? int(v) >> 8 : int(v); };
            std::vector<int> pixel;
            for (int b = 0; b < colours; ++b) {
                double v = in.at(x, y, b);
                if (alpha && !keepAlpha) {
                    const double a = in.at(x, y, in.bands - 1) / full;
                    v = v * a + full * (1.0 - a);
                }
                pixel.push_back(eight(v));
            }
            if (toRgb && colours == 1)
                pixel = {pixel[0], pixel[0], pixel[0]};
            if (alpha && keepAlpha)
                pixel.push_back(eight(in.at(x, y, in.bands - 1)));
            out.bands = int(pixel.size());
            out.values.insert(out.values.end(), pixel.begin(), pixel.end());
        }
    return out;
}

int largestDifference(const Samples& a, const Samples& b) {
    int largest = 0;
    for (size_t i = 0; i < a.values.size() && i < b.values.size(); ++i)
        largest = std::max(largest, std::abs(a.values[i] - b.values[i]));
    return largest;
}

QByteArray builtInProfile(const char* name) {
    VipsBlob* blob = nullptr;
    if (vips_profile_load(name, &blob, nullptr) != 0 || !blob)
        return {};
    size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

QByteArray profileOf(VipsImage* image) {
    const void* data = nullptr;
    size_t size = 0;
    if (!vips_image_get_typeof(image, VIPS_META_ICC_NAME) ||
        vips_image_get_blob(image, VIPS_META_ICC_NAME, &data, &size) != 0)
        return {};
    return QByteArray(static_cast<const char*>(data), qsizetype(size));
}

void setProfile(VipsImage* image, const QByteArray& profile) {
    vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, profile.constData(),
                             size_t(profile.size()));
}

VipsImagePtr cmykPhoto() {
    Samples ink = gradient(32, 24, 4, false);
    VipsImagePtr raw = toVips(ink);
    VipsImage* out = nullptr;
    vips_copy(raw.get(), &out, "interpretation", VIPS_INTERPRETATION_CMYK, nullptr);
    return VipsImagePtr(out);
}

bool save(VipsImage* image, const QString& path) {
    return vips_image_write_to_file(image, QFile::encodeName(path).constData(), nullptr) == 0;
}

QString exiftool() {
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

// exiftool's reading of the tags, numbers as numbers (Orientation 1, not its name).
QJsonObject tagsOf(const QString& path, const QStringList& tags = {}) {
    QProcess run;
    QStringList arguments{"-j", "-n"};
    for (const QString& tag : tags)
        arguments << "-" + tag;
    run.start(exiftool(), arguments << path);
    if (!run.waitForFinished(60000))
        return {};
    return QJsonDocument::fromJson(run.readAllStandardOutput()).array().first().toObject();
}

bool exiftoolWrites(const QString& path, const QStringList& assignments) {
    QProcess run;
    run.start(exiftool(), QStringList{"-q", "-overwrite_original"} + assignments << path);
    return run.waitForFinished(60000) && run.exitStatus() == QProcess::NormalExit &&
           run.exitCode() == 0;
}

// The types of a PNG file's chunks, in order.
QStringList pngChunks(const QString& path) {
    const QByteArray png = readFile(path);
    QStringList types;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
        const qsizetype length = qsizetype(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        types << QString::fromLatin1(png.mid(at + 4, 4));
        at += 12 + length;
    }
    return types;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestPhotoWriter : public QObject {
    Q_OBJECT

  private slots:
    void suffixes_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("format"); // -1: none
        QTest::newRow("png") << "png" << int(ImageFormat::png);
        QTest::newRow("JPG") << "JPG" << int(ImageFormat::jpeg);
        QTest::newRow("jpeg") << "jpeg" << int(ImageFormat::jpeg);
        QTest::newRow("WebP") << "WebP" << int(ImageFormat::webp);
        QTest::newRow("tif") << "tif" << int(ImageFormat::tiff);
        QTest::newRow("TIFF") << "TIFF" << int(ImageFormat::tiff);
        QTest::newRow("gif") << "gif" << -1;
        QTest::newRow("with a dot") << ".png" << -1;
    }
    void suffixes() {
        QFETCH(QString, suffix);
        QFETCH(int, format);
        const std::optional<ImageFormat> found = formatForSuffix(suffix);
        QCOMPARE(found ? int(*found) : -1, format);
        // The suffix Skivo gives a file names its format again.
        if (found)
            QCOMPARE(formatForSuffix(suffixOf(*found)), found);
    }

    // Each format, each band count and depth: the file holds the photo, as near as the format
    // allows, with the bands and depth it can carry.
    void pixelsRoundTrip_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("bands");
        QTest::addColumn<bool>("deep");
        for (const ImageFormat format :
             {ImageFormat::png, ImageFormat::tiff, ImageFormat::jpeg, ImageFormat::webp})
            for (int bands = 1; bands <= 4; ++bands)
                for (const bool deep : {false, true})
                    QTest::addRow("%s %d bands %d-bit", qPrintable(formatName(format)), bands,
                                  deep ? 16 : 8)
                        << int(format) << bands << deep;
    }
    void pixelsRoundTrip() {
        QFETCH(int, format);
        QFETCH(int, bands);
        QFETCH(bool, deep);
        const auto chosen = ImageFormat(format);
        QTemporaryDir dir;
        const QString path = dir.filePath("out." + suffixOf(chosen));
        const Samples photo = gradient(64, 48, bands, deep);
        const VipsImagePtr image = toVips(photo);
        const Expected<Done> written = writePhotoFile(image.get(), path, {chosen, 95});
        QVERIFY2(written.ok(),
                 qPrintable(written ? QString()
                                    : written.error().message + " " + written.error().detail));
        QCOMPARE(filesIn(dir.path()), QStringList{"out." + suffixOf(chosen)});
        const VipsImagePtr back = load(path);
        QVERIFY(back);
        const Samples read = samplesOf(back.get());
        QCOMPARE(read.width, photo.width);
        QCOMPARE(read.height, photo.height);
        switch (chosen) {
        case ImageFormat::png:
        case ImageFormat::tiff:
            QCOMPARE(read.bands, photo.bands);
            QCOMPARE(read.deep, photo.deep);
            QVERIFY(read.values == photo.values);
            break;
        case ImageFormat::jpeg: {
            const Samples expected = flattenedEightBit(photo, false, false);
            QCOMPARE(read.bands, expected.bands);
            QVERIFY(!read.deep);
            QCOMPARE_LE(largestDifference(read, expected), 8);
            break;
        }
        case ImageFormat::webp: {
            const Samples expected = flattenedEightBit(photo, true, true);
            QCOMPARE(read.bands, expected.bands);
            QVERIFY(!read.deep);
            QCOMPARE_LE(largestDifference(read, expected), 8);
            break;
        }
        }
    }

    // A camera photo, turned by its EXIF tag (and its XMP's), with EXIF, XMP and IPTC and
    // the thumbnails of EXIF and Photoshop: the export keeps the camera's make, date and
    // exposure, the XMP and the keywords (in XMP for WebP, which has no IPTC), says in
    // EXIF and XMP that the pixels are upright, and drops the thumbnails, which show the
    // photo before it was edited. TIFF files get the EXIF in the file's own byte order,
    // whatever the camera's was.
    void metadataKept_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("PNG") << int(ImageFormat::png) << false;
        QTest::newRow("JPEG") << int(ImageFormat::jpeg) << false;
        QTest::newRow("WebP") << int(ImageFormat::webp) << false;
        QTest::newRow("TIFF") << int(ImageFormat::tiff) << false;
        QTest::newRow("TIFF from big-endian EXIF") << int(ImageFormat::tiff) << true;
        QTest::newRow("JPEG from big-endian EXIF") << int(ImageFormat::jpeg) << true;
    }
    void metadataKept() {
        QFETCH(int, format);
        QFETCH(bool, bigEndian);
        if (exiftool().isEmpty())
            QSKIP("exiftool is not installed (scripts/bootstrap installs it)");
        const auto chosen = ImageFormat(format);
        QTemporaryDir dir;
        const QString source = dir.filePath("camera.jpg");
        const QString thumbnail = dir.filePath("thumbnail.jpg");
        QVERIFY(save(toVips(gradient(64, 48, 3, false)).get(), source));
        QVERIFY(save(toVips(gradient(16, 12, 3, false)).get(), thumbnail));
        // libvips writes little-endian EXIF; exiftool keeps a block's order unless it starts
        // a new one.
        const QStringList order =
            bigEndian ? QStringList{"-all=", "-ExifByteOrder=MM"} : QStringList{};
        QVERIFY(exiftoolWrites(source, order + QStringList{
                                                   "-Make=SkivoCam",
                                                   "-DateTimeOriginal=2021:03:04 05:06:07",
                                                   "-FNumber=2.8",
                                                   "-Orientation#=6",
                                                   "-XMP-tiff:Orientation#=6",
                                                   "-XMP-dc:Title=Harbour at dawn",
                                                   "-IPTC:Keywords=harbour",
                                                   "-ThumbnailImage<=" + thumbnail,
                                                   "-PhotoshopThumbnail<=" + thumbnail,
                                               }));
        const QJsonObject before = tagsOf(source);
        QVERIFY(before.contains("ThumbnailImage") && before.contains("PhotoshopThumbnail"));
        QCOMPARE(tagsOf(source, {"XMP-tiff:Orientation"}).value("Orientation").toInt(), 6);

        const VipsImagePtr photo = load(source);
        const QString path = dir.filePath("out." + suffixOf(chosen));
        QVERIFY(writePhotoFile(photo.get(), readPhotoMetadata(readFile(source)), path, {chosen, 92})
                    .ok());
        const QJsonObject tags = tagsOf(path);
        QCOMPARE(tags.value("Orientation").toInt(), 1);
        QCOMPARE(tagsOf(path, {"XMP-tiff:Orientation"}).value("Orientation").toInt(), 1);
        QCOMPARE(tags.value("Title").toString(), QString("Harbour at dawn"));
        QVERIFY2(!tags.contains("ThumbnailImage") && !tags.contains("ThumbnailLength") &&
                     !tags.contains("PhotoshopThumbnail"),
                 qPrintable(QJsonDocument(tags).toJson()));
        QCOMPARE(tags.value("Make").toString(), QString("SkivoCam"));
        QCOMPARE(tags.value("DateTimeOriginal").toString(), QString("2021:03:04 05:06:07"));
        QCOMPARE(tags.value("FNumber").toDouble(), 2.8);
        // WebP holds the keywords as XMP's dc:subject.
        QCOMPARE(tags.value(chosen == ImageFormat::webp ? "Subject" : "Keywords").toString(),
                 QString("harbour"));
        // exiftool finds nothing amiss (in TIFF it calls Adobe's deflate non-standard).
        if (chosen != ImageFormat::tiff)
            QCOMPARE(tagsOf(path, {"Validate"}).value("Validate").toString(),
                     QString("0 0 0")); // errors, warnings, minor warnings
        // One EXIF block, before the pixels, where readers look for it.
        if (chosen == ImageFormat::png) {
            const QStringList chunks = pngChunks(path);
            QCOMPARE(chunks.count("eXIf"), 1);
            QVERIFY(chunks.indexOf("eXIf") < chunks.indexOf("IDAT"));
            QCOMPARE(chunks.last(), QString("IEND"));
        }
        // The file is still a picture of the photo's size.
        const VipsImagePtr back = load(path);
        QVERIFY(back);
        QCOMPARE(samplesOf(back.get()).values.size(), size_t(64 * 48 * 3));
    }

    // A name is only a name, whatever it holds (libvips takes brackets at the end of a name
    // it opens for options; the temporary file's name never ends so).
    void awkwardNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("accents and emoji") << QString::fromUtf8("café \u2615.png");
        QTest::newRow("brackets") << "out[Q=1,strip].jpg";
        QTest::newRow("folder with brackets") << "[x]/out.tif";
        // The partial file's name keeps a bounded part of the target's, cut between
        // characters.
        QTest::newRow("240 bytes") << QString(236, QLatin1Char('a')) + ".png";
        QTest::newRow("255 bytes") << QString(250, QLatin1Char('b')) + ".webp";
        QTest::newRow("255 bytes of two-byte characters")
            << QString(63, QChar(0xe9)) + QString(125, QLatin1Char('c')) + ".tif";
    }
    void awkwardNames() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const Samples photo = gradient(16, 16, 3, false);
        const auto format = *formatForSuffix(QFileInfo(path).suffix());
        QVERIFY(writePhotoFile(toVips(photo).get(), path, {format, 92}).ok());
        QCOMPARE(filesIn(QFileInfo(path).path()), QStringList{QFileInfo(path).fileName()});
        QCOMPARE(samplesOf(load(path).get()).values.size(), photo.values.size());
    }

    // Through a link or a chain of them, the file the last one names is replaced (or made,
    // when it does not exist yet) and every link stays a link. "NAME>TARGET" is a link.
    void writesThroughLinks_data() {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("written"); // the file that receives the photo
        QTest::newRow("one link") << QStringList{"a.png>real.png"} << "real.png";
        QTest::newRow("a chain") << QStringList{"a.png>b.png", "b.png>real.png"} << "real.png";
        QTest::newRow("a chain across folders")
            << QStringList{"a.png>sub/b.png", "sub/b.png>../other/real.png"} << "other/real.png";
        QTest::newRow("a chain to no file yet")
            << QStringList{"a.png>b.png", "b.png>new.png"} << "new.png";
    }
    void writesThroughLinks() {
        QFETCH(QStringList, links);
        QFETCH(QString, written);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("sub") && QDir(dir.path()).mkpath("other"));
        for (const QString real : {"real.png", "other/real.png"})
            QVERIFY(writeFile(dir.filePath(real), "earlier"));
        for (const QString& link : links)
            QVERIFY(QFile::link(link.section('>', 1), dir.filePath(link.section('>', 0, 0))));
        const Samples photo = gradient(16, 16, 3, false);
        const Expected<Done> done = writePhotoFile(toVips(photo).get(), dir.filePath("a.png"), {});
        QVERIFY2(done.ok(), qPrintable(done ? QString() : done.error().message));
        for (const QString& link : links)
            QVERIFY(QFileInfo(dir.filePath(link.section('>', 0, 0))).isSymLink());
        QVERIFY(samplesOf(load(dir.filePath(written)).get()).values == photo.values);
        for (const QString real : {"real.png", "other/real.png"})
            if (real != written)
                QCOMPARE(readFile(dir.filePath(real)), QByteArray("earlier"));
        for (const QString folder : {"", "sub", "other"})
            for (const QString& name : filesIn(dir.filePath(folder)))
                QVERIFY2(!name.endsWith(".skivo"), qPrintable(name));
    }

    // A photo the format can't hold is refused before anything is written, with the reason
    // in the sentence (no disk problem is implied).
    void refusalsGiveTheReason_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("bands");
        QTest::addColumn<QString>("reason");
        QTest::newRow("CMYK with transparency as JPEG")
            << int(ImageFormat::jpeg) << 16 << 5
            << "the photo has 5 bands (CMYK with transparency, or more), and Skivo writes 1 to 4";
        QTest::newRow("17000 pixels wide as WebP")
            << int(ImageFormat::webp) << 17000 << 3
            << "WebP holds at most 16383 pixels a side, and the photo is 17000 x 8";
        QTest::newRow("70000 pixels wide as JPEG")
            << int(ImageFormat::jpeg) << 70000 << 3
            << "JPEG holds at most 65535 pixels a side, and the photo is 70000 x 8";
    }
    void refusalsGiveTheReason() {
        QFETCH(int, format);
        QFETCH(int, width);
        QFETCH(int, bands);
        QFETCH(QString, reason);
        VipsImage* black = nullptr;
        QCOMPARE(vips_black(&black, width, 8, "bands", bands, nullptr), 0);
        VipsImage* photo = nullptr;
        QCOMPARE(vips_cast(black, &photo, VIPS_FORMAT_UCHAR, nullptr), 0);
        g_object_unref(black);
        QTemporaryDir dir;
        const QString path = dir.filePath("out." + suffixOf(ImageFormat(format)));
        const Expected<Done> done = writePhotoFile(photo, path, {ImageFormat(format), 90});
        g_object_unref(photo);
        QVERIFY(!done);
        QCOMPARE(done.error().message, "Couldn't write " + path + " as " +
                                           formatName(ImageFormat(format)) + ": " + reason + ".");
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    // A loop of links is refused with the system's reason, and nothing is written.
    void refusesALoopOfLinks() {
        QTemporaryDir dir;
        QVERIFY(QFile::link("b.png", dir.filePath("a.png")));
        QVERIFY(QFile::link("a.png", dir.filePath("b.png")));
        const Expected<Done> done =
            writePhotoFile(toVips(gradient(16, 16, 3, false)).get(), dir.filePath("a.png"), {});
        QVERIFY(!done);
        QCOMPARE(done.error().message,
                 "Couldn't write " + dir.filePath("a.png") + ": " + qt_error_string(ELOOP) + ".");
        QCOMPARE(filesIn(dir.path()), (QStringList{"a.png", "b.png"}));
    }

    // A damaged EXIF block (cut short, pointing past its end, or at itself) adds what can be
    // read of it and never damages the TIFF.
    void damagedExifInTiff_data() {
        QTest::addColumn<QByteArray>("exif");
        // Big-endian: header, then a directory at 8 with one entry.
        const QByteArray header("Exif\0\0MM\0\x2a\0\0\0\x08", 14);
        QTest::newRow("cut short") << header.left(10);
        QTest::newRow("directory past the end") << QByteArray("Exif\0\0MM\0\x2a\x7f\0\0\0", 14);
        // Make (271), ASCII, 2000 bytes at offset 26: past the end.
        QTest::newRow("value past the end")
            << header + QByteArray("\0\x01\x01\x0f\0\x02\0\0\x07\xd0\0\0\0\x1a\0\0\0\0", 18);
        // The EXIF pointer (34665) naming the directory it is in.
        QTest::newRow("pointer loop")
            << header + QByteArray("\0\x01\x87\x69\0\x04\0\0\0\x01\0\0\0\x08\0\0\0\0", 18);
    }
    void damagedExifInTiff() {
        QFETCH(QByteArray, exif);
        const Samples photo = gradient(32, 24, 3, false);
        const VipsImagePtr image = toVips(photo);
        QTemporaryDir dir;
        // The block in a JPEG's APP1 segment, as a camera file holds it.
        const QString source = dir.filePath("source.jpg");
        QVERIFY(save(image.get(), source));
        QByteArray jpeg = readFile(source);
        const qsizetype length = exif.size() + 2;
        jpeg.insert(2, QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + exif);
        const QString path = dir.filePath("out.tif");
        QVERIFY(writePhotoFile(image.get(), readPhotoMetadata(jpeg), path, {ImageFormat::tiff, 92})
                    .ok());
        const VipsImagePtr back = load(path);
        QVERIFY(back);
        QVERIFY(samplesOf(back.get()).values == photo.values);
    }

    // The profile that says what the numbers mean goes with them; an RGB photo without one
    // is taken for sRGB and says so; a grey photo stays without (sRGB describes RGB), unless
    // the format turns it into RGB; CMYK that the format cannot hold arrives as sRGB.
    void colourProfile_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("photo"); // "rgb", "grey", "cmyk"
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("written"); // the built-in profile expected, or ""
        for (const ImageFormat format :
             {ImageFormat::png, ImageFormat::jpeg, ImageFormat::webp, ImageFormat::tiff}) {
            const QString name = formatName(format);
            const bool rgbOnly = format == ImageFormat::webp;
            QTest::addRow("%s Display P3", qPrintable(name)) << int(format) << "rgb"
                                                             << "p3"
                                                             << "p3";
            QTest::addRow("%s none", qPrintable(name)) << int(format) << "rgb"
                                                       << ""
                                                       << "srgb";
            QTest::addRow("%s grey, none", qPrintable(name)) << int(format) << "grey"
                                                             << "" << (rgbOnly ? "srgb" : "");
            // A profile that does not describe the pixels is replaced by sRGB, in every format:
            // bytes lcms can't read, a profile of other colours (CMYK, Lab, RGB on grey).
            QTest::addRow("%s junk", qPrintable(name)) << int(format) << "rgb"
                                                       << "junk"
                                                       << "srgb";
            QTest::addRow("%s CMYK profile on RGB", qPrintable(name)) << int(format) << "rgb"
                                                                      << "cmyk"
                                                                      << "srgb";
            QTest::addRow("%s Lab profile on RGB", qPrintable(name)) << int(format) << "rgb"
                                                                     << "lab"
                                                                     << "srgb";
            QTest::addRow("%s sRGB profile on grey", qPrintable(name))
                << int(format) << "grey"
                << "srgb" << (rgbOnly ? "srgb" : "");
            QTest::addRow("%s grey, junk", qPrintable(name)) << int(format) << "grey"
                                                             << "junk" << (rgbOnly ? "srgb" : "");
        }
        QTest::newRow("TIFF CMYK, junk") << int(ImageFormat::tiff) << "cmyk"
                                         << "junk"
                                         << "";
        QTest::newRow("JPEG CMYK, sRGB profile") << int(ImageFormat::jpeg) << "cmyk"
                                                 << "srgb"
                                                 << "";
        QTest::newRow("PNG CMYK") << int(ImageFormat::png) << "cmyk"
                                  << "cmyk"
                                  << "srgb";
        QTest::newRow("WebP CMYK") << int(ImageFormat::webp) << "cmyk"
                                   << "cmyk"
                                   << "srgb";
        QTest::newRow("JPEG CMYK") << int(ImageFormat::jpeg) << "cmyk"
                                   << "cmyk"
                                   << "cmyk";
        QTest::newRow("TIFF CMYK") << int(ImageFormat::tiff) << "cmyk"
                                   << "cmyk"
                                   << "cmyk";
    }
    void colourProfile() {
        QFETCH(int, format);
        QFETCH(QString, photo);
        QFETCH(QString, profile);
        QFETCH(QString, written);
        const VipsImagePtr image = photo == "cmyk"
                                       ? cmykPhoto()
                                       : toVips(gradient(32, 24, photo == "grey" ? 1 : 3, false));
        QByteArray bytes;
        if (profile == "junk") {
            bytes = QByteArray(300, 'x');
            bytes.replace(16, 4, "RGB ");
        } else if (profile == "lab") {
            bytes = builtInProfile("p3");
            bytes.replace(16, 4, "Lab ");
        } else if (!profile.isEmpty()) {
            bytes = builtInProfile(qPrintable(profile));
        }
        if (!bytes.isEmpty())
            setProfile(image.get(), bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("out." + suffixOf(ImageFormat(format)));
        const Expected<Done> done = writePhotoFile(image.get(), path, {ImageFormat(format), 92});
        QVERIFY2(done.ok(), qPrintable(done ? QString() : done.error().detail));
        const VipsImagePtr back = load(path);
        QVERIFY(back);
        const QByteArray expected =
            written.isEmpty() ? QByteArray() : builtInProfile(qPrintable(written));
        QVERIFY(profileOf(back.get()) == expected);
        // JPEG and TIFF hold CMYK, with its profile or without one.
        const bool keepsCmyk =
            ImageFormat(format) == ImageFormat::jpeg || ImageFormat(format) == ImageFormat::tiff;
        if (photo == "cmyk")
            QCOMPARE(vips_image_get_bands(back.get()), keepsCmyk ? 4 : 3);
    }

    // The quality reaches the lossy encoders: a lower one makes a smaller file.
    void qualityIsUsed_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("JPEG") << int(ImageFormat::jpeg);
        QTest::newRow("WebP") << int(ImageFormat::webp);
    }
    void qualityIsUsed() {
        QFETCH(int, format);
        QTemporaryDir dir;
        const VipsImagePtr image = toVips(gradient(128, 96, 3, true));
        qint64 sizes[2] = {0, 0};
        const int qualities[2] = {30, 95};
        for (int i = 0; i < 2; ++i) {
            const QString path = dir.filePath(QString::number(qualities[i]));
            QVERIFY(writePhotoFile(image.get(), path, {ImageFormat(format), qualities[i]}).ok());
            sizes[i] = QFileInfo(path).size();
        }
        QVERIFY2(sizes[0] < sizes[1],
                 qPrintable(QStringLiteral("%1 %2").arg(sizes[0]).arg(sizes[1])));
    }

    // Replacing a file keeps its permissions and leaves the folder with the file alone.
    void replacesAnExistingFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.png");
        QVERIFY(writeFile(path, "earlier"));
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QFile::Permissions before = QFile::permissions(path);
        const Samples photo = gradient(16, 16, 3, false);
        QVERIFY(writePhotoFile(toVips(photo).get(), path, {}).ok());
        QCOMPARE(QFile::permissions(path), before);
        QVERIFY(samplesOf(load(path).get()).values == photo.values);
        QCOMPARE(filesIn(dir.path()), QStringList{"out.png"});
    }
};

SKIVO_TEST_MAIN(QCoreApplication, TestPhotoWriter)
#include "test_photo_writer.moc"
