// The image writer: PNG bytes that decode to the same pixels, and files that replace their
// target only when complete.
#include "imaging/disk_messages.h"
#include "imaging/image_writer.h"
#include "isolated_test_main.h"
#include "small_disk.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

using namespace skivo;
using skivo::test::readFile;
using skivo::test::writeFile;

namespace {

QImage makePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGBX8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x + y) % 256));
    return image;
}

// Noise, which no PNG compresses: 384 x 384 is far more than a 64 KiB disk holds.
QImage noisePicture() {
    QImage image(384, 384, QImage::Format_RGBX8888);
    quint32 state = 7;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgb(state >> 24, (state >> 16) & 0xff, (state >> 8) & 0xff));
        }
    return image;
}

bool samePixels(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestImageWriter : public QObject {
    Q_OBJECT

  private slots:
    void pngBytesDecodeToTheSamePicture() {
        const QImage picture = makePicture(37, 21);
        Expected<QByteArray> png = encodeImage(picture);
        QVERIFY(png.ok());
        const QImage back = QImage::fromData(png.value(), "png");
        QVERIFY(!back.hasAlphaChannel());
        QVERIFY(samePixels(picture, back));
    }

    void nullImageDoesNotEncode() {
        Expected<QByteArray> png = encodeImage(QImage());
        QVERIFY(!png.ok());
        QCOMPARE(png.error().message, QString(kSavingFailed));
    }

    // On a full disk (a 64 KiB tmpfs in a child process of its own namespaces) the earlier file
    // keeps its bytes and stands alone in its folder; the message names the file's disk and
    // the detail the file and the system's reason.
    void fullDiskKeepsTheEarlierFile() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        const QByteArray earlier("an earlier save that must survive");
        const int result = skivo::test::runOnSmallDisk(folder, "64k", [&] {
            const QString path = folder + "/Skivo.png";
            if (!writeFile(path, earlier))
                return false;
            const Expected<Done> saved = writeImageFile(noisePicture(), path);
            bool ok = true;
            const auto check = [&](bool holds, const QString& what) {
                if (!holds)
                    qWarning("%s", qPrintable(what));
                ok = ok && holds;
            };
            check(!saved.ok(), "the save succeeded");
            if (!saved.ok()) {
                check(saved.error().message == noSpaceMessage(path),
                      "message: " + saved.error().message);
                check(saved.error().detail == path + ": " + qt_error_string(ENOSPC),
                      "detail: " + saved.error().detail);
            }
            check(readFile(path) == earlier, "the earlier file changed");
            const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            check(left == QStringList{"Skivo.png"}, "files left: " + left.join(", "));
            return ok;
        });
        if (result == skivo::test::kNoPrivateMount)
            QSKIP("a private tmpfs can't be mounted here (no user namespaces)");
        QCOMPARE(result, 0);
    }

    // A new file and one written over an earlier file: the folder ends with the target alone.
    void writesTheFile_data() {
        QTest::addColumn<bool>("earlierFile");
        QTest::newRow("new file") << false;
        QTest::newRow("over an earlier file") << true;
    }
    void writesTheFile() {
        QFETCH(bool, earlierFile);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.png");
        if (earlierFile)
            QVERIFY(writeFile(path, "earlier"));
        const QImage picture = makePicture(40, 30);
        QVERIFY(writeImageFile(picture, path).ok());
        QVERIFY(samePixels(picture, QImage(path, "png")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.png"});
    }

    // Failures name what went wrong and leave the target as it was.
    void failuresLeaveTheTarget_data() {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder")
            << "no/such/folder/out.png" << makePicture(8, 8) << QString(kCouldntCreatePng);
        QTest::newRow("nothing to encode") << "out.png" << QImage() << QString(kSavingFailed);
    }
    void failuresLeaveTheTarget() {
        QFETCH(QString, relativePath);
        QFETCH(QImage, picture);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(relativePath);
        const bool folderExists = QFileInfo(QFileInfo(path).path()).isDir();
        const QByteArray earlier("an earlier file that must survive");
        if (folderExists)
            QVERIFY(writeFile(path, earlier));
        Expected<Done> written = writeImageFile(picture, path);
        QVERIFY(!written.ok());
        QCOMPARE(written.error().message, message);
        if (folderExists) {
            QCOMPARE(readFile(path), earlier);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.png"});
        } else {
            QVERIFY(!QFile::exists(path));
        }
    }
};

SKIVO_TEST_MAIN(QCoreApplication, TestImageWriter)
#include "test_image_writer.moc"
