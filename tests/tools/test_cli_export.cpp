// skivo-cli erase writing the photo at its full size, and erasing folders: real files, the
// generated models, the program run as a user runs it.
#include "imaging/image_source.h"
#include "imaging/image_writer.h"
#include "imaging/mask_decode.h"
#include "inpaint/inpainter.h"
#include "inpaint/model_runtime.h"
#include "isolated_test_main.h"
#include "skivo_cli_run.h"
#include "test_files.h"
#include "test_paths.h"
#include "test_photos.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>

using skivo::test::fixture;
using skivo::test::makeFilled;
using skivo::test::makePhoto;
using skivo::test::readFile;
using skivo::test::runSkivoCli;
using skivo::test::writeFile;

namespace {

// The photo is wider than the working picture's 3072 pixels: 4000 x 1000 is erased at
// 3072 x 768.
const QSize kFull(4000, 1000);
const QSize kWorking(3072, 768);
// QRect's right and bottom are the last pixels inside: the box covers x 1000 to 1299 and y 400 to
// 599, and its center() is (1149, 499).
const QRect kFullBox(1000, 400, 300, 200);
const QColor kConstant(201, 17, 250); // what lama_constant.onnx predicts

// A grey mask, white inside the box and black elsewhere. The loops include right() and bottom()
// because QRect counts them as inside, so a 300 x 200 box paints exactly 300 x 200 pixels.
QImage boxMask(QSize size, QRect box) {
    QImage mask = makeFilled(size.width(), size.height(), Qt::black, QImage::Format_Grayscale8);
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            mask.setPixelColor(x, y, Qt::white);
    return mask;
}

// The box of the full-size mask on the working picture.
QRect workingBox() {
    // The scale is 3072 / 4000 = 0.768. Left 1000 becomes 768, top 400 becomes 307 (from 307.2),
    // right 1299 becomes 997 (from 997.6) and bottom 599 becomes 460. Both corners are scaled as
    // inclusive pixels, which is why the result is built from two points and not from a size.
    const double s = double(kWorking.width()) / kFull.width();
    return QRect(QPoint(int(kFullBox.left() * s), int(kFullBox.top() * s)),
                 QPoint(int(kFullBox.right() * s), int(kFullBox.bottom() * s)));
}

// The format of a file, from its first bytes.
QString formatOf(const QString& path) {
    // Twelve bytes reach the end of the WebP mark, which sits at offsets 8 to 11 behind "RIFF" and
    // a four-byte length. An unreadable file gives no bytes and ends as "unknown".
    const QByteArray head = readFile(path).left(12);
    if (head.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (head.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpeg");
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    if (head.startsWith("II*") || head.startsWith("MM\0*"))
        return QStringLiteral("tiff");
    return QStringLiteral("unknown");
}

// Reads the size with Skivo's own decoder, so it also works for formats Qt has no plugin for. A
// file that can't be opened or measured gives an invalid QSize, which equals no expected size and
// fails the caller's comparison.
QSize sizeOf(const QString& path) {
    skivo::Expected<skivo::ImageSource> source = skivo::ImageSource::fromFile(path);
    if (!source)
        return {};
    skivo::Expected<QSize> size = skivo::uprightSize(*source);
    return size ? *size : QSize();
}

QString lastLine(const QString& text) {
    // Trimming first drops the final newline, which would otherwise leave an empty string as the
    // last element.
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    return lines.isEmpty() ? QString() : lines.last();
}

// Empty when the program isn't on the PATH; the camera test skips on that.
QString exiftool() {
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

// exiftool on one file; its output, numbers as numbers (Orientation 1, not its name).
QString runExiftool(const QStringList& arguments) {
    QProcess run;
    run.start(exiftool(), arguments);
    // waitForFinished is also false when the program never started, so that ends here too. The
    // text returned is neither empty nor holds a tag, so the caller's check fails and shows it.
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0)
        return QStringLiteral("exiftool failed");
    return QString::fromUtf8(run.readAllStandardOutput());
}

} // namespace

// Runs skivo-cli on real files in one temporary folder. The photo and the masks that several tests
// share are written once by initTestCase; the tests write to output names or folders of their own,
// so they don't depend on each other's results. A slot ending in _data fills the table of rows for
// the slot of the same name.
class TestCliExport : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void writesTheFormatOfTheSuffix_data();
    void writesTheFormatOfTheSuffix();
    void refusesSuffixesAndOptions_data();
    void refusesSuffixesAndOptions();
    void workingSizeIsTodaysOutput();
    void fullSizeAndWorkingSizeMasks_data();
    void fullSizeAndWorkingSizeMasks();
    void refusesAMaskOfAnotherSize();
    void keepsTheCameraDataWithTheUprightPhoto();
    void qualitySetsTheJpegAndWebpSize_data();
    void qualitySetsTheJpegAndWebpSize();
    void erasesAFolder();
    void erasesAFolderIntoOneFormat();
    void aFolderWithNoFailureExitsZero();
    void refusesAFolderThatWouldOverwriteItsImages();
    void everyImageOfAFolderIsCountedAndNamedSafely();
    void interruptedExportLeavesNoPartialFile_data();
    void interruptedExportLeavesNoPartialFile();

  private:
    QString path(const QString& name) const { return home_.filePath(name); }
    // The model goes behind the caller's arguments, so a test lists just the paths and options it
    // is about. The call returns after the program has ended or timed out.
    skivo::test::CliRun erase(const QStringList& args) const {
        return runSkivoCli(QStringList{"erase"} + args +
                           QStringList{"--model", fixture("lama_constant.onnx")});
    }
    // The batch's folders, made afresh under `name`.
    QString folder(const QString& name) const;

    // Lies in the isolated temporary folder, because TMPDIR is set before the test object is
    // built.
    QTemporaryDir home_;
    // The original in memory. PNG stores it without loss, so pixels of a result can be compared
    // with it exactly.
    QImage photo_;
};

// QtTest runs this before the other tests and runs none of them when it fails, so they may rely on
// these files. The 300 x 200 mask matches neither the photo's full size nor its working size.
void TestCliExport::initTestCase() {
    QVERIFY(home_.isValid());
    photo_ = makePhoto(kFull.width(), kFull.height());
    QVERIFY(photo_.save(path("photo.png")));
    QVERIFY(boxMask(kFull, kFullBox).save(path("mask-full.png")));
    QVERIFY(boxMask(kWorking, workingBox()).save(path("mask-working.png")));
    QVERIFY(boxMask(QSize(300, 200), QRect(10, 10, 20, 20)).save(path("mask-other.png")));
}

QString TestCliExport::folder(const QString& name) const {
    const QString root = path(name);
    // Leftovers of an earlier use would be counted as images or results. The output folder is not
    // made here, since making it is the program's task; the empty return is caught by the caller's
    // QVERIFY.
    QDir(root).removeRecursively();
    if (!QDir().mkpath(root + "/images") || !QDir().mkpath(root + "/masks"))
        return {};
    return root;
}

void TestCliExport::writesTheFormatOfTheSuffix_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::newRow("png") << "out.png"
                         << "png";
    QTest::newRow("jpg") << "out.jpg"
                         << "jpeg";
    QTest::newRow("jpeg") << "out.jpeg"
                          << "jpeg";
    // An upper-case suffix has to select the same format as a lower-case one.
    QTest::newRow("JPG") << "out.JPG"
                         << "jpeg";
    QTest::newRow("webp") << "out.webp"
                          << "webp";
    QTest::newRow("tif") << "out.tif"
                         << "tiff";
    QTest::newRow("tiff") << "out.tiff"
                          << "tiff";
}

// At the photo's full size, in the suffix's format; in a lossless one the photo is kept
// exactly outside the mask and the prediction fills it.
void TestCliExport::writesTheFormatOfTheSuffix() {
    QFETCH(QString, name);
    QFETCH(QString, format);
    const QString out = path(name);
    const auto o = erase({path("photo.png"), path("mask-full.png"), "-o", out});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    QCOMPARE(formatOf(out), format);
    QCOMPARE(sizeOf(out), kFull);
    // JPEG and WebP change pixels when they compress, so exact colours are checked for the
    // lossless formats alone.
    if (format == "png" || format == "tiff") {
        // Converting a null image gives a null image, so a Qt without a TIFF reader reaches the
        // skip below. By then the format and the size have been checked without Qt's reader.
        const QImage result = QImage(out).convertToFormat(QImage::Format_RGB32);
        if (result.isNull())
            QSKIP("Qt reads no TIFF here");
        QCOMPARE(result.pixelColor(kFullBox.center()), kConstant);
        // Two opposite corners of the photo, a point to the right of the box, and (999, 399),
        // which touches the box's top left corner diagonally. The last one would show a mask edge
        // that spreads by even one pixel.
        for (const QPoint p : {QPoint(0, 0), QPoint(3999, 999), QPoint(2500, 500),
                               kFullBox.topLeft() - QPoint(1, 1)})
            QCOMPARE(result.pixel(p), photo_.pixel(p));
    }
}

// Each row starts with "-o" and the output path, which the test relies on when it looks at
// args[1]. The message needs to be just a part of what the program prints, so a row may give its
// beginning alone.
void TestCliExport::refusesSuffixesAndOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("gif") << QStringList{"-o", path("out.gif")}
                         << "skivo-cli can't tell the format of " + path("out.gif") +
                                " from its suffix: name it for PNG (.png), JPEG (.jpg, .jpeg), "
                                "WebP (.webp) or TIFF (.tif, .tiff).";
    QTest::newRow("no suffix") << QStringList{"-o", path("out")}
                               << "skivo-cli can't tell the format of " + path("out");
    QTest::newRow("working size as JPEG")
        << QStringList{"-o", path("refused.jpg"), "--working-size"}
        << "--working-size writes a PNG: name the output .png.";
    // 0 and 101 are the nearest values outside the accepted range of 1 to 100.
    QTest::newRow("quality 0") << QStringList{"-o", path("refused.jpg"), "--quality", "0"}
                               << "--quality takes a whole number from 1 to 100.";
    QTest::newRow("quality 101") << QStringList{"-o", path("refused.jpg"), "--quality", "101"}
                                 << "--quality takes a whole number from 1 to 100.";
    QTest::newRow("quality in words") << QStringList{"-o", path("refused.jpg"), "--quality", "high"}
                                      << "--quality takes a whole number from 1 to 100.";
    QTest::newRow("format for one photo")
        << QStringList{"-o", path("refused.png"), "--format", "jpg"} << "--format is for folders";
}

void TestCliExport::refusesSuffixesAndOptions() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const auto o = erase(QStringList{path("photo.png"), path("mask-full.png")} + args);
    // Wrong arguments end with 1 and the usage text; the tests below expect 2 when the arguments
    // are well formed but the images, masks or folders can't be used.
    QCOMPARE(o.exitCode, 1);
    QVERIFY2(o.err.contains(message), qPrintable(o.err));
    QVERIFY(o.err.contains("Usage"));
    // args[1] is the path behind "-o": a refused command must not leave an output file.
    QVERIFY(!QFile::exists(args[1]));
}

// --working-size writes what skivo-cli wrote before it wrote full sizes: the working
// picture through the PNG writer, byte for byte.
void TestCliExport::workingSizeIsTodaysOutput() {
    const QString out = path("working.png");
    const auto o =
        erase({path("photo.png"), path("mask-working.png"), "-o", out, "--working-size"});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));

    // The expected file is made in this process by the same steps: decode the photo and the mask,
    // run the model, write the working picture.
    skivo::Expected<skivo::ImageSource> photo = skivo::ImageSource::fromFile(path("photo.png"));
    skivo::Expected<skivo::ImageSource> mask =
        skivo::ImageSource::fromFile(path("mask-working.png"));
    QVERIFY(photo && mask);
    skivo::Expected<skivo::PixelImage> picture = skivo::decodeImage(*photo);
    skivo::Expected<skivo::Coverage> coverage = skivo::decodeCoverage(*mask);
    skivo::Expected<skivo::runtime::ModelHandle> model =
        skivo::runtime::load(fixture("lama_constant.onnx"));
    // Checked before the values are dereferenced below. In **model the first star opens the
    // Expected, the second the handle inside it.
    QVERIFY(picture && coverage && model);
    // The mask's bytes are moved into the call, so coverage must not be read after this.
    skivo::Expected<skivo::Inpainter::Result> erased =
        skivo::Inpainter::run(*picture, skivo::SharedBytes(std::move(coverage->bytes)), **model);
    QVERIFY(erased);
    const QString expected = path("working-expected.png");
    QVERIFY(skivo::writeImageFile(skivo::makeQImage(erased->picture), expected));
    // The size comes first because its failure message says more than two differing byte arrays
    // would.
    QCOMPARE(sizeOf(out), kWorking);
    QCOMPARE(readFile(out), readFile(expected));
}

void TestCliExport::fullSizeAndWorkingSizeMasks_data() {
    QTest::addColumn<QString>("mask");
    QTest::newRow("full size") << "mask-full.png";
    QTest::newRow("working size") << "mask-working.png";
}

// Either mask erases the box of the photo at its full size. A full-size mask draws the blend
// itself, so its sharp edge stays sharp at full size; a working one is scaled up to it.
void TestCliExport::fullSizeAndWorkingSizeMasks() {
    QFETCH(QString, mask);
    // The mask's name is part of the output name, so one row can't pass on the file the other row
    // wrote.
    const QString out = path("masked-" + mask);
    const auto o = erase({path("photo.png"), path(mask), "-o", out});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    const QImage result = QImage(out).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(result.size(), kFull);
    QCOMPARE(result.pixelColor(kFullBox.center()), kConstant);
    // This point and the next lie far from the box, where even the soft edge of a scaled-up mask
    // doesn't reach.
    QCOMPARE(result.pixel(100, 100), photo_.pixel(100, 100));
    QCOMPARE(result.pixel(3900, 900), photo_.pixel(3900, 900));
    // Exact edges hold for the full-size mask alone. The working mask's top edge at 307 scales
    // back to 307 / 0.768 = 399.7, between two pixels of the photo, so its border can't be
    // compared pixel by pixel.
    if (mask == "mask-full.png") {
        for (const QPoint p : {kFullBox.topLeft(), kFullBox.bottomRight()})
            QCOMPARE(result.pixelColor(p), kConstant);
        // (999, 400) is just left of the box and (1300, 600) just past its bottom right corner:
        // the blend must not touch either.
        for (const QPoint p :
             {kFullBox.topLeft() - QPoint(1, 0), kFullBox.bottomRight() + QPoint(1, 1)})
            QCOMPARE(result.pixel(p), photo_.pixel(p));
    }
}

void TestCliExport::refusesAMaskOfAnotherSize() {
    const QString out = path("other.png");
    const auto o = erase({path("photo.png"), path("mask-other.png"), "-o", out});
    QCOMPARE(o.exitCode, 2);
    // The whole error output is compared, so the usage text must not appear here, unlike for wrong
    // arguments.
    QCOMPARE(o.err.trimmed(), QStringLiteral("The mask is 300 x 200 pixels but the image is "
                                             "4000 x 1000 pixels, erased at 3072 x 768; the mask "
                                             "must have one of these two sizes."));
    QVERIFY(!QFile::exists(out));
}

// A camera JPEG turned a quarter by its EXIF orientation: the result is upright with
// orientation 1, the camera's make and date kept. The mask is drawn on the upright photo.
void TestCliExport::keepsTheCameraDataWithTheUprightPhoto() {
    if (exiftool().isEmpty())
        QSKIP("exiftool is not installed (scripts/bootstrap installs it)");
    const QString camera = path("camera.jpg");
    // Stored 600 wide and 400 high. Orientation 6 asks for a quarter turn when shown, so the
    // upright photo is 400 x 600, the size the mask and the result must have.
    QVERIFY(makePhoto(600, 400).save(camera, "JPEG", 95));
    // With -q exiftool prints nothing on success, so empty output means the tags were written. The
    // # lets the orientation be given as a number, and -overwrite_original keeps no backup copy
    // beside the photo.
    QCOMPARE(runExiftool({"-q", "-overwrite_original", "-Make=SkivoCam",
                          "-DateTimeOriginal=2026:05:04 03:02:01", "-Orientation#=6", camera}),
             QString());
    QVERIFY(boxMask(QSize(400, 600), QRect(100, 100, 50, 50)).save(path("camera-mask.png")));
    const QString out = path("camera-out.jpg");
    const auto o = erase({camera, path("camera-mask.png"), "-o", out});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    QCOMPARE(sizeOf(out), QSize(400, 600));
    const QString tags =
        runExiftool({"-s", "-n", "-Orientation", "-Make", "-DateTimeOriginal", out});
    // The line break in the pattern makes 1 the whole value and not the start of a longer one.
    QVERIFY2(tags.contains(QRegularExpression("Orientation\\s*: 1\\n")), qPrintable(tags));
    QVERIFY2(tags.contains(QRegularExpression("Make\\s*: SkivoCam")), qPrintable(tags));
    QVERIFY2(tags.contains(QRegularExpression("DateTimeOriginal\\s*: 2026:05:04 03:02:01")),
             qPrintable(tags));
}

void TestCliExport::qualitySetsTheJpegAndWebpSize_data() {
    QTest::addColumn<QString>("suffix");
    QTest::newRow("jpg") << "jpg";
    QTest::newRow("webp") << "webp";
}

void TestCliExport::qualitySetsTheJpegAndWebpSize() {
    QFETCH(QString, suffix);
    // File sizes by quality, so the three can be compared after the loop whatever order they were
    // written in.
    QMap<int, qint64> bytes;
    for (const int quality : {20, 92, 98}) {
        const QString out = path(QStringLiteral("quality-%1.%2").arg(quality).arg(suffix));
        QStringList args{path("photo.png"), path("mask-full.png"), "-o", out};
        // Leaving the option out tests the default: its file must be larger than the one at 20 and
        // smaller than the one at 98.
        if (quality != 92) // the default
            args << "--quality" << QString::number(quality);
        const auto o = erase(args);
        QVERIFY2(o.exitCode == 0, qPrintable(o.err));
        bytes[quality] = QFileInfo(out).size();
    }
    QVERIFY2(bytes[20] < bytes[92] && bytes[92] < bytes[98],
             qPrintable(QStringLiteral("%1 %2 %3").arg(bytes[20]).arg(bytes[92]).arg(bytes[98])));
}

// Images in PNG and JPEG, one without a mask, one broken, one mask a JPEG; OUT_DIR is made.
void TestCliExport::erasesAFolder() {
    // Four images count: a.png and b.jpg are erased, broken.png fails and no-mask.png is skipped.
    // The text file appears in none of the three numbers.
    const QString root = folder("batch");
    QVERIFY(!root.isEmpty());
    const QImage small = makePhoto(640, 480);
    QVERIFY(small.save(root + "/images/a.png"));
    QVERIFY(small.save(root + "/images/b.jpg", "JPEG", 95));
    QVERIFY(small.save(root + "/images/no-mask.png"));
    // The file begins with a PNG signature but holds no picture, so the failure comes from reading
    // it and not from its name.
    QVERIFY(writeFile(root + "/images/broken.png", "\x89PNG\r\n\x1a\n not really"));
    QVERIFY(writeFile(root + "/images/notes.txt", "not an image, not counted"));
    const QImage mask = boxMask(QSize(640, 480), QRect(100, 100, 80, 60));
    QVERIFY(mask.save(root + "/masks/a.png"));
    QVERIFY(mask.save(root + "/masks/b.jpg", "JPEG", 100));
    QVERIFY(mask.save(root + "/masks/broken.png"));
    // Neither "out" nor "new" exists yet, so the program has to make both levels.
    const QString out = root + "/out/new";

    const auto o = erase({root + "/images", root + "/masks", "-o", out});
    // One failed image makes the whole run end with 2, though the images that could be erased were
    // written.
    QCOMPARE(o.exitCode, 2);
    QCOMPARE(lastLine(o.out), QStringLiteral("2 erased, 1 failed, 1 skipped"));
    QVERIFY2(o.err.contains("broken.png: Couldn't read that file as an image. (" + root +
                            "/images/broken.png)"),
             qPrintable(o.err));
    QVERIFY2(o.err.contains("no-mask.png: no mask of that name in " + root + "/masks; skipped."),
             qPrintable(o.err));
    QVERIFY(!o.err.contains(QLatin1Char('\r'))); // no progress bar off a terminal
    // The failed and the skipped image must leave no output. Each result keeps its image's name
    // and format, since no --format is given.
    QCOMPARE(QDir(out).entryList(QDir::Files), (QStringList{"a.png", "b.jpg"}));
    QCOMPARE(formatOf(out + "/a.png"), QStringLiteral("png"));
    QCOMPARE(formatOf(out + "/b.jpg"), QStringLiteral("jpeg"));
    const QImage a(out + "/a.png");
    QCOMPARE(a.size(), QSize(640, 480));
    // (140, 130) lies inside the box, which covers x 100 to 179 and y 100 to 159; (500, 400) lies
    // far outside. The PNG keeps both exact.
    QCOMPARE(a.pixelColor(140, 130), kConstant);
    QCOMPARE(a.pixel(500, 400), small.pixel(500, 400));
}

void TestCliExport::erasesAFolderIntoOneFormat() {
    const QString root = folder("batch-format");
    QVERIFY(!root.isEmpty());
    const QImage small = makePhoto(320, 240);
    QVERIFY(small.save(root + "/images/a.png"));
    QVERIFY(small.save(root + "/images/b.jpg"));
    const QImage mask = boxMask(QSize(320, 240), QRect(10, 10, 40, 40));
    QVERIFY(mask.save(root + "/masks/a.png"));
    // A PNG mask for a JPEG image: the two are matched by name without the suffix.
    QVERIFY(mask.save(root + "/masks/b.png"));
    const auto o = erase({root + "/images", root + "/masks", "-o", root + "/out", "--format",
                          "webp", "--quality", "80"});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    QCOMPARE(lastLine(o.out), QStringLiteral("2 erased, 0 failed, 0 skipped"));
    // --format replaces the suffix as well as the encoding, so b.jpg becomes b.webp.
    QCOMPARE(QDir(root + "/out").entryList(QDir::Files), (QStringList{"a.webp", "b.webp"}));
    for (const char* name : {"a.webp", "b.webp"})
        QCOMPARE(formatOf(root + "/out/" + QLatin1String(name)), QStringLiteral("webp"));
}

// Skipped images alone are no failure.
void TestCliExport::aFolderWithNoFailureExitsZero() {
    const QString root = folder("batch-skips");
    QVERIFY(!root.isEmpty());
    QVERIFY(makePhoto(320, 240).save(root + "/images/a.png"));
    QVERIFY(makePhoto(320, 240).save(root + "/images/lonely.png"));
    // No image belongs to this mask. It must neither disturb the match of a.png with its own mask
    // nor show up in the counts, which are about images: one erased, one skipped.
    QVERIFY(boxMask(QSize(320, 240), QRect(10, 10, 40, 40)).save(root + "/masks/a.tif.png"));
    QVERIFY(boxMask(QSize(320, 240), QRect(10, 10, 40, 40)).save(root + "/masks/a.png"));
    const auto o = erase({root + "/images", root + "/masks", "-o", root + "/out"});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    QCOMPARE(lastLine(o.out), QStringLiteral("1 erased, 0 failed, 1 skipped"));
}

// OUT_DIR = IMAGE_DIR would write each image over itself: refused before anything runs.
void TestCliExport::refusesAFolderThatWouldOverwriteItsImages() {
    const QString root = folder("batch-same");
    QVERIFY(!root.isEmpty());
    QVERIFY(makePhoto(320, 240).save(root + "/images/a.png"));
    QVERIFY(boxMask(QSize(320, 240), QRect(10, 10, 40, 40)).save(root + "/masks/a.png"));
    const QByteArray before = readFile(root + "/images/a.png");
    // The trailing "/." spells the same folder differently, so comparing the two paths as text
    // would not notice that they are one.
    const auto o = erase({root + "/images", root + "/masks", "-o", root + "/images/."});
    QCOMPARE(o.exitCode, 2);
    QVERIFY2(o.err.contains("it is the same file as the input " + root + "/images/a.png"),
             qPrintable(o.err));
    QCOMPARE(readFile(root + "/images/a.png"), before);
    // Hidden files are listed too, so a partial file left in the image folder would show.
    QCOMPARE(QDir(root + "/images").entryList(QDir::Files | QDir::Hidden), QStringList{"a.png"});
    // Not even a summary line is printed, which shows that the batch never began.
    QVERIFY(o.out.isEmpty());
}

// Every image file of the folder is counted and named, whatever its name: one whose name
// isn't UTF-8 fails (named by its bytes), one named with terminal escapes is named with them
// escaped, and a mask that covers nothing skips its image. Nothing printed holds a control
// character a terminal would obey.
void TestCliExport::everyImageOfAFolderIsCountedAndNamedSafely() {
    const QString root = folder("batch-names");
    QVERIFY(!root.isEmpty());
    const QSize size(320, 240);
    const QImage box = boxMask(size, QRect(10, 10, 40, 40));
    QVERIFY(makePhoto(size.width(), size.height()).save(root + "/images/a.png"));
    QVERIFY(box.save(root + "/masks/a.png"));
    QVERIFY(makePhoto(size.width(), size.height()).save(root + "/images/empty.png"));
    QVERIFY(makeFilled(size.width(), size.height(), Qt::black, QImage::Format_Grayscale8)
                .save(root + "/masks/empty.png"));
    // "\e]0;pwned\a\e[2J.png", a title and a cleared screen, with no mask: skipped.
    QVERIFY(makePhoto(size.width(), size.height())
                .save(root + "/images/" + QString::fromLatin1("\x1b]0;pwned\x07\x1b[2J.png")));
    // A Latin-1 name, photo and mask alike: its bytes are no UTF-8.
    const QByteArray latin1 = QFile::encodeName(root) + "/images/b\xe4r.png";
    // The file is made under a plain name that Qt can handle, then renamed by the C library, which
    // takes the bytes as they are. Renaming also leaves no second image behind to be counted.
    QVERIFY(QFile::copy(root + "/images/a.png", root + "/images/plain.tmp"));
    QCOMPARE(
        ::rename(QFile::encodeName(root + "/images/plain.tmp").constData(), latin1.constData()), 0);
    QVERIFY(box.save(root + "/masks/plain.png"));
    QCOMPARE(::rename(QFile::encodeName(root + "/masks/plain.png").constData(),
                      (QFile::encodeName(root) + "/masks/b\xe4r.png").constData()),
             0);

    const auto o = erase({root + "/images", root + "/masks", "-o", root + "/out"});
    QCOMPARE(o.exitCode, 2);
    // a.png is erased, the Latin-1 name fails, and the empty mask and the image without a mask are
    // skipped: four images, each counted once.
    QCOMPARE(lastLine(o.out), QStringLiteral("1 erased, 1 failed, 2 skipped"));
    // The doubled backslash means that the output holds the four characters \xe4 as text and not
    // the byte itself.
    QVERIFY2(o.err.contains("b\\xe4r.png: the name isn't UTF-8 text, so Skivo can't open the "
                            "file; rename it to erase it."),
             qPrintable(o.err));
    QVERIFY2(o.err.contains("\\x1b]0;pwned\\x07\\x1b[2J.png: no mask of that name"),
             qPrintable(o.err));
    QVERIFY2(o.err.contains("empty.png: The mask is empty; nothing to erase. Skipped."),
             qPrintable(o.err));
    // Both streams are checked. The line feed is the one control character allowed; escape, bell
    // and carriage return would all fail here.
    for (const QString& text : {o.out, o.err})
        for (const QChar c : text)
            QVERIFY2(c == '\n' || c.category() != QChar::Other_Control, qPrintable(text));
    QCOMPARE(QDir(root + "/out").entryList(QDir::Files), QStringList{"a.png"});
}

void TestCliExport::interruptedExportLeavesNoPartialFile_data() {
    QTest::addColumn<int>("signal");
    // Whether the partial file must be gone as soon as the process has ended, or may stay until
    // the next export.
    QTest::addColumn<bool>("removedAtOnce");
    QTest::newRow("SIGINT") << int(SIGINT) << true;
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    // No handler runs: the next export into the folder removes what it left.
    QTest::newRow("SIGKILL") << int(SIGKILL) << false;
}

// A real skivo-cli writing a large export is stopped once its hidden partial file is there.
// The partial file goes with it; what resembles one but is not Skivo's, or is a running
// writer's, stays through the later export that clears what the killed one left.
void TestCliExport::interruptedExportLeavesNoPartialFile() {
    QFETCH(int, signal);
    QFETCH(bool, removedAtOnce);
    // Each signal gets a folder of its own, so what one row leaves can't be taken for another
    // row's partial file.
    const QString out = path(QStringLiteral("big-%1").arg(signal));
    QVERIFY(QDir().mkpath(out));
    // Noise, stored without compression: quick to make and read, slow to compress.
    static const QSize big(6000, 4000);
    // The first row to run makes the large photo and its mask; later rows reuse them.
    if (!QFileInfo::exists(path("big.png"))) {
        QImage noise(big, QImage::Format_RGB32);
        // The fixed seed gives the same noise on each run. An RGB32 pixel takes four bytes, so the
        // buffer holds 6000 x 4000 = 24,000,000 values.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.bits()),
                                      noise.sizeInBytes() / 4);
        QVERIFY(noise.save(path("big.png"), "PNG", 100));
        QVERIFY(boxMask(big, QRect(10, 10, 50, 50)).save(path("big-mask.png")));
    }
    const QString running = QString::number(QCoreApplication::applicationPid());
    // Near misses of a partial file's name: one without a process number, one with no output name,
    // one that isn't hidden. The last has the full form but carries this test's own process
    // number, and this process is still running.
    const QStringList othersFiles{".photo.tif.1234abcd.skivo", ".notes.skivo", "photo.skivo",
                                  ".photo.tif." + running + "-0123abcd.skivo"};
    for (const QString& name : othersFiles)
        QVERIFY(writeFile(out + "/" + name, "not Skivo's to remove"));
    const auto partials = [&] {
        // Reads the folder afresh on each call. The pattern is tied to result.tif, so the decoys
        // above never match, and without QDir::Hidden a name that starts with a dot would not be
        // listed.
        return QDir(out).entryList({".result.tif.*-*.skivo"}, QDir::Files | QDir::Hidden);
    };

    // Started directly and not through erase(), which returns only after the program has ended and
    // so leaves no moment to send a signal.
    QProcess cli;
    cli.start(skivo::test::buildPath("bin/skivo-cli"),
              {"erase", path("big.png"), path("big-mask.png"), "-o", out + "/result.tif", "--model",
               fixture("lama_constant.onnx")});
    QVERIFY(cli.waitForStarted());
    // Polled until the partial file is there or skivo-cli has ended (waitForFinished is what
    // lets QProcess see the end), whichever comes.
    while (partials().isEmpty() && !cli.waitForFinished(1) && cli.state() == QProcess::Running) {
    }
    // Guards the kill below: without a partial file seen there would be nothing to interrupt, and
    // the row would prove nothing.
    QVERIFY2(!partials().isEmpty(), "the export ended before its partial file was seen");
    ::kill(pid_t(cli.processId()), signal);
    QVERIFY(cli.waitForFinished(60'000));
    // QProcess reports CrashExit for a process ended by a signal. A program that cleaned up and
    // then returned an exit code of its own would fail here, so it must still die by the signal.
    QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
    QVERIFY(!QFileInfo::exists(out + "/result.tif"));
    // After SIGKILL the file must still be there, as false is expected: that gives the next export
    // something to clear.
    QCOMPARE(partials().isEmpty(), removedAtOnce);

    // Writes another output into the same folder, so clearing the old partial file can't depend on
    // exporting to the same name again.
    const skivo::test::CliRun later =
        erase({path("photo.png"), path("mask-full.png"), "-o", out + "/later.png"});
    QVERIFY2(later.exitCode == 0, qPrintable(later.err));
    QCOMPARE(partials(), QStringList());
    // Comparing the content also proves that the file exists, because readFile gives empty bytes
    // for a missing one.
    for (const QString& name : othersFiles)
        QCOMPARE(readFile(out + "/" + name), QByteArray("not Skivo's to remove"));
}

SKIVO_TEST_MAIN(QCoreApplication, TestCliExport)
#include "test_cli_export.moc"
