// The metadata of exports, judged by exiftool: for real camera files from Debian's packages
// and for small fixtures made here, in each format, exiftool's tag list of the export
// against the source's: every tag kept with its value, except the changes listed (the
// orientation, the pixel dimensions, thumbnails and previews, the source file's own layout).
// And hostile metadata (pointer loops, values read many times over, inflating text) that
// must cost little and leave a sound export.
#include "imaging/image_source.h"
#include "imaging/image_writer.h"
#include "isolated_test_main.h"
#include "imaging/source_decode.h"
#include "imaging/source_metadata.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <optional>
#include <sys/resource.h>
#include <zlib.h>
#undef signals
#include <vips/vips.h>

using namespace skivo;
using skivo::test::readFile;
using skivo::test::writeFile;

namespace {

QString exiftool() {
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

// exiftool's tags of the file, "Group:Name" -> value (numbers as numbers, duplicates kept
// under their own group).
QJsonObject tagsOf(const QString& path, const QStringList& options = {}) {
    QProcess run;
    run.start(exiftool(), QStringList{"-j", "-a", "-G1", "-n", "-b"} + options << path);
    if (!run.waitForFinished(60000))
        return {};
    return QJsonDocument::fromJson(run.readAllStandardOutput()).array().first().toObject();
}

// exiftool's complaints about the file: its validation warnings, one a line.
QStringList warningsOf(const QString& path) {
    QProcess run;
    run.start(exiftool(), QStringList{"-validate", "-warning", "-a", "-s3"} << path);
    if (!run.waitForFinished(60000))
        return {QStringLiteral("exiftool did not finish")};
    QStringList lines =
        QString::fromUtf8(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString& line) { return !line.startsWith('['); }); // the counts
    return lines;
}

bool exiftoolWrites(const QString& path, const QStringList& assignments) {
    QProcess run;
    run.start(exiftool(), QStringList{"-q", "-q", "-overwrite_original"} + assignments << path);
    return run.waitForFinished(60000) && run.exitStatus() == QProcess::NormalExit &&
           run.exitCode() == 0;
}

// Groups that describe the file rather than the photo (its size, its encoder's tables, the
// profile, compared on its own) and Photoshop's resources (an export keeps their IPTC records
// alone, in the format's own place).
bool describesTheFile(const QString& group) {
    static const QRegularExpression groups(QStringLiteral(
        "^(SourceFile|ExifTool|System|File|Composite|JFIF|ICC.*|PNG.*|APP14|Adobe|MPF0|"
        "MPImage\\d*|Photoshop|RIFF|JPEG|XMP-x|ExifTool|Track\\d*)$"));
    return groups.match(group).hasMatch();
}

// The changes every export makes: the upright orientation, its own pixel dimensions, no
// thumbnail or preview of the photo as it was, no layout of the source file, and nothing
// that pointed at the extension of the XMP once that is merged.
bool expectedChange(const QString& key) {
    static const QRegularExpression changes(QStringLiteral(
        "(^IFD1:|^SubIFD\\d*:|^IFD[23]:|Thumbnail|Preview|:Orientation$|:ExifImage(Width|Height)$|"
        ":(ImageWidth|ImageHeight|BitsPerSample|Compression|PhotometricInterpretation|"
        "StripOffsets|StripByteCounts|RowsPerStrip|SamplesPerPixel|PlanarConfiguration|"
        "Predictor|ExtraSamples|SampleFormat|TileWidth|TileLength|TileOffsets|TileByteCounts|"
        "SubfileType|OldSubfileType|FillOrder|Thresholding|ImageSourceData|ImageSize|"
        "HasExtendedXMP|XMPToolkit|ApplicationRecordVersion|CodedCharacterSet|"
        "CurrentIPTCDigest|IPTCDigest)$)"));
    return changes.match(key).hasMatch();
}

// Every tag of `source` the export should keep and `exported` does not hold, or holds with
// another value; empty when all are there.
QStringList missing(const QJsonObject& source, const QJsonObject& exported, ImageFormat format) {
    // A TIFF's first directory describes its own pixels: libvips writes their resolution and
    // layout (YCbCr positioning means nothing in an RGB TIFF); the tags of compressed data
    // and JPEG's interoperability directory are not allowed in TIFF.
    // A resolution in no unit (or an unknown one) is not one a TIFF writer can state.
    static const QRegularExpression tiffOwn(
        QStringLiteral("^IFD0:YCbCrPositioning$|"
                       "^ExifIFD:(ComponentsConfiguration|CompressedBitsPerPixel)$|^InteropIFD:"));
    static const QRegularExpression resolution(
        QStringLiteral("^IFD0:(XResolution|YResolution|ResolutionUnit)$"));
    const int unit = source.value("IFD0:ResolutionUnit").toInt(2);
    const bool statedResolution = unit == 2 || unit == 3;
    const bool iptcInXmp = format == ImageFormat::webp;
    QStringList lost;
    for (auto it = source.begin(); it != source.end(); ++it) {
        const QString key = it.key();
        const QString group = key.section(':', 0, 0);
        if (describesTheFile(group) || expectedChange(key) ||
            (format == ImageFormat::tiff && tiffOwn.match(key).hasMatch()) ||
            (format == ImageFormat::tiff && !statedResolution && resolution.match(key).hasMatch()))
            continue;
        if (iptcInXmp && group == "IPTC")
            continue; // checked by the caller in the XMP
        // exiv2 writes IPTC times in the standard's full form, with the zone.
        const bool zoned =
            group == "IPTC" && exported.value(key).toString() == it.value().toString() + "+00:00";
        if (!exported.contains(key))
            lost << key;
        else if (exported.value(key) != it.value() && !zoned)
            lost << QStringLiteral("%1 (%2 -> %3)")
                        .arg(key, it.value().toVariant().toString().left(40),
                             exported.value(key).toVariant().toString().left(40));
    }
    return lost;
}

QStringList withPrefix(const QJsonObject& tags, const QString& prefix) {
    QStringList found;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key().startsWith(prefix))
            found << it.key();
    return found;
}

struct Exported {
    bool ok = false;
    QString error;
};

// The photo decoded at full size and upright, as an export does, written with the metadata
// read from its file.
Exported exportOf(const QString& source, const QString& path, ImageFormat format) {
    Expected<ImageSource> opened = ImageSource::fromFile(source);
    if (!opened)
        return {false, opened.error().message};
    Expected<VipsImagePtr> photo = decodeFullSize(*opened, true);
    if (!photo)
        return {false, photo.error().message};
    const Expected<Done> written =
        writePhotoFile(photo->get(), readPhotoMetadata(opened->bytes()), path, {format, 92});
    if (!written)
        return {false, written.error().message + " " + written.error().detail};
    return {true, {}};
}

VipsImagePtr gradientImage(int width, int height, int bands) {
    VipsImage* x = nullptr;
    vips_xyz(&x, width, height, nullptr);
    VipsImage* sum = nullptr;
    vips_bandmean(x, &sum, nullptr);
    g_object_unref(x);
    std::vector<VipsImage*> copies(size_t(bands), sum);
    VipsImage* joined = nullptr;
    vips_bandjoin(copies.data(), &joined, bands, nullptr);
    g_object_unref(sum);
    VipsImage* cast = nullptr;
    vips_cast_uchar(joined, &cast, nullptr);
    g_object_unref(joined);
    VipsImage* out = nullptr;
    vips_copy(cast, &out, "interpretation",
              bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W, nullptr);
    g_object_unref(cast);
    return VipsImagePtr(out);
}

VipsImagePtr noiseImage(int width, int height) {
    VipsImage* noise = nullptr;
    vips_gaussnoise(&noise, width, height, "sigma", 80.0, "seed", 7, nullptr);
    std::vector<VipsImage*> copies(3, noise);
    VipsImage* joined = nullptr;
    vips_bandjoin(copies.data(), &joined, 3, nullptr);
    g_object_unref(noise);
    VipsImage* cast = nullptr;
    vips_cast_uchar(joined, &cast, nullptr);
    g_object_unref(joined);
    VipsImage* out = nullptr;
    vips_copy(cast, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    g_object_unref(cast);
    return VipsImagePtr(out);
}

// The pixels alone, which is what every fixture starts from: libvips 8.16's PNG saver would add
// an EXIF block of its own (orientation, resolution), and a fixture would then carry two, the
// saver's first.
bool saveVips(VipsImage* image, const QString& path) {
    const QByteArray file = QFile::encodeName(path);
#if VIPS_MAJOR_VERSION > 8 || (VIPS_MAJOR_VERSION == 8 && VIPS_MINOR_VERSION >= 15)
    return vips_image_write_to_file(image, file.constData(), "keep", VIPS_FOREIGN_KEEP_NONE,
                                    nullptr) == 0;
#else
    return vips_image_write_to_file(image, file.constData(), "strip", TRUE, nullptr) == 0;
#endif
}

uint32_t be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}

QByteArray pngChunkOf(const QByteArray& type, const QByteArray& data) {
    QByteArray chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char(uint32_t(data.size()) >> shift);
    chunk += type + data;
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char(uint32_t(crc) >> shift);
    return chunk;
}

// The chunks of a PNG file in order, as (type, data).
QList<QPair<QByteArray, QByteArray>> pngChunks(const QByteArray& png) {
    QList<QPair<QByteArray, QByteArray>> chunks;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = be32(png.constData() + at);
        chunks << qMakePair(png.mid(at + 4, 4), png.mid(at + 8, length));
        at += 12 + length;
    }
    return chunks;
}

// `png` with `chunk` (whole) put before the first chunk of type `before`.
QByteArray withChunkBefore(const QByteArray& png, const QByteArray& chunk,
                           const QByteArray& before) {
    for (qsizetype at = 8; at + 12 <= png.size();) {
        if (png.mid(at + 4, 4) == before)
            return png.left(at) + chunk + png.mid(at);
        at += 12 + qsizetype(be32(png.constData() + at));
    }
    return png;
}

// The EXIF of a JPEG (its APP1 "Exif" segment's TIFF structure).
QByteArray jpegExif(const QByteArray& jpeg) {
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        const qsizetype length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        if (uchar(jpeg[at + 1]) == 0xe1 && jpeg.mid(at + 4, 6) == QByteArray("Exif\0\0", 6))
            return jpeg.mid(at + 10, length - 8);
        if (uchar(jpeg[at + 1]) == 0xda)
            break;
        at += 2 + length;
    }
    return {};
}

QByteArray jpegWithApp1(const QByteArray& jpeg, const QByteArray& body) {
    const qsizetype length = body.size() + 2;
    return jpeg.left(2) + QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) +
           body + jpeg.mid(2);
}

// Little-endian TIFF structures for the hostile table.
void put16(QByteArray& b, uint16_t v) {
    b += char(v & 0xff);
    b += char(v >> 8);
}
void put32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b += char((v >> (8 * i)) & 0xff);
}
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};
QByteArray directory(const QList<Entry>& entries, uint32_t next) {
    QByteArray b;
    put16(b, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        put16(b, e.tag);
        put16(b, e.type);
        put32(b, e.count);
        put32(b, e.value);
    }
    put32(b, next);
    return b;
}
QByteArray tiffHeader() {
    QByteArray b("II*\0", 4);
    put32(b, 8);
    return b;
}

// Directories of `entries` entries each, every entry a value of `shared` bytes at the same
// offset: 4 directories (the first, EXIF, GPS, the thumbnail's) that would be read as
// entries * 4 copies of the shared value.
QByteArray amplifyingExif(int entries, int shared) {
    const int size = 2 + 12 * (entries + 2) + 4;
    const uint32_t first = 8, exif = first + size, gps = exif + size, ifd1 = gps + size,
                   data = ifd1 + size;
    const auto many = [&](uint16_t base) {
        QList<Entry> list;
        for (int i = 0; i < entries; ++i)
            list << Entry{uint16_t(base + i), 7, uint32_t(shared), data};
        return list;
    };
    const auto padded = [&](QByteArray d) { return d + QByteArray(size - d.size(), '\0'); };
    QList<Entry> zero = many(0xc000);
    zero.prepend(Entry{0x010f, 2, 4, 0x004d4153}); // Make "SAM"
    zero << Entry{0x8769, 4, 1, exif} << Entry{0x8825, 4, 1, gps};
    return tiffHeader() + padded(directory(zero, ifd1)) + padded(directory(many(0x9000), 0)) +
           padded(directory(many(0x0100), 0)) + padded(directory(many(0xc000), 0)) +
           QByteArray(shared, 'x');
}

// Directories that point at each other and at themselves, through every pointer.
QByteArray loopingExif() {
    const uint32_t first = 8, exif = 8 + 2 + 12 * 4 + 4;
    QList<Entry> zero{{0x010f, 2, 4, 0x004d4153},
                      {0x8769, 4, 1, exif},
                      {0x8825, 4, 1, first},
                      {0x014a, 4, 1, first}};
    QList<Entry> inner{{0x829a, 5, 1, first}, {0xa005, 4, 1, first}, {0x8769, 4, 1, exif}};
    return tiffHeader() + directory(zero, first) + directory(inner, exif);
}

// A raw profile text chunk as ImageMagick and GIMP write it.
QByteArray rawProfile(const char* type, const QByteArray& bytes) {
    QByteArray text =
        QByteArray("\n") + type + "\n" + QByteArray::number(bytes.size()).rightJustified(8) + "\n";
    const QByteArray hex = bytes.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 72)
        text += hex.mid(i, 72) + "\n";
    const QByteArray compressed = qCompress(text).mid(4); // zlib stream without Qt's length
    return QByteArray("Raw profile type ") + type + QByteArray("\0\0", 2) + compressed;
}

const QList<ImageFormat> kFormats{ImageFormat::jpeg, ImageFormat::png, ImageFormat::webp,
                                  ImageFormat::tiff};

// The camera files of plasma-workspace-wallpapers (scripts/bootstrap --bench).
const QStringList kRealPhotos{
    "/usr/share/wallpapers/FallenLeaf/contents/images/2560x1600.jpg",   // Canon EOS 70D
    "/usr/share/wallpapers/ColorfulCups/contents/images/2560x1600.jpg", // Sony NEX-3N
    "/usr/share/wallpapers/Path/contents/images/2560x1600.jpg",         // Olympus E-M1
    "/usr/share/wallpapers/BytheWater/contents/images/2560x1600.jpg",   // Nokia N9
};

} // namespace

class TestExportMetadata : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The export of `source` in `format` holds every tag the source held (but the changes
    // listed), and no thumbnail or preview.
    QString compareExport(const QString& source, ImageFormat format) {
        const QString out = dir_.filePath(QFileInfo(source).completeBaseName() + "-" +
                                          QString::number(int(format)) + "." + suffixOf(format));
        compareInto(source, out, format);
        return out;
    }
    void compareInto(const QString& source, const QString& out, ImageFormat format) {
        const Exported done = exportOf(source, out, format);
        QVERIFY2(done.ok, qPrintable(done.error));
        const QJsonObject before = tagsOf(source);
        const QJsonObject after = tagsOf(out);
        const QStringList lost = missing(before, after, format);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(", ")));
        QVERIFY2(withPrefix(after, "IFD1:").isEmpty(),
                 qPrintable(withPrefix(after, "IFD1:").join(", ")));
        for (const QString& key : after.keys())
            QVERIFY2(!key.contains("ThumbnailImage") && !key.contains("PreviewImage"),
                     qPrintable(key));
        for (const QString& key : {QString("IFD0:Orientation"), QString("XMP-tiff:Orientation")})
            if (before.contains(key))
                QCOMPARE(after.value(key).toInt(), 1);
        if (format == ImageFormat::webp)
            for (const QString& keyword : before.value("IPTC:Keywords").toVariant().toStringList())
                QVERIFY(after.value("XMP-dc:Subject").toVariant().toStringList().contains(keyword));
        // exiftool finds nothing amiss that it did not find in the source (in TIFF it calls
        // Adobe's deflate non-standard).
        const QStringList complaints = warningsOf(source);
        for (const QString& warning : warningsOf(out))
            if (!warning.contains("non-standard") || format != ImageFormat::tiff)
                QVERIFY2(complaints.contains(warning), qPrintable(warning));
        // Still a picture of the photo's size.
        const VipsImagePtr back(
            vips_image_new_from_file(QFile::encodeName(out).constData(), nullptr));
        QVERIFY(back);
        QCOMPARE(vips_image_get_width(back.get()),
                 after.value("File:ImageWidth").toInt(vips_image_get_width(back.get())));
    }

    // A small photo with the camera's tags, GPS, IPTC, XMP and an EXIF thumbnail, as exiftool
    // writes them into a JPEG; the other fixtures carry this EXIF in their own ways.
    QString cameraJpeg() {
        const QString path = dir_.filePath("camera.jpg");
        if (QFileInfo::exists(path))
            return path;
        const QString thumbnail = dir_.filePath("thumbnail.jpg");
        if (!saveVips(gradientImage(64, 48, 3).get(), path) ||
            !saveVips(noiseImage(80, 60).get(), thumbnail) ||
            !exiftoolWrites(path, {"-Make=SkivoCam",
                                   "-Model=One",
                                   "-Software=Darkroom 2",
                                   "-DocumentName=Harbour",
                                   "-ImageDescription=At dawn",
                                   "-XResolution=350",
                                   "-YResolution=350",
                                   "-ResolutionUnit=inches",
                                   "-DateTimeOriginal=2021:03:04 05:06:07",
                                   "-FNumber=2.8",
                                   "-GPSLatitude=51.5",
                                   "-GPSLatitudeRef=N",
                                   "-GPSLongitude=0.12",
                                   "-GPSLongitudeRef=W",
                                   "-Orientation#=6",
                                   "-XMP-tiff:Orientation#=6",
                                   "-XMP-dc:Title=Harbour at dawn",
                                   "-IPTC:Keywords=harbour",
                                   "-IPTC:Caption-Abstract=Boats",
                                   "-ThumbnailImage<=" + thumbnail}))
            return {};
        return path;
    }

    QString fixture(const QString& name) {
        const QString path = dir_.filePath(name);
        if (QFileInfo::exists(path))
            return path;
        const QByteArray camera = readFile(cameraJpeg());
        const QByteArray exif = jpegExif(camera);
        const QString base = dir_.filePath("base.png");
        if (!saveVips(gradientImage(64, 48, 3).get(), base))
            return {};
        const QByteArray png = readFile(base);
        QByteArray bytes;
        if (name == "raw-profile.png") { // GIMP's way, the thumbnail inside
            bytes = withChunkBefore(
                png, pngChunkOf("zTXt", rawProfile("exif", QByteArray("Exif\0\0", 6) + exif)),
                "IDAT");
        } else if (name == "exif-after-pixels.png") { // darktable's way
            bytes = withChunkBefore(png, pngChunkOf("eXIf", exif), "IEND");
        } else if (name == "exif-directory.tif") {
            // A resolution finer than thousandths (and exact as a float, as libtiff stores it),
            // which an export to TIFF keeps to the last digit.
            const QString tif = dir_.filePath("plain.tif");
            if (!saveVips(gradientImage(64, 48, 3).get(), tif) ||
                !exiftoolWrites(tif,
                                {"-Make=SkivoCam", "-Model=One", "-Artist=Someone",
                                 "-DateTimeOriginal=2021:03:04 05:06:07", "-ExposureTime=0.01",
                                 "-GPSLatitude=51.5", "-GPSLatitudeRef=N", "-XResolution=300.0625",
                                 "-YResolution=300.0625", "-ResolutionUnit=inches"}))
                return {};
            bytes = readFile(tif);
        } else if (name == "no-exif.jpg") {
            const QString jpg = dir_.filePath("plain.jpg");
            if (!saveVips(gradientImage(64, 48, 3).get(), jpg) || !exiftoolWrites(jpg, {"-all="}))
                return {};
            bytes = readFile(jpg);
        } else if (name == "extended-xmp.jpg") {
            QFile::copy(cameraJpeg(), path);
            QFile text(dir_.filePath("long.txt"));
            if (!text.open(QIODevice::WriteOnly) || text.write(QByteArray(70000, 'a')) != 70000)
                return {};
            text.close();
            return exiftoolWrites(path, {"-XMP-dc:Description<=" + text.fileName()}) ? path
                                                                                     : QString();
        } else if (name == "camera.webp" || name == "camera.png" || name == "camera.tif") {
            // The camera's metadata moved into the format by exiftool.
            const QString converted = dir_.filePath("plain." + QFileInfo(name).suffix());
            if (!saveVips(gradientImage(64, 48, 3).get(), converted) ||
                !exiftoolWrites(converted, {"-tagsFromFile", cameraJpeg(), "-all:all",
                                            "-ThumbnailImage=", "-IFD1:all="}))
                return {};
            bytes = readFile(converted);
        }
        return !bytes.isEmpty() && writeFile(path, bytes) ? path : QString();
    }

  private slots:
    void initTestCase() {
        initImaging();
        QVERIFY(dir_.isValid());
        if (exiftool().isEmpty())
            QSKIP("exiftool is not installed (scripts/bootstrap installs it)");
    }

    // Fixtures of each way a photo carries its metadata, each exported in every format.
    void fixtures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        for (const char* name :
             {"camera.jpg", "raw-profile.png", "exif-after-pixels.png", "exif-directory.tif",
              "extended-xmp.jpg", "camera.webp", "camera.png", "camera.tif"})
            for (const ImageFormat format : kFormats)
                QTest::addRow("%s to %s", name, qPrintable(formatName(format)))
                    << QString(name) << int(format);
    }
    void fixtures() {
        QFETCH(QString, name);
        QFETCH(int, format);
        const QString source = name == "camera.jpg" ? cameraJpeg() : fixture(name);
        QVERIFY(!source.isEmpty());
        const QString out = compareExport(source, ImageFormat(format));
        // The camera's tags arrive wherever they came from.
        const QJsonObject after = tagsOf(out);
        QCOMPARE(after.value("IFD0:Make").toString(), QString("SkivoCam"));
        QCOMPARE(after.value("ExifIFD:DateTimeOriginal").toString(),
                 QString("2021:03:04 05:06:07"));
        // Nothing of the thumbnail (noise, which no other picture shares) is left in the
        // file, in any chunk or segment.
        const QByteArray thumbnail = readFile(dir_.filePath("thumbnail.jpg"));
        QVERIFY(thumbnail.size() > 2000);
        QVERIFY(!readFile(out).contains(thumbnail.mid(thumbnail.size() - 1000, 64)));
        if (ImageFormat(format) == ImageFormat::png)
            for (const auto& [type, data] : pngChunks(readFile(out)))
                QVERIFY2(!data.startsWith("Raw profile type exif"), type.constData());
    }

    // A photo without EXIF gets none, in any format (libvips' savers would invent one).
    void noExifInvented_data() {
        QTest::addColumn<int>("format");
        for (const ImageFormat format : kFormats)
            QTest::addRow("%s", qPrintable(formatName(format))) << int(format);
    }
    void noExifInvented() {
        QFETCH(int, format);
        const QString source = fixture("no-exif.jpg");
        const QString out = dir_.filePath("no-exif-out." + suffixOf(ImageFormat(format)));
        QVERIFY(exportOf(source, out, ImageFormat(format)).ok);
        const QJsonObject after = tagsOf(out);
        QVERIFY2(withPrefix(after, "IFD0:").isEmpty() || ImageFormat(format) == ImageFormat::tiff,
                 qPrintable(withPrefix(after, "IFD0:").join(", ")));
        QVERIFY2(withPrefix(after, "ExifIFD:").isEmpty(),
                 qPrintable(withPrefix(after, "ExifIFD:").join(", ")));
    }

    // A profile libpng refuses (Display P3 with a PCS illuminant other than D50, as Photoshop
    // writes it) reaches the PNG all the same, byte for byte, as it reaches every format.
    void refusedProfileKept_data() {
        QTest::addColumn<int>("format");
        for (const ImageFormat format : kFormats)
            QTest::addRow("%s", qPrintable(formatName(format))) << int(format);
    }
    void refusedProfileKept() {
        QFETCH(int, format);
        VipsBlob* blob = nullptr;
        QVERIFY(vips_profile_load("p3", &blob, nullptr) == 0 && blob);
        size_t size = 0;
        const void* data = vips_blob_get(blob, &size);
        QByteArray profile(static_cast<const char*>(data), qsizetype(size));
        vips_area_unref(VIPS_AREA(blob));
        // The PCS illuminant (bytes 68 to 79) as D65's XYZ in s15Fixed16.
        const QByteArray d65("\x00\x00\xf3\x54\x00\x01\x00\x00\x00\x01\x16\xcf", 12);
        profile.replace(68, 12, d65);
        const VipsImagePtr photo = gradientImage(32, 24, 3);
        vips_image_set_blob_copy(photo.get(), VIPS_META_ICC_NAME, profile.constData(),
                                 size_t(profile.size()));
        const QString out = dir_.filePath("p3-d65." + suffixOf(ImageFormat(format)));
        QVERIFY(writePhotoFile(photo.get(), out, {ImageFormat(format), 92}).ok());
        QProcess run;
        run.start(exiftool(), {"-b", "-ICC_Profile", out});
        QVERIFY(run.waitForFinished(60000));
        QVERIFY(run.readAllStandardOutput() == profile);
    }

    // A PNG's colour chunks say what its numbers mean when it has no profile: an export to PNG
    // keeps them and gains no sRGB profile; the other formats, which have no such chunks, get
    // the sRGB one as every RGB photo without a profile does.
    void pngColourChunks_data() {
        QTest::addColumn<int>("format");
        for (const ImageFormat format : kFormats)
            QTest::addRow("%s", qPrintable(formatName(format))) << int(format);
    }
    void pngColourChunks() {
        QFETCH(int, format);
        const QString base = dir_.filePath("colour-base.png");
        QVERIFY(saveVips(gradientImage(32, 24, 3).get(), base));
        QByteArray gamma, chrm;
        for (const uint32_t v : {100000u}) // linear
            for (int shift = 24; shift >= 0; shift -= 8)
                gamma += char(v >> shift);
        for (const uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u})
            for (int shift = 24; shift >= 0; shift -= 8)
                chrm += char(v >> shift);
        const QByteArray cicp("\x09\x10\x00\x01", 4); // BT.2020 primaries, PQ, full range
        QByteArray png = readFile(base);
        for (const auto& [type, data] :
             {qMakePair(QByteArray("gAMA"), gamma), qMakePair(QByteArray("cHRM"), chrm),
              qMakePair(QByteArray("cICP"), cicp)})
            png = withChunkBefore(png, pngChunkOf(type, data), "IDAT");
        const QString source = dir_.filePath("colour.png");
        QVERIFY(writeFile(source, png));
        const QString out = dir_.filePath("colour-out." + suffixOf(ImageFormat(format)));
        const Exported done = exportOf(source, out, ImageFormat(format));
        QVERIFY2(done.ok, qPrintable(done.error));
        const QJsonObject after = tagsOf(out);
        if (ImageFormat(format) == ImageFormat::png) {
            QList<QByteArray> types;
            for (const auto& [type, data] : pngChunks(readFile(out))) {
                types << type;
                if (type == "gAMA")
                    QCOMPARE(data, gamma);
                if (type == "cHRM")
                    QCOMPARE(data, chrm);
                if (type == "cICP")
                    QCOMPARE(data, cicp);
            }
            for (const char* type : {"gAMA", "cHRM", "cICP"}) {
                QCOMPARE(types.count(type), 1);
                QVERIFY(types.indexOf(type) < types.indexOf("IDAT"));
            }
            QVERIFY(!types.contains("iCCP"));
        } else {
            QVERIFY2(after.contains("ICC-header:ProfileDescription") ||
                         after.contains("ICC_Profile:ProfileDescription"),
                     qPrintable(QStringList(after.keys()).join(", ")));
        }
    }

    // A JPEG whose Photoshop block is over 64 KB (in two APP13 segments, as Photoshop splits
    // it): the export keeps its IPTC caption, alone, in every format that has a place for it.
    void iptcOfALargePhotoshopBlock_data() {
        QTest::addColumn<int>("format");
        for (const ImageFormat format : kFormats)
            QTest::addRow("%s", qPrintable(formatName(format))) << int(format);
    }
    void iptcOfALargePhotoshopBlock() {
        QFETCH(int, format);
        const QByteArray caption("Boats in the harbour");
        QByteArray iptc("\x1c\x02\x78", 3); // record 2, dataset 120: the caption
        iptc += char(caption.size() >> 8);
        iptc += char(caption.size() & 0xff);
        iptc += caption;
        const auto resource = [](uint16_t id, const QByteArray& data) {
            QByteArray r("8BIM", 4);
            r += char(id >> 8);
            r += char(id & 0xff);
            r += QByteArray("\0\0", 2); // empty name, padded
            for (int shift = 24; shift >= 0; shift -= 8)
                r += char(uint32_t(data.size()) >> shift);
            r += data;
            if (data.size() % 2)
                r += '\0';
            return r;
        };
        const QByteArray block = resource(0x0404, iptc) + resource(0x0fa0, QByteArray(90000, 'p'));
        const QByteArray name("Photoshop 3.0\0", 14);
        QByteArray jpeg = readFile(fixture("no-exif.jpg"));
        QByteArray segments;
        for (qsizetype at = 0; at < block.size(); at += 60000) {
            const QByteArray body = name + block.mid(at, 60000);
            segments += QByteArray("\xff\xed", 2) + char((body.size() + 2) >> 8) +
                        char((body.size() + 2) & 0xff) + body;
        }
        jpeg.insert(2, segments);
        const QString source = dir_.filePath("large-photoshop.jpg");
        QVERIFY(writeFile(source, jpeg));
        QCOMPARE(tagsOf(source).value("IPTC:Caption-Abstract").toString(), QString(caption));
        const QString out = dir_.filePath("large-photoshop-out." + suffixOf(ImageFormat(format)));
        const Exported done = exportOf(source, out, ImageFormat(format));
        QVERIFY2(done.ok, qPrintable(done.error));
        const QJsonObject after = tagsOf(out);
        if (ImageFormat(format) == ImageFormat::webp)
            QCOMPARE(after.value("XMP-dc:Description").toString(), QString(caption));
        else
            QCOMPARE(after.value("IPTC:Caption-Abstract").toString(), QString(caption));
        QVERIFY(!readFile(out).contains(QByteArray(1000, 'p')));
    }

    // Metadata made to cost: each is read within its bounds (what is kept never exceeds
    // them, and blocks that would be copied many times over are left out), and the photo
    // still exports, small, in TIFF (whose EXIF reader once spent 48 s and 6 GB on a 4 KB
    // block) and JPEG.
    void hostileMetadata_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("exifLeftOut");
        const QByteArray jpeg = readFile(fixture("no-exif.jpg"));
        const QString base = dir_.filePath("base.png");
        QVERIFY(saveVips(gradientImage(64, 48, 3).get(), base));
        const QByteArray png = readFile(base);
        const QByteArray exifName("Exif\0\0", 6);
        QTest::newRow("looped pointers in a JPEG's EXIF")
            << jpegWithApp1(jpeg, exifName + loopingExif()) << false;
        QTest::newRow("a 50 KB value read 1000 times in a JPEG's EXIF")
            << jpegWithApp1(jpeg, exifName + amplifyingExif(250, 50000)) << true;
        QTest::newRow("a 440 KB value read 1000 times in a PNG's eXIf")
            << withChunkBefore(png, pngChunkOf("eXIf", amplifyingExif(250, 440000)), "IDAT")
            << true;
        QTest::newRow("the same in a raw profile text")
            << withChunkBefore(
                   png, pngChunkOf("zTXt", rawProfile("exif", amplifyingExif(250, 440000))), "IDAT")
            << true;
        QByteArray bomb = QByteArray("Raw profile type xmp") + QByteArray("\0\0", 2) +
                          qCompress(QByteArray(64 << 20, '0'), 9).mid(4);
        QTest::newRow("a text chunk that inflates to 64 MB")
            << withChunkBefore(png, pngChunkOf("zTXt", bomb), "IDAT") << false;
        const QByteArray guid(32, 'A');
        QByteArray extension("http://ns.adobe.com/xmp/extension/\0", 35);
        extension += guid + QByteArray("\xff\xff\xff\xff\0\0\0\0", 8) + QByteArray(1000, 'x');
        const QByteArray mainXmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
                                   "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf="
                                   "'http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description"
                                   " xmlns:xmpNote='http://ns.adobe.com/xmp/note/' "
                                   "xmpNote:HasExtendedXMP='" +
                                   guid + "'/></rdf:RDF></x:xmpmeta>";
        QTest::newRow("an extended XMP that claims 4 GB")
            << jpegWithApp1(jpegWithApp1(jpeg, extension), mainXmp) << false;
        QTest::newRow("a TIFF whose values overlap") << amplifyingExif(250, 100000) << true;
    }
    void hostileMetadata() {
        QFETCH(QByteArray, file);
        QFETCH(bool, exifLeftOut);
        const PhotoMetadata read = readPhotoMetadata(file);
        QCOMPARE_LE(read.kept.exif.size(), exiv2::kMaxExifBytes);
        QCOMPARE_LE(read.kept.xmp.size(), exiv2::kMaxXmpBytes);
        QCOMPARE_LE(read.kept.iptc.size(), exiv2::kMaxIptcBytes);
        if (exifLeftOut)
            QVERIFY(read.kept.exif.isEmpty());
        const QString source = dir_.filePath("hostile");
        QVERIFY(writeFile(source, file));
        if (std::optional<ImageSource> decodable = ImageSource::fromBytes(file);
            decodable && decodeFullSize(*decodable, true)) {
            for (const ImageFormat format : {ImageFormat::tiff, ImageFormat::jpeg}) {
                const QString out = dir_.filePath("hostile-out." + suffixOf(format));
                const Exported done = exportOf(source, out, format);
                QVERIFY2(done.ok, qPrintable(done.error));
                QCOMPARE_LT(QFileInfo(out).size(), 100 * 1024);
            }
        }
        // The whole test process, real photos included, stays far from the gigabytes that
        // copying the shared values would take.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        QCOMPARE_LT(usage.ru_maxrss / 1024, 600); // MB
    }

    void realPhotos_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("format");
        for (const QString& photo : kRealPhotos)
            for (const ImageFormat format : kFormats)
                QTest::addRow("%s to %s", qPrintable(photo.section('/', 4, 4)),
                              qPrintable(formatName(format)))
                    << photo << int(format);
    }
    void realPhotos() {
        QFETCH(QString, source);
        QFETCH(int, format);
        if (!QFileInfo::exists(source))
            QSKIP(qPrintable(source + " is missing (scripts/bootstrap --bench installs "
                                      "plasma-workspace-wallpapers)"));
        compareExport(source, ImageFormat(format));
    }
};

SKIVO_TEST_MAIN(QCoreApplication, TestExportMetadata)
#include "test_export_metadata.moc"
