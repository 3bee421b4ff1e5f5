// Writing a full-size photo where it cannot succeed: a full disk, a read-only disk and a folder
// without write permission each leave the existing file byte for byte, no temporary file
// beside it, and a message naming the file.
//
// The disks are small tmpfs mounts in a child process of its own namespaces. libvips must
// compute nothing in this process before a child is made (its worker threads would not exist
// in the child), so every photo is made and written in the children.
#include "imaging/disk_messages.h"
#include "imaging/image_writer.h"
#include "isolated_test_main.h"
#include "small_disk.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <random>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>
// GLib's headers name a field `signals`, which Qt defines as a keyword.
#undef signals
#include <vips/vips.h>

using namespace skivo;
using skivo::test::readFile;
using skivo::test::runOnSmallDisk;
using skivo::test::writeFile;

namespace {

const QByteArray kEarlier("an earlier export that must survive");

// Noise does not compress: 384 x 384 RGB is far more than a 64 KiB disk in every format.
VipsImagePtr noisePhoto() {
    std::vector<uint8_t> bytes(size_t(384) * 384 * 3);
    std::mt19937 rng(7);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return VipsImagePtr(vips_image_new_from_memory_copy(bytes.data(), bytes.size(), 384, 384, 3,
                                                        VIPS_FORMAT_UCHAR));
}

// Writes the photo over an earlier file and checks what the failure left; prints what it
// found wrong (the child's only way to say).
bool failsCleanly(const QString& folder, ImageFormat format, const QString& expectedMessage) {
    const QString path = folder + "/out." + suffixOf(format);
    const VipsImagePtr photo = noisePhoto();
    const Expected<Done> written = writePhotoFile(photo.get(), path, {format, 100});
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    bool ok = true;
    const auto check = [&](bool holds, const QString& what) {
        if (!holds)
            qWarning("%s", qPrintable(what));
        ok = ok && holds;
    };
    check(!written.ok(), "the write succeeded");
    if (!written.ok())
        check(written.error().message == expectedMessage,
              "message: " + written.error().message + " | " + written.error().detail);
    check(readFile(path) == kEarlier, "the earlier file changed");
    check(left == QStringList{"out." + suffixOf(format)}, "files left: " + left.join(", "));
    return ok;
}

void requireChildResult(int result) {
    if (result == skivo::test::kNoPrivateMount)
        QSKIP("a private tmpfs can't be mounted here (no user namespaces)");
    QCOMPARE(result, 0);
}

} // namespace

class TestPhotoWriteFailures : public QObject {
    Q_OBJECT

  private slots:
    void fullDisk_data() {
        QTest::addColumn<int>("format");
        for (const ImageFormat format :
             {ImageFormat::png, ImageFormat::jpeg, ImageFormat::webp, ImageFormat::tiff})
            QTest::newRow(qPrintable(formatName(format))) << int(format);
    }
    void fullDisk() {
        QFETCH(int, format);
        QTemporaryDir dir;
        const QString folder = dir.path();
        requireChildResult(runOnSmallDisk(folder, "64k", [&] {
            const QString path = folder + "/out." + suffixOf(ImageFormat(format));
            return writeFile(path, kEarlier) &&
                   failsCleanly(folder, ImageFormat(format), noSpaceMessage(path));
        }));
    }

    // A disk mounted read-only stops even root, who may write into any folder.
    void readOnlyDisk() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        requireChildResult(runOnSmallDisk(folder, "256k", [&] {
            const QString path = folder + "/out.png";
            return writeFile(path, kEarlier) &&
                   ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr,
                           MS_REMOUNT | MS_RDONLY, nullptr) == 0 &&
                   failsCleanly(folder, ImageFormat::png,
                                couldntWriteMessage(path, qt_error_string(EROFS)));
        }));
    }

    void folderWithoutWritePermission() {
        if (::geteuid() == 0)
            QSKIP("root writes into any folder; the read-only disk covers this as root");
        QTemporaryDir dir;
        const QString path = dir.filePath("out.tif");
        QVERIFY(writeFile(path, kEarlier));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        const bool clean = failsCleanly(dir.path(), ImageFormat::tiff,
                                        couldntWriteMessage(path, qt_error_string(EACCES)));
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(clean);
    }
};

SKIVO_TEST_MAIN(QCoreApplication, TestPhotoWriteFailures)
#include "test_photo_write_failures.moc"
