// Zip extraction on its own: what it does when the disk is full.
#include "model_test_env.h"
#include "test_files.h"
#include "zip_archive.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace t = skivo::test;

namespace {

constexpr int kNoPrivateMount = 77;

bool writeProcFile(const char* path, const QByteArray& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

// In a child process of its own user and mount namespaces (so that no privilege is needed
// and the host sees nothing), mounts a small tmpfs on folder and extracts zip into it.
// Returns the child's exit code: 0 extracted, 1 failed, kNoPrivateMount when the system
// allows no such namespace.
int extractOntoSmallDisk(const QString& zip, const QString& folder, const char* size) {
    const QByteArray uidMap = QByteArray::number(::getuid());
    const QByteArray gidMap = QByteArray::number(::getgid());
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", uidMap + ' ' + uidMap + " 1") ||
            !writeProcFile("/proc/self/gid_map", gidMap + ' ' + gidMap + " 1") ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    (QByteArray("size=") + size).constData()) != 0)
            ::_exit(kNoPrivateMount);
        ::_exit(skivo::archive::extractZip(zip, folder) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

class ZipArchiveTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { t::resetHome(); }

    // libarchive reports a write the full disk refused as a mere warning, and finishing the
    // entry then pads the file with zeros to its recorded size: the extraction must fail
    // instead of leaving that file behind as if it were whole.
    void fullDiskFailsTheExtraction() {
        const QString big = t::scratchPath("weights.onnx.data");
        QVERIFY(t::writeFile(big, QByteArray(1 << 20, 'x')));
        const QString zip = t::makeZip(t::scratchPath("big.zip"), {"weights.onnx.data=" + big});
        QVERIFY(!zip.isEmpty());
        const QString folder = t::scratchPath("small-disk");
        QVERIFY(QDir().mkpath(folder));

        const int outcome = extractOntoSmallDisk(zip, folder, "256k");
        if (outcome == kNoPrivateMount)
            QSKIP("no user and mount namespaces here");
        QCOMPARE(outcome, 1);
    }
};

SKIVO_TEST_MAIN(QCoreApplication, ZipArchiveTest)
#include "zip_archive_test.moc"
