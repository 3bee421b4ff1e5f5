// An export into a folder that can't be written: the earlier file there stays byte for byte,
// nothing else is left beside it, and the message names the file and the reason. The folder
// is a small disk mounted read-only in a child process of its own namespaces, which stops
// root too. No image work may run in this process before the child is made (the pool's and
// libvips' worker threads would not exist in the child), so the test does it all there.
#include "editor_test_support.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/mount.h>

using namespace skivo;
using namespace skivo::test;

namespace {

const QByteArray kEarlier("an earlier export that must survive");

// Prints what it found wrong: the child's only way to say.
bool check(bool holds, const QString& what) {
    if (!holds)
        qWarning("%s", qPrintable(what));
    return holds;
}

} // namespace

class ExportFailureTest : public QObject {
    Q_OBJECT

  private slots:
    void readOnlyFolderKeepsTheEarlierFile() {
        QTemporaryDir photos;
        const QString photo = photos.filePath("photo.png");
        QVERIFY(makePhoto(64, 48).save(photo, "PNG")); // Qt's encoder: no libvips here
        QTemporaryDir disk;
        const QString folder = disk.path();
        const int result = runOnSmallDisk(folder, "256k", [&] {
            const QString target = folder + "/out.png";
            if (!check(writeFile(target, kEarlier), "couldn't write the earlier file") ||
                !check(::mount(nullptr, QFile::encodeName(folder).constData(), nullptr,
                               MS_REMOUNT | MS_RDONLY, nullptr) == 0,
                       "couldn't remount read-only"))
                return false;
            Editor model;
            if (!check(openAndWait(model, photo), "the photo didn't open"))
                return false;
            const bool exported = exportAndWait(model, target);
            const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            bool ok = check(!exported, "the export succeeded");
            ok &= check(model.activity().messageText() ==
                            couldntWriteMessage(target, qt_error_string(EROFS)),
                        "message: " + model.activity().messageText() + " | " +
                            model.activity().messageDetail());
            ok &=
                check(model.activity().notice().isEmpty(), "notice: " + model.activity().notice());
            ok &= check(readFile(target) == kEarlier, "the earlier file changed");
            ok &= check(left == QStringList{"out.png"}, "files left: " + left.join(", "));
            return ok;
        });
        if (result == kNoPrivateMount)
            QSKIP("a private tmpfs can't be mounted here (no user namespaces)");
        QCOMPARE(result, 0);
    }
};

SKIVO_TEST_MAIN(QGuiApplication, ExportFailureTest)
#include "export_failure_test.moc"
