// Decoding real encoded files (made here with libvips) from a file and from bytes: upright,
// size-capped, sRGB, white under transparency, and the two failure messages.
#include "imaging/image_source.h"
#include "isolated_test_main.h"
#include "imaging/mask_decode.h"
#include "test_files.h"
#include "vips_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <thread>

using namespace skivo;
using fixtures::Kind;

namespace {

// Channels are int although the pixels are bytes, so a difference between two of them can go
// negative without wrapping.
struct Rgb {
    int r, g, b;
};

// Rows are packed without padding, four bytes to a pixel. With a width of 60, pixel (5, 5) starts
// at byte 4 * (5 * 60 + 5) = 1220. Nothing checks the range, so the caller must keep x and y
// inside the picture.
Rgb at(const PixelImage& p, int64_t x, int64_t y) {
    const size_t i = size_t(4 * (y * p.width + x));
    return {p.data[i], p.data[i + 1], p.data[i + 2]};
}

// Each channel is judged by itself and the limit is inclusive: with a tolerance of 3, a channel
// wanted at 220 may be 217 to 223. A tolerance of 0 asks for an exact match.
bool near(Rgb c, Rgb want, int tolerance) {
    return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
           std::abs(c.b - want.b) <= tolerance;
}

QString describe(Rgb c) {
    return QString("(%1, %2, %3)").arg(c.r).arg(c.g).arg(c.b);
}

// The filler is the fourth byte of each pixel. The size is compared first, so a buffer that is too
// short or too long fails even when the bytes it holds are right.
bool everyFillerIs255(const PixelImage& p) {
    if (p.data.size() != size_t(4 * p.width * p.height))
        return false;
    for (size_t i = 3; i < p.data.size(); i += 4)
        if (p.data[i] != 255)
            return false;
    return true;
}

// A minimal PNG that claims a size: signature, IHDR, one IDAT with a few bytes of a row
// (a stored zlib block of 100 zeros) and IEND.
QByteArray pngHeaderClaiming(uint32_t width, uint32_t height) {
    // CRC-32 bit by bit, lowest bit first. The term 0u - (crc & 1u) is all ones when the lowest
    // bit is set and zero otherwise, so the polynomial is mixed in only when a one is shifted out.
    auto crc32 = [](const QByteArray& bytes) {
        uint32_t crc = 0xffffffffu;
        for (char ch : bytes) {
            // Without the cast a char above 0x7f could be negative, and its sign extension would
            // flip the upper 24 bits of the register.
            crc ^= uint8_t(ch);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // PNG stores its integers with the highest byte first, whatever the byte order of the machine.
    auto be32 = [](uint32_t v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (24 - 8 * i));
        return b;
    };
    auto chunk = [&](const char* type, const QByteArray& body) {
        // The checksum covers the type and the body, while the length in front counts the body
        // alone.
        const QByteArray typed = QByteArray(type) + body;
        return be32(uint32_t(body.size())) + typed + be32(crc32(typed));
    };
    QByteArray ihdr = be32(width) + be32(height);
    // The length is given because the literal holds zero bytes, at the first of which a QByteArray
    // made from a plain C string would end.
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    QByteArray idat("\x78\x01\x01\x64\x00\x9b\xff", 7);
    idat += QByteArray(100, 0);
    // The low sum starts at 1 and zeros leave it there. The high sum adds the low one for each
    // byte, which makes 100 after 100 bytes.
    idat += be32((100u << 16) | 1u); // Adler-32 of 100 zero bytes
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
           chunk("IEND", {});
}

// An encoded JPEG with its markers changed: "claim" makes the frame 30000 x 30000 over the
// data of the picture, "stray" puts three stray bytes before the frame marker (libjpeg warns
// of "extraneous bytes" and decodes the picture as it is).
QByteArray alteredJpeg(const std::string& encoded, const QString& change) {
    // Works on a copy, so the encoded fixture stays as it was. The words in `change` may be
    // combined, as in "stray claim", and an empty string returns the bytes unaltered.
    QByteArray bytes(encoded.data(), qsizetype(encoded.size()));
    // A baseline frame starts with ff c0 and a progressive one with ff c2. indexOf gives -1 for
    // the marker that is absent, so the larger result is the position of the one present.
    const qsizetype frame = std::max(bytes.indexOf(QByteArray("\xff\xc0", 2)),
                                     bytes.indexOf(QByteArray("\xff\xc2", 2)));
    // The empty result lets the caller tell a fixture without a known frame marker from a JPEG
    // that the decoder refused.
    if (frame < 0)
        return {};
    // After the marker come two bytes of length and one of precision, so the height is at frame +
    // 5 and the width at frame + 7. Both are stored high byte first: 30000 is 0x7530, written as
    // 75 30.
    if (change.contains("claim"))
        for (qsizetype at : {frame + 5, frame + 7}) {
            bytes[at] = char(30000 >> 8);
            bytes[at + 1] = char(30000 & 0xff);
        }
    // This has to come after the new size is written: the insertion moves the frame three bytes
    // on, and `frame` would then point at the stray bytes.
    if (change.contains("stray"))
        bytes.insert(frame, "abc");
    return bytes;
}

// A chunk of PNG's form: length, type, data, CRC.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    QByteArray chunk;
    const auto put = [&](quint32 v) {
        for (int shift : {24, 16, 8, 0})
            chunk.append(char((v >> shift) & 0xff));
    };
    // The length counts the data only, without the type or the checksum.
    put(quint32(data.size()));
    chunk += type + data;
    put(quint32(qChecksum(QByteArrayView(type + data), Qt::ChecksumItuV41) ^ 0));
    return chunk;
}

// EXIF (TIFF's layout) whose image description is `size` bytes long.
QByteArray exifOf(int size) {
    // `size` counts the closing zero byte and must be at least 1. The result is 26 + size bytes
    // long: 1026 for a size of 1000.
    QByteArray exif("II*\0\x08\0\0\0\x01\0\x0e\x01\x02\0", 14);
    const auto put = [&](quint32 v) {
        for (int shift : {0, 8, 16, 24})
            exif.append(char((v >> shift) & 0xff));
    };
    put(quint32(size));
    // The offset of the text from the start of the block: 14 bytes of literal and three numbers of
    // 4 bytes each make 26, so the text has to follow directly after the third number.
    put(26);
    put(0);
    return exif + QByteArray(size - 1, 'x') + QByteArray(1, '\0');
}

// A small PNG, then the same with an eXIf chunk of `exif` bytes before its image data.
QByteArray pngWithExif(const QByteArray& exif) {
    const std::string png =
        fixtures::encode(fixtures::uniform(64, 48, Kind::Srgb, {200, 100, 50}), ".png");
    QByteArray bytes(png.data(), qsizetype(png.size()));
    // indexOf finds the chunk's type, which stands behind its four length bytes. Stepping back by
    // 4 gives the start of the whole chunk, so the new one goes between two chunks and not inside
    // one.
    const qsizetype idat = bytes.indexOf("IDAT") - 4;
    return bytes.left(idat) + pngChunk("eXIf", exif) + bytes.mid(idat);
}

// A WebP in its extended form (VP8X) with an EXIF chunk of `exif` bytes.
QByteArray webpWithExif(const QByteArray& exif) {
    // The lossless encoding is what puts the picture into a VP8L chunk, which the search below
    // relies on.
    const std::string simple =
        fixtures::encode(fixtures::uniform(64, 48, Kind::Srgb, {200, 100, 50}), ".webp[lossless]");
    // Its VP8L chunk alone (libvips writes the extended form, with metadata of its own).
    const QByteArray encoded(simple.data(), qsizetype(simple.size()));
    const qsizetype vp8l = encoded.indexOf("VP8L");
    const auto* size = reinterpret_cast<const uchar*>(encoded.constData() + vp8l + 4);
    // The chunk's size field has its low byte first. It is read through uchar because a plain char
    // above 0x7f could be negative and spoil the sum.
    const qsizetype length = size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24;
    // Eight bytes of type and size, the data, and one padding byte when the length is odd. A
    // length of 37 gives 8 + 37 + 1 = 46 bytes.
    const QByteArray image = encoded.mid(vp8l, 8 + length + (length & 1));
    const auto le = [](quint32 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
        return out;
    };
    // The ten bytes of payload are 4 for the flags and 3 for each side of the canvas. The sides
    // are stored less one, so 64 x 48 is written as 63 and 47; they must agree with the picture
    // encoded above.
    const QByteArray vp8x = "VP8X" + le(10, 4) + le(0x08, 4) + le(63, 3) + le(47, 3);
    QByteArray exifChunk = "EXIF" + le(quint32(exif.size()), 4) + exif;
    // RIFF chunks start at even offsets. The padding byte is added after the size was written, so
    // the size field still gives the true length of the EXIF data.
    if (exif.size() % 2)
        exifChunk.append('\0');
    const QByteArray body = "WEBP" + vp8x + image + exifChunk;
    // The RIFF size counts from the word WEBP to the end, so the eight bytes of its own header are
    // left out.
    return "RIFF" + le(quint32(body.size()), 4) + body;
}

} // namespace

// Qt Test runs initTestCase first and then the other slots, each once for every row that the slot
// of the same name with _data supplies. A fromFile column sends the same fixture through both
// kinds of source. The fixture files share home_, which is removed together with the object.
class TestImageDecode : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Raised before use, so unnamed fixtures are fixture-1, fixture-2 and so on, and one row does
    // not overwrite the file of another.
    int fileCounter_ = 0;

    // An unnamed fixture gets no suffix, so its format has to be found from its content. When
    // writing fails the path returned is empty, which ImageSource::fromFile refuses, so the test
    // fails on a missing source.
    QString writeFile(const QByteArray& bytes, const QString& name = {}) {
        const QString path =
            home_.filePath(name.isEmpty() ? QString("fixture-%1").arg(++fileCounter_) : name);
        return skivo::test::writeFile(path, bytes) ? path : QString();
    }

    // Brings both ways of opening to one type. The error of fromFile is dropped here, so a test
    // that compares why a file was refused calls ImageSource::fromFile itself.
    std::optional<ImageSource> sourceOf(const QByteArray& bytes, bool fromFile) {
        if (!fromFile)
            return ImageSource::fromBytes(bytes);
        Expected<ImageSource> source = ImageSource::fromFile(writeFile(bytes));
        return source ? std::optional<ImageSource>(*std::move(source)) : std::nullopt;
    }

    // Decodes an encoded fixture through a file or a byte source; the result is checked for
    // the invariants every decoded picture keeps.
    Expected<PixelImage> decode(const std::string& encoded, bool fromFile,
                                int maxSide = kMaxDecodedSide) {
        // An encoder that failed gives an empty string. Reporting that by its own message keeps it
        // apart from a failure of the decoder.
        if (encoded.empty())
            return Error{"fixture could not be encoded"};
        auto source = sourceOf(QByteArray(encoded.data(), qsizetype(encoded.size())), fromFile);
        if (!source)
            return Error{"no source"};
        auto result = decodeImage(*source, maxSide);
        // A broken invariant is returned as an error, so the tests that decode through here check
        // it without a line of their own. An error from decodeImage itself passes through
        // unchanged.
        if (result.ok() && !everyFillerIs255(result.value()))
            return Error{"filler byte not 255 or wrong size"};
        return result;
    }

    // Fits only a test whose sole column is fromFile, since its rows carry a single value.
    static void addSources() {
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("file") << true;
        QTest::newRow("bytes") << false;
    }

// Declares `name` in the scope around it and leaves the test function when decoding failed, so it
// belongs in functions that return void. It expands to more than one statement and needs braces
// under an if or a loop. The message is chosen by ok() again because error() has a meaning only
// after a failure.
#define DECODED(name, expr)                                                                        \
    auto name = (expr);                                                                            \
    QVERIFY2(name.ok(), name.ok() ? "" : qPrintable(name.error().message))

  private slots:
    void initTestCase() {
        // A failure in initTestCase keeps Qt Test from running the other tests, which could not
        // write their files without this directory.
        QVERIFY(home_.isValid());
        initImaging();
        initImaging(); // idempotent
    }

    // Each row gives the upright size, one point inside the red block and one outside it. With
    // orientation 6 the 20 x 20 block covers x 20 to 39 and y 0 to 19 of the 40 x 60 result, so
    // (35, 5) is red and (5, 5) is blue.
    void orientationIsApplied_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("maxSide");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("redAt");
        QTest::addColumn<QPoint>("blueAt");
        for (bool file : {true, false}) {
            const char* kind = file ? "file" : "bytes";
            QTest::addRow("%s none", kind)
                << file << 0 << kMaxDecodedSide << QSize(60, 40) << QPoint(5, 5) << QPoint(50, 30);
            // 6: the stored top-left corner is shown top-right.
            QTest::addRow("%s 6", kind)
                << file << 6 << kMaxDecodedSide << QSize(40, 60) << QPoint(35, 5) << QPoint(5, 5);
            // 8: the stored top-left corner is shown bottom-left.
            QTest::addRow("%s 8", kind)
                << file << 8 << kMaxDecodedSide << QSize(40, 60) << QPoint(5, 55) << QPoint(5, 5);
            // Half size: the JPEG is shrunk while it is decoded, then turned upright.
            QTest::addRow("%s 6 shrunk", kind)
                << file << 6 << 30 << QSize(20, 30) << QPoint(17, 3) << QPoint(3, 3);
            // At half size the block is 10 x 10 and covers the rows 20 to 29 at the left edge, so
            // (3, 27) lies inside it.
            QTest::addRow("%s 8 shrunk", kind)
                << file << 8 << 30 << QSize(20, 30) << QPoint(3, 27) << QPoint(3, 3);
            // JPEG data can be shrunk by 2, 4 or 8 while it is decoded, but 60 to 24 is a factor
            // of 2.5. Halving gives 20 x 30 and a resize by 0.8 the rest, 16 x 24.
            QTest::addRow("%s 8 shrunk and resized", kind)
                << file << 8 << 24 << QSize(16, 24) << QPoint(3, 21) << QPoint(3, 3);
        }
    }
    void orientationIsApplied() {
        QFETCH(bool, fromFile);
        QFETCH(int, orientation);
        QFETCH(int, maxSide);
        QFETCH(QSize, size);
        QFETCH(QPoint, redAt);
        QFETCH(QPoint, blueAt);
        // 60 x 40 stored, blue with a red 20 x 20 block in the stored top-left corner.
        fixtures::Picture p = fixtures::uniform(60, 40, Kind::Srgb, {0, 0, 255});
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // Green is zero in both colours, so turning blue into red changes just the first
                // and the third sample.
                p.samples[size_t(3 * (y * 60 + x))] = 255;
                p.samples[size_t(3 * (y * 60 + x) + 2)] = 0;
            }
        p.orientation = orientation;
        DECODED(img, decode(fixtures::encode(p, ".jpg"), fromFile, maxSide));
        QCOMPARE(QSize(int(img->width), int(img->height)), size);
        const Rgb red = at(img.value(), redAt.x(), redAt.y());
        const Rgb blue = at(img.value(), blueAt.x(), blueAt.y());
        // The wide tolerance allows for JPEG loss and for resampling near the colour edge. Red and
        // blue are 255 apart in two channels, so it cannot take one for the other.
        QVERIFY2(near(red, {255, 0, 0}, 40), qPrintable(describe(red)));
        QVERIFY2(near(blue, {0, 0, 255}, 40), qPrintable(describe(blue)));
    }

    void uprightSizeFromTheHeader_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        // Runs through the mirrored orientations too, which orientationIsApplied leaves out: it
        // decodes with 0, 6 and 8.
        for (int o = 1; o <= 8; ++o)
            QTest::addRow("orientation %d", o) << o << (o >= 5 ? QSize(40, 60) : QSize(60, 40));
    }
    void uprightSizeFromTheHeader() {
        // The full size, turned by the orientation tag: 5 to 8 turn a quarter.
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        fixtures::Picture p = fixtures::uniform(60, 40, Kind::Srgb, {10, 20, 30});
        p.orientation = orientation;
        const std::string encoded = fixtures::encode(p, ".jpg");
        const auto source = sourceOf(QByteArray(encoded.data(), qsizetype(encoded.size())), true);
        QVERIFY(source.has_value());
        const Expected<QSize> upright = uprightSize(*source);
        QVERIFY(upright.ok());
        QCOMPARE(*upright, size);
    }

    // The last value of each colour list is the alpha. Over white a channel becomes c * a + 255 *
    // (1 - a), so full transparency must give 255 whatever colour is stored beneath it.
    void transparencyOnWhite_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("colour");
        QTest::addColumn<int>("expected");
        for (bool file : {true, false}) {
            const char* s = file ? "file" : "bytes";
            QTest::addRow("%s transparent", s)
                << file << int(Kind::Srgb) << QList<int>{10, 200, 30, 0} << 255;
            // Black adds nothing, so what remains is the white part: 255 * (1 - 128 / 255) = 127.
            QTest::addRow("%s half black", s)
                << file << int(Kind::Srgb) << QList<int>{0, 0, 0, 128} << 127;
            QTest::addRow("%s grey half black", s)
                << file << int(Kind::Grey) << QList<int>{0, 128} << 127;
            // 32896 is 128 * 257 and 65535 is 255 * 257, so this is exactly the same share of
            // alpha as in the 8-bit rows and the result is 127 again.
            QTest::addRow("%s 16-bit half black", s)
                << file << int(Kind::Rgb16) << QList<int>{0, 0, 0, 32896} << 127;
            QTest::addRow("%s 16-bit transparent", s)
                << file << int(Kind::Rgb16) << QList<int>{0, 65535, 0, 0} << 255;
        }
    }
    void transparencyOnWhite() {
        QFETCH(bool, fromFile);
        QFETCH(int, kind);
        QFETCH(QList<int>, colour);
        QFETCH(int, expected);
        DECODED(img, decode(fixtures::encode(
                                fixtures::uniform(8, 6, Kind(kind), {colour.begin(), colour.end()}),
                                ".png"),
                            fromFile));
        const Rgb c = at(img.value(), 3, 2);
        QVERIFY2(near(c, {expected, expected, expected}, 1), qPrintable(describe(c)));
    }

    void greyGivesEqualChannels_data() {
        addSources();
    }
    void greyGivesEqualChannels() {
        QFETCH(bool, fromFile);
        fixtures::Picture p;
        p.width = 256;
        p.height = 2;
        p.bands = 1;
        p.kind = Kind::Grey;
        // Two identical rows running from 0 to 255, so in either row the grey value equals x.
        for (int i = 0; i < 512; ++i)
            p.samples.push_back(uint16_t(i % 256));
        DECODED(img, decode(fixtures::encode(p, ".png"), fromFile));
        for (int x = 0; x < 256; ++x) {
            const Rgb c = at(img.value(), x, 1);
            // Compared without a tolerance: PNG is lossless, and a change of tone on the way to
            // sRGB would show in the middle greys.
            QVERIFY2(c.r == x && c.g == x && c.b == x, qPrintable(describe(c)));
        }
    }

    // The expected value is the sample shifted right by eight bits: 0x1234 gives 0x12 and 0xabcd
    // gives 0xab, repeated in all three channels for grey.
    void sixteenBitKeepsTheHighByte_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("colour");
        QTest::addColumn<QList<int>>("expected");
        for (bool file : {true, false}) {
            const char* s = file ? "file" : "bytes";
            QTest::addRow("%s rgb", s)
                << file << int(Kind::Rgb16) << QList<int>{0x1234, 0x8000, 0xffff}
                << QList<int>{0x12, 0x80, 0xff};
            QTest::addRow("%s grey", s)
                << file << int(Kind::Grey16) << QList<int>{0xabcd} << QList<int>{0xab, 0xab, 0xab};
        }
    }
    void sixteenBitKeepsTheHighByte() {
        QFETCH(bool, fromFile);
        QFETCH(int, kind);
        QFETCH(QList<int>, colour);
        QFETCH(QList<int>, expected);
        DECODED(img, decode(fixtures::encode(
                                fixtures::uniform(5, 5, Kind(kind), {colour.begin(), colour.end()}),
                                ".png"),
                            fromFile));
        const Rgb c = at(img.value(), 2, 2);
        // The tolerance of 1 accepts rounding as well as cutting off: 0x8000 is 128 by its high
        // byte, but 127.5 when divided by 257.
        QVERIFY2(near(c, {expected[0], expected[1], expected[2]}, 1), qPrintable(describe(c)));
    }

    void cmykBecomesSrgb_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<bool>("embedded");
        for (bool file : {true, false})
            for (bool embedded : {false, true})
                QTest::addRow("%s %s", file ? "file" : "bytes",
                              embedded ? "with profile" : "without profile")
                    << file << embedded;
    }
    void cmykBecomesSrgb() {
        QFETCH(bool, fromFile);
        QFETCH(bool, embedded);
        // Left half paper white, right half full cyan.
        fixtures::Picture p = fixtures::uniform(32, 16, Kind::Cmyk, {0, 0, 0, 0});
        p.bands = 4;
        // Only the first of the four inks is raised, and only from x = 16 on. The points checked
        // below, x = 4 and x = 28, keep well away from that edge, where JPEG blurs the colours.
        for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 32; ++x)
                p.samples[size_t(4 * (y * 32 + x))] = 255;
        if (embedded)
            p.profile = "cmyk";
        DECODED(img, decode(fixtures::encode(p, ".jpg"), fromFile));
        QCOMPARE(img->width, int64_t(32));
        const Rgb paper = at(img.value(), 4, 8);
        const Rgb cyan = at(img.value(), 28, 8);
        // The bounds are loose because the sRGB value of full cyan ink depends on the profile
        // used, and the rows with and without an embedded one share them.
        QVERIFY2(paper.r > 235 && paper.g > 235 && paper.b > 235, qPrintable(describe(paper)));
        QVERIFY2(cyan.r < 100 && cyan.g > 120 && cyan.b > 190, qPrintable(describe(cyan)));
    }

    void displayP3BecomesSrgb_data() {
        addSources();
    }
    void displayP3BecomesSrgb() {
        QFETCH(bool, fromFile);
        // The P3 numbers of an sRGB orange differ from the sRGB ones; decoding must give the
        // sRGB ones back. Pure P3 red lies outside sRGB and lands on sRGB red.
        const std::vector<uint8_t> p3 = fixtures::srgbTo("p3", 220, 120, 40);
        // Has to come before the indexing below, which would read past the end of a shorter
        // result.
        QCOMPARE(p3.size(), size_t(3));
        // Makes sure the test can fail. A sum above 20 means that at least one channel is 7 or
        // more away, so a decoder that ignored the profile would miss the tolerance of 3 used at
        // the end.
        QVERIFY(std::abs(p3[0] - 220) + std::abs(p3[1] - 120) + std::abs(p3[2] - 40) > 20);

        fixtures::Picture p = fixtures::uniform(2, 1, Kind::Srgb, {255, 0, 0});
        // Samples 3 to 5 are the second pixel. The first keeps 255, 0, 0, which under the P3
        // profile means the pure red of P3.
        p.samples[3] = p3[0];
        p.samples[4] = p3[1];
        p.samples[5] = p3[2];
        p.profile = "p3";
        DECODED(img, decode(fixtures::encode(p, ".png"), fromFile));
        const Rgb red = at(img.value(), 0, 0);
        const Rgb orange = at(img.value(), 1, 0);
        // Bounds instead of exact values leave a little room for the conversion of a colour that
        // has to be clipped.
        QVERIFY2(red.r >= 250 && red.g <= 12 && red.b <= 12, qPrintable(describe(red)));
        QVERIFY2(near(orange, {220, 120, 40}, 3), qPrintable(describe(orange)));
    }

    // The longest side comes down to maxSide and the other follows in proportion: 4000 x 3000 is
    // scaled by 3072 / 4000 = 0.768, which gives 2304 for the short side.
    void longestSideCapped_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("maxSide");
        QTest::addColumn<QSize>("decoded");
        for (bool file : {true, false}) {
            const char* s = file ? "file" : "bytes";
            QTest::addRow("%s 4000x3000", s)
                << file << QSize(4000, 3000) << kMaxDecodedSide << QSize(3072, 2304);
            QTest::addRow("%s 3000x4000", s)
                << file << QSize(3000, 4000) << kMaxDecodedSide << QSize(2304, 3072);
            // A picture below the cap keeps its size; it is not enlarged to reach it.
            QTest::addRow("%s 1000x800", s)
                << file << QSize(1000, 800) << kMaxDecodedSide << QSize(1000, 800);
            // A side exactly at the cap is still allowed and must not cause a resize.
            QTest::addRow("%s 3072x10", s)
                << file << QSize(3072, 10) << kMaxDecodedSide << QSize(3072, 10);
            QTest::addRow("%s 1x1", s) << file << QSize(1, 1) << kMaxDecodedSide << QSize(1, 1);
            QTest::addRow("%s 400x300 to 200", s)
                << file << QSize(400, 300) << 200 << QSize(200, 150);
            // The short side is 500 / 7 = 71.4 and rounds to 71.
            QTest::addRow("%s 700x500 to 100", s)
                << file << QSize(700, 500) << 100 << QSize(100, 71);
            // Shrinking while decoding must keep the short side at one pixel or more.
            QTest::addRow("%s 7000x1", s)
                << file << QSize(7000, 1) << kMaxDecodedSide << QSize(3072, 1);
            // Three pixels divided by 8 are 0.375, which would round to nothing, so the width is
            // held at 1.
            QTest::addRow("%s 3x400 to 50", s) << file << QSize(3, 400) << 50 << QSize(1, 50);
        }
    }
    void longestSideCapped() {
        QFETCH(bool, fromFile);
        QFETCH(QSize, stored);
        QFETCH(int, maxSide);
        QFETCH(QSize, decoded);
        const auto p =
            fixtures::uniform(stored.width(), stored.height(), Kind::Srgb, {40, 90, 160});
        DECODED(img, decode(fixtures::encode(p, ".jpg"), fromFile, maxSide));
        QCOMPARE(QSize(int(img->width), int(img->height)), decoded);
        // The middle exists at every size here: (0, 0) for 1 x 1 and (1536, 0) for 3072 x 1. The
        // picture has one colour, so resampling must not change it and the tolerance is left for
        // JPEG.
        const Rgb c = at(img.value(), img->width / 2, img->height / 2);
        QVERIFY2(near(c, {40, 90, 160}, 3), qPrintable(describe(c)));
    }

    void damagedFilesAreRefused_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("maxSide");
        for (bool file : {true, false}) {
            const char* s = file ? "file" : "bytes";
            // suffix + 1 skips the dot, so the rows are called "file jpg" or "bytes png".
            for (const char* suffix : {".jpg", ".png"})
                QTest::addRow("%s %s", s, suffix + 1) << file << suffix << kMaxDecodedSide;
            QTest::addRow("%s jpg shrunk while decoded", s) << file << ".jpg" << 100;
        }
    }
    void damagedFilesAreRefused() {
        QFETCH(bool, fromFile);
        QFETCH(QString, suffix);
        QFETCH(int, maxSide);
        // Noise hardly compresses, so nearly the whole file is pixel data and a cut after 60
        // percent falls inside it, leaving the header intact.
        const std::string whole =
            fixtures::encode(fixtures::noise(300, 200, 7), suffix.toLatin1().constData());
        QVERIFY(!whole.empty());
        const QByteArray truncated(whole.data(), qsizetype(whole.size() * 6 / 10));
        auto source = sourceOf(truncated, fromFile);
        // The start of the file is undamaged, so a source must still be made; the refusal has to
        // come from decodeImage.
        QVERIFY(source);
        auto result = decodeImage(*source, maxSide);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().message, QString(kCouldntDecodeImage));
    }

    // A frame larger than its data is refused before decoding (libjpeg would paint the rest
    // grey), even behind a harmless warning that would hide libjpeg's own; a harmless warning
    // alone does not refuse a JPEG.
    void jpegDataMustCoverItsFrame_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("opens");
        for (bool file : {true, false}) {
            const char* s = file ? "file" : "bytes";
            for (const char* suffix : {".jpg", ".jpg[interlace]"}) {
                const char* kind =
                    QByteArray(suffix).contains("interlace") ? "progressive" : "baseline";
                // The unaltered file is the control: it shows that a refusal in the other rows
                // comes from the change and not from the fixture.
                QTest::addRow("%s %s as made", s, kind) << file << suffix << "" << true;
                QTest::addRow("%s %s, stray bytes", s, kind) << file << suffix << "stray" << true;
                QTest::addRow("%s %s claiming 30000 x 30000", s, kind)
                    << file << suffix << "claim" << false;
                // Both words are in the string, and alteredJpeg looks for each of them separately.
                QTest::addRow("%s %s, stray bytes, claiming 30000 x 30000", s, kind)
                    << file << suffix << "stray claim" << false;
            }
        }
    }
    void jpegDataMustCoverItsFrame() {
        QFETCH(bool, fromFile);
        QFETCH(QString, suffix);
        QFETCH(QString, change);
        QFETCH(bool, opens);
        const std::string encoded =
            fixtures::encode(fixtures::noise(640, 480, 5), suffix.toLatin1().constData());
        QVERIFY(!encoded.empty());
        const QByteArray bytes = alteredJpeg(encoded, change);
        // Empty bytes mean that no frame marker was found, which is a broken fixture and must not
        // pass for a refusal.
        QVERIFY(!bytes.isEmpty());
        auto source = sourceOf(bytes, fromFile);
        QVERIFY(source);
        auto image = decodeImage(*source);
        // One check for both directions: it also fails when a picture opens that should have been
        // refused.
        QVERIFY2(image.ok() == opens, image.ok() ? "opened" : qPrintable(image.error().message));
        if (opens)
            QCOMPARE(QSize(int(image->width), int(image->height)), QSize(640, 480));
        else
            QCOMPARE(image.error().message, QString(kCouldntDecodeImage));
        QCOMPARE(decodeCoverage(*source).ok(), opens); // a mask alike
    }

    void unreadableHeader_data() {
        addSources();
    }
    void unreadableHeader() {
        QFETCH(bool, fromFile);
        // A PNG signature followed by garbage: a loader claims it, but it has no size.
        QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
        bytes += QByteArray(64, 'x');
        auto source = sourceOf(bytes, fromFile);
        // The signature is enough for a source. The failure must come from decodeImage, with the
        // message for an unreadable picture and not the one for a damaged one.
        QVERIFY(source);
        auto result = decodeImage(*source);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().message, QString(kCouldntReadImage));
    }

    // 40000 x 40000 makes 1600 million pixels and 60000 x 60000 makes 3600 million, while the
    // fixtures hold almost no pixel data. The message about the size therefore shows that the
    // claim was judged and not the data.
    void absurdSizeIsRefusedBeforeDecoding_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("megapixels");
        // 35 bytes: a two-colour GIF whose one frame claims 40000 x 40000 pixels.
        QByteArray gif("GIF89a\x40\x9c\x40\x9c\x80\x00\x00\x00\x00\x00\xff\xff\xff,"
                       "\x00\x00\x00\x00\x40\x9c\x40\x9c\x00\x02\x02\x44\x01\x00;",
                       35);
        for (bool file : {true, false}) {
            const char* s = file ? "file" : "bytes";
            QTest::addRow("%s png 60000", s)
                << file << pngHeaderClaiming(60000, 60000) << 60000 << "PNG" << 100;
            QTest::addRow("%s png 40000", s)
                << file << pngHeaderClaiming(40000, 40000) << 40000 << "PNG" << 100;
            QTest::addRow("%s gif 40000", s) << file << gif << 40000 << "GIF" << 100;
        }
    }
    void absurdSizeIsRefusedBeforeDecoding() {
        QFETCH(bool, fromFile);
        QFETCH(QByteArray, header);
        QFETCH(int, side);
        QFETCH(QString, format);
        QFETCH(int, megapixels);
        auto source = sourceOf(header, fromFile);
        QVERIFY(source);
        // A source made from bytes has no file to name, so its message is built with an empty
        // name.
        const QString name = source->isFile() ? source->path() : QString();
        const QString refusal = tooLargeMessage(name, side, side, format, megapixels);
        auto result = decodeImage(*source);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().message, refusal);
        // A mask is held to the same budget, from its header too.
        auto mask = decodeCoverage(*source);
        QVERIFY(!mask.ok());
        QCOMPARE(mask.error().message, refusal);
    }

    // A PNG or WebP with megabytes of EXIF opens, without that block; one of a camera's size
    // keeps its EXIF byte for byte.
    void oversizedExifIsDroppedOnIntake_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("kept");
        QTest::newRow("PNG, 1 KB") << pngWithExif(exifOf(1000)) << true;
        QTest::newRow("PNG, 3 MB") << pngWithExif(exifOf(3'000'000)) << false;
        // The odd sizes are deliberate for WebP: 26 + 1001 = 1027 bytes of EXIF need the padding
        // byte, whereas the PNG rows have an even length.
        QTest::newRow("WebP, 1 KB") << webpWithExif(exifOf(1001)) << true;
        QTest::newRow("WebP, 3 MB") << webpWithExif(exifOf(3'000'001)) << false;
    }
    void oversizedExifIsDroppedOnIntake() {
        QFETCH(QByteArray, file);
        QFETCH(bool, kept);
        for (const bool fromFile : {true, false}) {
            std::optional<ImageSource> source = sourceOf(file, fromFile);
            QVERIFY(source);
            // A kept block means that the source holds the file unchanged from first to last byte;
            // a dropped one must make the bytes differ.
            QCOMPARE(source->bytes() == file, kept);
            // exifOf fills its description with x, so a run of ten tells whether the block is
            // still there.
            QVERIFY(source->bytes().contains("xxxxxxxxxx") == kept);
            DECODED(picture, decodeImage(*source));
            QCOMPARE(picture->width, 64);
            QVERIFY(near(at(*picture, 10, 10), {200, 100, 50}, 2));
        }
    }

    // The content decides, not the name: text and an empty file are refused, the latter even when
    // it is called .png. An empty path is covered as well, which is what writeFile returns when it
    // fails.
    void notAnImageHasNoSource() {
        QVERIFY(!ImageSource::fromBytes("hello, this is text"));
        QVERIFY(!ImageSource::fromBytes({}));
        QVERIFY(!ImageSource::fromFile(writeFile("hello, this is text", "notes.txt")));
        QVERIFY(!ImageSource::fromFile(writeFile({}, "empty.png")));
        QVERIFY(!ImageSource::fromFile(home_.filePath("missing.png")));
        QVERIFY(!ImageSource::fromFile({}));
    }

    // Nothing but a regular file is read: a pipe would block the read for ever. Each refusal
    // names the file and says why.
    void onlyRegularFilesAreRead() {
        const QString pipe = home_.filePath("photo-pipe.png");
        // Nothing ever writes to the pipe. If fromFile opened it for an ordinary read, the test
        // would hang here and not fail.
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const QString missing = home_.filePath("gone.png");
        const QString text = writeFile("hello, this is text", "notes.txt");
        // The text file is the contrast: it is a regular file and gets read, so its refusal is
        // about the content and not about the kind of file.
        const struct {
            QString path;
            QString message;
        } cases[] = {
            {pipe, notRegularFileMessage(pipe)},
            {home_.path(), notRegularFileMessage(home_.path())},
            {missing, missingFileMessage(missing)},
            {text, QString(kCouldntReadImage)},
        };
        for (const auto& c : cases) {
            const Expected<ImageSource> source = ImageSource::fromFile(c.path);
            QVERIFY2(!source, qPrintable(c.path));
            QCOMPARE(source.error().message, c.message);
        }
        // The loop compares with what missingFileMessage returns, so it would accept any wording.
        // These two checks tie down the text itself.
        QVERIFY(missingFileMessage(missing).contains(QLatin1String("gone.png")));
        QVERIFY(missingFileMessage(missing).contains(QLatin1String("doesn't exist")));
        QCOMPARE(ImageSource::fromFile(text).error().detail, text);
    }

    // The photo is the file as it was opened: a file changed or deleted afterwards does not
    // change what its source decodes to.
    void sourceKeepsTheBytesAsOpened() {
        const std::string png =
            fixtures::encode(fixtures::uniform(4, 4, Kind::Srgb, {30, 30, 30}), ".png");
        const QString path = writeFile(QByteArray::fromStdString(png), "kept.png");
        auto source = ImageSource::fromFile(path);
        QVERIFY(source);
        const std::string other =
            fixtures::encode(fixtures::uniform(4, 4, Kind::Srgb, {220, 220, 220}), ".png");
        // The same path now holds a much lighter picture, so a source that went back to the disk
        // would give 220 instead of 30.
        QVERIFY(skivo::test::writeFile(path, QByteArray::fromStdString(other)));
        DECODED(changed, decodeImage(*source));
        QCOMPARE(at(changed.value(), 0, 0).r, 30);
        QVERIFY(QFile::remove(path));
        DECODED(deleted, decodeImage(*source));
        QCOMPARE(at(deleted.value(), 0, 0).r, 30);
        // The path is still known after the file is gone.
        QCOMPARE(source->path(), path);
    }

    void sourcesRememberWhatTheyRead() {
        const std::string png =
            fixtures::encode(fixtures::uniform(2, 2, Kind::Srgb, {1, 2, 3}), ".png");
        const QByteArray bytes(png.data(), qsizetype(png.size()));
        const QString path = writeFile(bytes, "named.png");
        auto file = ImageSource::fromFile(path);
        // Whether a source exists is tested first, since isFile() must not be called on an empty
        // result.
        QVERIFY(file && file->isFile());
        QCOMPARE(file->path(), path);
        auto memory = ImageSource::fromBytes(bytes);
        QVERIFY(memory && !memory->isFile());
        QCOMPARE(memory->bytes(), bytes);
    }

    void fileChangedOnDiskIsReadAgain() {
        const QString path = home_.filePath("changing.png");
        // Writes to one path each time, and the pictures share their size, so only the grey value
        // tells the first from the second.
        auto write = [&](uint16_t grey) {
            const std::string png =
                fixtures::encode(fixtures::uniform(4, 4, Kind::Srgb, {grey, grey, grey}), ".png");
            return skivo::test::writeFile(path, QByteArray::fromStdString(png));
        };
        QVERIFY(write(10));
        DECODED(first, decodeImage(*ImageSource::fromFile(path)));
        QCOMPARE(at(first.value(), 0, 0).r, 10);
        QVERIFY(write(200));
        // A new source has to read the file anew. A result remembered under the path would give 10
        // again.
        DECODED(second, decodeImage(*ImageSource::fromFile(path)));
        QCOMPARE(at(second.value(), 0, 0).r, 200);
    }

    void decodesOnWorkerThreadsAlike() {
        // Drops and erases decode and resample off the main thread, several at once.
        const std::string jpg = fixtures::encode(fixtures::noise(640, 480, 3), ".jpg");
        const QByteArray bytes(jpg.data(), qsizetype(jpg.size()));
        // The cap of 500 is below the width of 640, so each decode also resamples, to 500 x 375.
        DECODED(reference, decodeImage(*ImageSource::fromBytes(bytes), 500));
        // One counter for each worker, so the threads share no element and need no lock. The
        // vector has its full size before the first thread starts and is not resized after that.
        std::vector<int> alike(4, 0);
        std::vector<std::thread> workers;
        for (size_t i = 0; i < alike.size(); ++i)
            workers.emplace_back([&, i] {
                // The workers only count. A Qt Test check would merely return from the lambda on
                // failure and leave the test function running.
                for (int round = 0; round < 3; ++round) {
                    auto decoded = decodeImage(*ImageSource::fromBytes(bytes), 500);
                    alike[i] += decoded.ok() && decoded->data == reference->data;
                }
                // Called by each worker on its own thread, after its last decode.
                imagingThreadDone();
            });
        // The threads use the local variables by reference, so they must end before the counters
        // are read and before the function returns.
        for (auto& w : workers)
            w.join();
        // Four workers with three matching decodes each; a single difference leaves one counter at
        // 2.
        QCOMPARE(alike, std::vector<int>(4, 3));
    }

    // libvips' threads could report a damaged PNG as decoded (garbage pixels, no error) in
    // some of the runs: the outcome is the same every time, from every thread. With libpng
    // (Debian 12) the damage is refused; libspng (Debian 13's libvips) skips the damaged
    // checksum and decodes, the same pixels every time.
    void bitFlippedPngHasOneOutcome() {
        const std::string png = fixtures::encode(fixtures::noise(640, 480, 5), ".png");
        QVERIFY(!png.empty());
        QByteArray flipped(png.data(), qsizetype(png.size()));
        // Flips the top bit of one byte near the end, at 97 percent of the length. In a file of
        // noise that lies in the compressed pixel data, well behind the header.
        flipped[flipped.size() * 97 / 100] = char(flipped[flipped.size() * 97 / 100] ^ 0x80);
        // Not checked for success: the first outcome, picture or refusal, is the measure for the
        // others.
        auto first = decodeImage(*ImageSource::fromBytes(flipped));
        std::vector<int> alike(6, 0);
        std::vector<std::thread> workers;
        for (size_t i = 0; i < alike.size(); ++i)
            workers.emplace_back([&, i] {
                for (int round = 0; round < 8; ++round) {
                    auto decoded = decodeImage(*ImageSource::fromBytes(flipped));
                    // The outcomes are compared before the data, so the pixels are read only when
                    // both decodes succeeded. Two refusals count as alike.
                    alike[i] += decoded.ok() == first.ok() &&
                                (!decoded.ok() || decoded->data == first->data);
                }
                imagingThreadDone();
            });
        for (auto& w : workers)
            w.join();
        // Six workers with eight rounds each make 48 decodes that must agree with the first.
        QCOMPARE(alike, std::vector<int>(6, 8));
    }

    // libvips takes square brackets at the end of a file name as loader options. Passed on as it
    // is, this name would mean a file holiday.png, which does not exist; the bracketed name is the
    // one on disk.
    void bracketsInAFileNameAreNotOptions() {
        const std::string png =
            fixtures::encode(fixtures::uniform(6, 3, Kind::Srgb, {50, 60, 70}), ".png");
        const QString path =
            writeFile(QByteArray(png.data(), qsizetype(png.size())), "holiday.png[fail_on=none]");
        auto source = ImageSource::fromFile(path);
        QVERIFY(source);
        DECODED(img, decodeImage(*source));
        QCOMPARE(img->width, int64_t(6));
        // PNG is lossless and the colour is plain 8-bit sRGB, so the pixel must match exactly.
        QVERIFY(near(at(img.value(), 1, 1), {50, 60, 70}, 0));
    }
};

// QCoreApplication is enough, as the tests work on files and pixels and open no window. The class
// with Q_OBJECT is defined in this .cpp, so the moc output is included after it.
SKIVO_TEST_MAIN(QCoreApplication, TestImageDecode)
#include "test_image_decode.moc"
