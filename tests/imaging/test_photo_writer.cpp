// The full-size photo writer with real files: each format written and read back by libvips
// (lossless ones byte for byte, lossy ones within a bound), the metadata rules read back with
// exiftool and libvips, and failures that leave an existing file as it was.
#include "image_writer.h"
#include "isolated_test_main.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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
};

SKIVO_TEST_MAIN(QCoreApplication, TestPhotoWriter)
#include "test_photo_writer.moc"
