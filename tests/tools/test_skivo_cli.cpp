// skivo-cli run as a user runs it: real files, real models, exit codes and messages.
#include "isolated_test_main.h"
#include "inpaint/lama_io.h"
#include "inpaint/model_runtime.h"
#include "skivo_cli_run.h"
#include "test_files.h"
#include "test_paths.h"
#include "test_photos.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using skivo::test::fixture;
using skivo::test::makeFilled;
using skivo::test::readFile;
using skivo::test::runSkivoCli;
using skivo::test::writeFile;
using Outcome = skivo::test::CliRun;

namespace {

// QRect's right() and bottom() are the last pixels inside the box, hence the <= in both loops. For
// box_ they are 199 and 149, so x runs from 100 to 199 and y from 100 to 149.
void fillBox(QImage& image, QRect box, QColor colour) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            image.setPixelColor(x, y, colour);
}

// A listening Unix socket at `path`, left behind when the descriptor closes.
bool makeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name must be shorter than sun_path. With the zero-initialised address this leaves at
    // least one zero byte after the copied name, so it stays terminated. A temporary folder with a
    // very long path ends here with false, which fails initTestCase.
    if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    // bind() is what creates the entry in the file system. Closing the descriptor doesn't remove
    // that entry, so the name is still a socket when the output tests look at it.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// The file's type and inode, to see that a refused output was left as it was.
QPair<mode_t, ino_t> identity(const QString& path) {
    struct stat st {};
    // lstat() doesn't follow links, so a symbolic link is identified as itself: if photo-link.png
    // were replaced by a regular file, both type and inode would differ. A path that can't be
    // examined gives {0, 0}, which no existing file has as its type.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0};
    return {st.st_mode & S_IFMT, st.st_ino};
}

} // namespace

// Qt Test runs the private slots in the order declared, and calls a test once for each row of its
// _data partner. The tests share the photo, masks and special files that initTestCase puts in
// home_, so a test must leave those as they are and write its results under names of its own.
class TestSkivoCli : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void erasesWithGreyColourAndAlphaMasks_data();
    void erasesWithGreyColourAndAlphaMasks();
    void verboseTimings();
    void failuresWriteNothing_data();
    void failuresWriteNothing();
    void failedEraseKeepsAnExistingFile();
    void refusesOutputsThatAreNoFileOrAnInput_data();
    void refusesOutputsThatAreNoFileOrAnInput();
    void usesTheInstalledModel();
    void modelInfo();
    void leavesTheTempFolderAsFound_data();
    void leavesTheTempFolderAsFound();

  private:
    QString path(const QString& name) const { return home_.filePath(name); }

    QTemporaryDir home_;
    // Empty until initTestCase sets it. The _data functions that use it run later, so they see the
    // full path.
    QString photo_;
    // The area painted into each mask that selects something, and the area whose pixels are
    // checked in the results. It lies well inside the 600 x 500 photo, which leaves untouched
    // pixels on every side to compare.
    const QRect box_{100, 100, 100, 50};
};

// Runs once before the other slots. If a QVERIFY fails here, Qt Test skips the remaining tests, so
// they can rely on these files being there.
void TestSkivoCli::initTestCase() {
    QVERIFY(home_.isValid());
    photo_ = path(QStringLiteral("photo.png"));
    QVERIFY(makeFilled(600, 500, QColor(100, 100, 100), QImage::Format_RGB32).save(photo_));

    // The four masks that follow select the same box_ in different pixel formats, so one set of
    // expected pixels serves every row of erasesWithGreyColourAndAlphaMasks.
    QImage grey = makeFilled(600, 500, Qt::black, QImage::Format_Grayscale8);
    fillBox(grey, box_, Qt::white);
    QVERIFY(grey.save(path(QStringLiteral("mask-grey.png"))));
    QImage colour = makeFilled(600, 500, Qt::black, QImage::Format_RGB32);
    fillBox(colour, box_, Qt::white);
    QVERIFY(colour.save(path(QStringLiteral("mask-colour.png"))));
    // Black strokes on transparency: the alpha says where to erase.
    QImage alpha = makeFilled(600, 500, Qt::transparent, QImage::Format_RGBA8888);
    fillBox(alpha, box_, Qt::black);
    QVERIFY(alpha.save(path(QStringLiteral("mask-alpha.png"))));
    // White on black with an alpha channel that is opaque everywhere: the grey level decides.
    QImage opaque = makeFilled(600, 500, Qt::black, QImage::Format_RGBA8888);
    fillBox(opaque, box_, Qt::white);
    QVERIFY(opaque.save(path(QStringLiteral("mask-opaque-alpha.png"))));
    QVERIFY(makeFilled(300, 200, Qt::white, QImage::Format_Grayscale8)
                .save(path(QStringLiteral("mask-small.png"))));
    // Plain text under an image's name. It serves twice in failuresWriteNothing: as an image that
    // can't be decoded, and as a model with the wrong file extension.
    QVERIFY(writeFile(path(QStringLiteral("notes.png")), "not an image at all"));
    QVERIFY(makeFilled(600, 500, Qt::black, QImage::Format_Grayscale8)
                .save(path(QStringLiteral("mask-black.png"))));
    // Has the right size but selects nothing through its alpha, as mask-black.png selects nothing
    // through its grey level. Both must end in the same message about an empty mask.
    QVERIFY(makeFilled(600, 500, Qt::transparent, QImage::Format_RGBA8888)
                .save(path(QStringLiteral("mask-transparent.png"))));

    // Outputs that must be refused.
    QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.png"))).constData(), 0600) == 0);
    QVERIFY(makeSocket(path(QStringLiteral("socket.png"))));
    // Besides being a refused output itself, this folder must exist for the path
    // "/./folder.png/../photo.png" to resolve to the photo.
    QVERIFY(QDir(home_.path()).mkdir(QStringLiteral("folder.png")));
    QVERIFY(QFile::link(photo_, path(QStringLiteral("photo-link.png"))));
    // A hard link shares the photo's inode and has no link target to resolve, so comparing
    // resolved path names wouldn't reveal that it is the same file.
    QVERIFY(::link(QFile::encodeName(photo_).constData(),
                   QFile::encodeName(path(QStringLiteral("photo-hard.png"))).constData()) == 0);
}

// The image names here are plain words that no test creates. The expected exit code is 1, whereas
// a missing file gives 2 in failuresWriteNothing, so the arguments have to be judged before the
// files are looked at.
void TestSkivoCli::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"paint"};
    QTest::newRow("erase without -o") << QStringList{"erase", "a.png", "b.png"};
    QTest::newRow("erase, one file") << QStringList{"erase", "a.png", "-o", "x.png"};
    QTest::newRow("erase, unknown option")
        << QStringList{"erase", "a.png", "b.png", "-o", "x.png", "--fast"};
    QTest::newRow("--model without a path") << QStringList{"erase", "a.png", "b.png", "--model"};
    QTest::newRow("model-info without a path") << QStringList{"model-info"};
}

void TestSkivoCli::usageErrors() {
    QFETCH(QStringList, args);
    const Outcome o = runSkivoCli(args);
    QCOMPARE(o.exitCode, 1);
    QVERIFY(o.err.contains(QLatin1String("Usage")));
    // Some rows pass x.png as the output. The name is relative, so it is looked up in the test's
    // working directory and not in home_.
    QVERIFY(!QFile::exists(QStringLiteral("x.png")));
}

void TestSkivoCli::erasesWithGreyColourAndAlphaMasks_data() {
    QTest::addColumn<QString>("mask");
    QTest::newRow("grey") << "mask-grey.png";
    QTest::newRow("colour") << "mask-colour.png";
    QTest::newRow("alpha") << "mask-alpha.png";
    QTest::newRow("opaque alpha") << "mask-opaque-alpha.png";
}

void TestSkivoCli::erasesWithGreyColourAndAlphaMasks() {
    QFETCH(QString, mask);
    // The mask's name is part of the output's, for example out-mask-grey.png, so each row checks a
    // file of its own and not the result of an earlier row.
    const QString out = path(QStringLiteral("out-%1").arg(mask));
    const Outcome o = runSkivoCli(
        {"erase", photo_, path(mask), "-o", out, "--model", fixture("lama_constant.onnx")});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    // Without --verbose a successful erase prints nothing on stdout.
    QVERIFY(o.out.isEmpty());
    const QImage result(out);
    QCOMPARE(result.size(), QSize(600, 500));
    // Inside the box the pixels must have the model's colour, exactly. center() is (149, 124) and
    // topLeft() is (100, 100), so both the middle and the very first masked pixel are covered.
    QCOMPARE(result.pixelColor(box_.center()), QColor(201, 17, 250));
    QCOMPARE(result.pixelColor(box_.topLeft()), QColor(201, 17, 250));
    // bottomRight() is (199, 149), the last masked pixel. One step further, (200, 150) lies just
    // outside and must still have the photo's grey, so a fill that spreads past the mask's corner
    // is noticed.
    QCOMPARE(result.pixelColor(box_.bottomRight() + QPoint(1, 1)), QColor(100, 100, 100));
    QCOMPARE(result.pixelColor(550, 450), QColor(100, 100, 100));
}

void TestSkivoCli::verboseTimings() {
    const Outcome o = runSkivoCli({"erase", photo_, path(QStringLiteral("mask-grey.png")), "-o",
                                   path(QStringLiteral("verbose.png")), "--model",
                                   fixture("lama_identity.onnx"), "--verbose"});
    QCOMPARE(o.exitCode, 0);
    // Only the labels are looked for, since the times differ from run to run. Their order isn't
    // checked.
    for (const char* step : {"decode:", "crop and scale:", "predict:", "scale back:", "blend:"})
        QVERIFY2(o.out.contains(QLatin1String(step)), step);
}

// Each row names its image and mask relative to home_, but gives the model as a full path. An
// empty model means that --model is left out.
void TestSkivoCli::failuresWriteNothing_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("message");
    const QString grey = QStringLiteral("mask-grey.png");
    QTest::newRow("mask of another size")
        << "photo.png"
        << "mask-small.png" << fixture("lama_constant.onnx")
        << "The mask is 300 x 200 pixels but the image is 600 x 500 pixels; they must be the "
           "same size.";
    QTest::newRow("image that is no image") << "notes.png" << grey << fixture("lama_constant.onnx")
                                            << "Couldn't read that file as an image.";
    QTest::newRow("missing mask") << "photo.png"
                                  << "absent.png" << fixture("lama_constant.onnx")
                                  << "absent.png doesn't exist.";
    QTest::newRow("model that cannot be bound")
        << "photo.png" << grey << fixture("bind_two_rgb.onnx")
        << "The model couldn't be loaded: Unexpected model inputs (need an image and a mask).";
    QTest::newRow("prediction of the wrong size")
        << "photo.png" << grey << fixture("out_small.onnx")
        << "Erasing failed: Unexpected output size.";
    QTest::newRow("mask covering nothing") << "photo.png"
                                           << "mask-black.png" << fixture("lama_constant.onnx")
                                           << "The mask is empty; nothing to erase.";
    QTest::newRow("mask transparent everywhere")
        << "photo.png"
        << "mask-transparent.png" << fixture("lama_constant.onnx")
        << "The mask is empty; nothing to erase.";
    // Relies on there being no LaMa.ort in the isolated data folder, which is why
    // usesTheInstalledModel removes its copy at the end. Only the start of the message is
    // compared.
    QTest::newRow("no model installed")
        << "photo.png" << grey << QString() << "No model is installed";
    QTest::newRow("not a model") << "photo.png" << grey << path(QStringLiteral("notes.png"))
                                 << "The model must be an .onnx or .ort file.";
}

void TestSkivoCli::failuresWriteNothing() {
    QFETCH(QString, image);
    QFETCH(QString, mask);
    QFETCH(QString, model);
    // The rows share this output name. A file left by one row would therefore fail the rows after
    // it too.
    const QString out = path(QStringLiteral("failed.png"));
    QStringList args{"erase", path(image), path(mask), "-o", out};
    if (!model.isEmpty())
        args << "--model" << model;
    const Outcome o = runSkivoCli(args);
    QCOMPARE(o.exitCode, 2);
    QFETCH(QString, message);
    QVERIFY2(o.err.contains(message), qPrintable(o.err));
    QVERIFY(!QFile::exists(out));
}

// The model's output is refused only at the erase itself, after the inputs were accepted. The file
// already at the output path must come through that unchanged.
void TestSkivoCli::failedEraseKeepsAnExistingFile() {
    const QString out = path(QStringLiteral("kept.png"));
    QVERIFY(QFile::copy(photo_, out));
    const QByteArray before = readFile(out);
    // Without this, two failed reads would compare as equal empty arrays and the check below would
    // prove nothing.
    QVERIFY(!before.isEmpty());
    const Outcome o = runSkivoCli({"erase", photo_, path(QStringLiteral("mask-grey.png")), "-o",
                                   out, "--model", fixture("out_gray8.onnx")});
    QCOMPARE(o.exitCode, 2);
    QVERIFY(o.err.contains(QLatin1String("Erasing failed: Unsupported output pixel format.")));
    QCOMPARE(readFile(out), before);
    // The wildcard and the Hidden filter also catch names that begin with kept.png, such as a
    // partly written file beside the output. The one match allowed is kept.png itself.
    QCOMPARE(QDir(home_.path()).entryList({"kept.png*"}, QDir::Files | QDir::Hidden).size(), 1);
}

void TestSkivoCli::refusesOutputsThatAreNoFileOrAnInput_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("reason");
    const QString regular = QStringLiteral("the output must be a regular file or a new name.");
    QTest::newRow("named pipe") << path("pipe.png") << "it is a named pipe, and " + regular;
    QTest::newRow("device") << "/dev/null"
                            << "it is a device, and " + regular;
    QTest::newRow("folder") << path("folder.png") << "it is a folder, and " + regular;
    QTest::newRow("socket") << path("socket.png") << "it is a socket, and " + regular;
    // The message names the input as it was given on the command line, not the output's spelling.
    // That is why the four rows that reach the photo by different paths can expect the same text.
    const QString photoInput =
        "it is the same file as the input " + photo_ + ", which would be lost.";
    QTest::newRow("the photo") << photo_ << photoInput;
    QTest::newRow("the photo, another spelling")
        << home_.path() + "/./folder.png/../photo.png" << photoInput;
    QTest::newRow("a link to the photo") << path("photo-link.png") << photoInput;
    QTest::newRow("a hard link to the photo") << path("photo-hard.png") << photoInput;
    QTest::newRow("the mask") << path("mask-grey.png")
                              << "it is the same file as the input " + path("mask-grey.png") +
                                     ", which would be lost.";
}

// Refused before anything is read or written: the file stays what it was and nothing is left
// beside it.
void TestSkivoCli::refusesOutputsThatAreNoFileOrAnInput() {
    QFETCH(QString, output);
    QFETCH(QString, reason);
    // The output is compared by type and inode and not by content, because opening a named pipe
    // for reading would block with no writer at the other end.
    const auto before = identity(output);
    const QByteArray photoBytes = readFile(photo_);
    const QStringList filesBefore = QDir(home_.path()).entryList(QDir::AllEntries | QDir::Hidden);
    const Outcome o = runSkivoCli({"erase", photo_, path(QStringLiteral("mask-grey.png")), "-o",
                                   output, "--model", fixture("lama_constant.onnx")});
    QCOMPARE(o.exitCode, 2);
    // The whole of stderr is compared, not just searched, so an additional line of output would
    // fail the test.
    QCOMPARE(o.err.trimmed(), QStringLiteral("Can't write to %1: %2").arg(output, reason));
    QCOMPARE(identity(output), before);
    QCOMPARE(readFile(photo_), photoBytes);
    QCOMPARE(QDir(home_.path()).entryList(QDir::AllEntries | QDir::Hidden), filesBefore);
}

void TestSkivoCli::usesTheInstalledModel() {
    // The isolated data folder stands in for the user's own, so the model placed here is the one
    // that an erase without --model finds.
    const QString folder = skivo::test::isolatedHome().data + QStringLiteral("/Skivo");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(skivo::runtime::compileToOrt(fixture("external/model.onnx"), folder + "/LaMa.ort"));
    const QString out = path(QStringLiteral("installed.png"));
    const Outcome o =
        runSkivoCli({"erase", photo_, path(QStringLiteral("mask-grey.png")), "-o", out});
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    // The identity network gives the photo back.
    const QImage result(out);
    QCOMPARE(result.size(), QSize(600, 500));
    QCOMPARE(result.pixelColor(box_.center()), QColor(100, 100, 100));
    QCOMPARE(result.pixelColor(box_.topLeft()), QColor(100, 100, 100));
    // Puts the data folder back to having no model, the state that the "no model installed" row of
    // failuresWriteNothing needs. An earlier failed check returns before this line.
    QVERIFY(QFile::remove(folder + "/LaMa.ort"));
}

void TestSkivoCli::modelInfo() {
    const Outcome ok = runSkivoCli({"model-info", fixture("image_bgra_mask_gray8.onnx")});
    QCOMPARE(ok.exitCode, 0);
    for (const char* line :
         {"image input: image", "mask input: mask", "output: output", "size: 512",
          "image: image, uint8 BGRA, 512 x 512 pixels", "mask: image, uint8 L008, 512 x 512 pixels",
          "output: array, float32, shape [1 x 3 x 512 x 512]"})
        QVERIFY2(ok.out.contains(QLatin1String(line)), line);

    // A model that can be read but not used is still described on stdout. The reason for the
    // refusal goes to stderr, and the exit code is 2.
    const Outcome refused = runSkivoCli({"model-info", fixture("lama_side_256.onnx")});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY(
        refused.out.contains(QLatin1String("image: array, float32, shape [? x 3 x 256 x 256]")));
    QVERIFY(refused.err.contains(
        QLatin1String("The model's input side is 256 pixels; Skivo needs 512.")));

    const Outcome missing = runSkivoCli({"model-info", path(QStringLiteral("none.onnx"))});
    QCOMPARE(missing.exitCode, 2);

    // A mask input named in Latin-1 is listed by its bytes and refused with a sentence.
    QByteArray latin1 = skivo::test::readFile(fixture("lama_identity.onnx"));
    // The replacement is four bytes like "mask" itself. ONNX files are protobuf, which stores the
    // length before each string, so a longer or shorter name would make the file unreadable. Every
    // occurrence is replaced, so the nodes that refer to the input still match it.
    latin1.replace("mask", "m\xe4sk");
    QVERIFY(skivo::test::writeFile(path(QStringLiteral("latin1.onnx")), latin1));
    const Outcome odd = runSkivoCli({"model-info", path(QStringLiteral("latin1.onnx"))});
    QCOMPARE(odd.exitCode, 2);
    // The doubled backslash makes this a literal \xe4 in the output: four printable characters in
    // place of the raw byte.
    QVERIFY2(odd.out.contains(QLatin1String("  m\\xe4sk: array, float32")), qPrintable(odd.out));
    // This character would appear if the name's bytes had been decoded as UTF-8, since 0xe4
    // followed by "s" is no valid sequence.
    QVERIFY(!odd.out.contains(QChar(QChar::ReplacementCharacter)));
    QVERIFY(odd.err.contains(QLatin1String(skivo::kOddFeatureName)));
}

void TestSkivoCli::leavesTheTempFolderAsFound_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("install") << QStringList{"install", fixture("lama_identity.onnx")};
    QTest::newRow("erase") << QStringList{"erase",
                                          photo_,
                                          path(QStringLiteral("mask-grey.png")),
                                          "-o",
                                          path(QStringLiteral("temp-check.png")),
                                          "--model",
                                          fixture("lama_identity.onnx")};
}

// Nothing of the runtime's (its telemetry's mat-debug-<pid>.log and .ses) nor of Skivo's own
// stays behind in the temporary folder.
void TestSkivoCli::leavesTheTempFolderAsFound() {
    QFETCH(QStringList, args);
    // The row's tag gives each command its own folders, temp-install and temp-erase, so one
    // command's leftovers can't be blamed on the other.
    const QString temp = path(QStringLiteral("temp-%1").arg(QTest::currentDataTag()));
    const QString data = path(QStringLiteral("data-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(temp) && QDir().mkpath(data));
    // A file that was there before shows that the command doesn't get a tidy folder by emptying
    // it.
    QVERIFY(writeFile(temp + QStringLiteral("/already-here.txt"), "kept"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp);
    // Sends what "install" writes to a folder of this row, so no model reaches the data folder
    // that the other tests share.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;

    const Outcome o = runSkivoCli(args, environment);
    QVERIFY2(o.exitCode == 0, qPrintable(o.err));
    // The filters include hidden files and folders but not "." and "..", so the list must hold
    // exactly the one file written above.
    QCOMPARE(QDir(temp).entryList(everything), QStringList{"already-here.txt"});
}

SKIVO_TEST_MAIN(QCoreApplication, TestSkivoCli)
#include "test_skivo_cli.moc"
