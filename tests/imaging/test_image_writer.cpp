// The image writer: PNG bytes that decode to the same pixels, and files that replace their
// target only when complete.
#include "image_writer.h"
#include "isolated_test_main.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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
