// The names of the partial files an export writes, their clean-up by a later export, and the
// quit that gives up an export at work: real files, a real libvips export on its own thread.
#include "imaging/image_writer.h"
#include "imaging/owned_names.h"
#include "imaging/partial_files.h"
#include "isolated_test_main.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#undef signals
#include <vips/vips.h>

using namespace skivo;
using skivo::test::readFile;
using skivo::test::writeFile;

namespace {

QStringList partialsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".*.skivo")}, QDir::Files | QDir::Hidden);
}

// A process id that no process has any more.
QString endedPid() {
    QProcess finished;
    finished.start(QStringLiteral("true"), QStringList());
    if (!finished.waitForStarted())
        return QStringLiteral("0");
    const QString pid = QString::number(finished.processId());
    finished.waitForFinished();
    return pid;
}

} // namespace

class TestPartialFiles : public QObject {
    Q_OBJECT

  private slots:
    // Only the exact form counts as a partial export: a dot, the target's name, the owner's
    // pid, eight lower-case hexadecimal digits, ".skivo".
    void recognisesOnlyTheExactForm_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<long long>("owner"); // 0: not a partial export
        QTest::newRow("Skivo's") << ".photo.jpg.4242-0123abcd.skivo" << 4242LL;
        QTest::newRow("a dotted name") << "..hidden.tif.7-ffffffff.skivo" << 7LL;
        QTest::newRow("a name with a newline") << ".a\nb.png.99-00000000.skivo" << 99LL;
        QTest::newRow("an older Skivo's, no owner") << ".photo.jpg.0123abcd.skivo" << 0LL;
        QTest::newRow("not hidden") << "photo.jpg.4242-0123abcd.skivo" << 0LL;
        QTest::newRow("no name") << "..4242-0123abcd.skivo" << 0LL;
        QTest::newRow("upper-case digits") << ".photo.jpg.4242-0123ABCD.skivo" << 0LL;
        QTest::newRow("seven digits") << ".photo.jpg.4242-0123abc.skivo" << 0LL;
        QTest::newRow("a leading zero") << ".photo.jpg.04242-0123abcd.skivo" << 0LL;
        QTest::newRow("another suffix") << ".photo.jpg.4242-0123abcd.skivo.bak" << 0LL;
        QTest::newRow("a user's file") << ".notes.skivo" << 0LL;
    }
    void recognisesOnlyTheExactForm() {
        QFETCH(QString, name);
        QFETCH(long long, owner);
        QCOMPARE(owned::ownerOf(name, owned::Kind::partialExport).value_or(0), owner);
    }

    // Whatever the target's name, the partial file's fits in a folder (255 bytes), holds
    // this process as its owner and is recognised.
    void partialNamesAreBoundedAndOwned_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("short") << "out.png";
        QTest::newRow("255 bytes") << QString(251, QLatin1Char('x')) + ".tif";
        QTest::newRow("255 bytes, two-byte characters") << QString(125, QChar(0xe9)) + "12.tif";
        QTest::newRow("four-byte characters") << QString::fromUtf8("\U0001F600").repeated(63);
    }
    void partialNamesAreBoundedAndOwned() {
        QFETCH(QString, target);
        const QString partial = QFileInfo(owned::partialExport("/x/" + target)).fileName();
        QVERIFY2(QFile::encodeName(partial).size() <= 100, qPrintable(partial));
        QVERIFY(!partial.contains(QChar(QChar::ReplacementCharacter)));
        QCOMPARE(owned::ownerOf(partial, owned::Kind::partialExport).value_or(0),
                 QCoreApplication::applicationPid());
    }

    // An export into a folder first removes the partial files whose writer has ended, and
    // nothing else: not a running writer's, not a user's, not a link of that name.
    void exportRemovesStalePartialFiles() {
        QTemporaryDir dir;
        const QString dead = endedPid();
        const QString alive = QString::number(QCoreApplication::applicationPid());
        const QStringList stale{".a.png." + dead + "-0123abcd.skivo",
                                "." + QString(64, 'b') + "." + dead + "-ffffffff.skivo"};
        const QStringList kept{".a.png." + alive + "-0123abcd.skivo", ".a.png.0123abcd.skivo",
                               ".notes.skivo"};
        for (const QString& name : stale + kept)
            QVERIFY(writeFile(dir.filePath(name), "bytes"));
        QVERIFY(writeFile(dir.filePath("users.txt"), "the user's"));
        const QString link = ".c.png." + dead + "-00000000.skivo";
        QVERIFY(QFile::link("users.txt", dir.filePath(link)));

        VipsImage* black = nullptr;
        QCOMPARE(vips_black(&black, 8, 8, "bands", 3, nullptr), 0);
        QVERIFY(writePhotoFile(black, dir.filePath("out.png"), {}).ok());
        g_object_unref(black);
        QStringList left = kept + QStringList{link};
        left.sort();
        QCOMPARE(partialsIn(dir.path()), left);
        QCOMPARE(readFile(dir.filePath("users.txt")), QByteArray("the user's"));
    }

    // Quitting gives up an export at work: the export ends early in a failure that names the
    // reason and leaves no partial file (libvips may open the file by its name again after the
    // quit removed it, so it is looked for once the writer has returned), the target keeps its
    // earlier bytes, and no export starts afterwards. Last, since nothing exports in this
    // process after it.
    void quitGivesUpTheExportAtWork() {
        QTemporaryDir dir;
        const QString target = dir.filePath("out.png");
        QVERIFY(writeFile(target, "earlier"));
        // Noise is computed as it is written, and compresses slowly: the export runs a while.
        VipsImage* noise = nullptr;
        QCOMPARE(vips_gaussnoise(&noise, 6000, 4000, nullptr), 0);
        VipsImage* photo = nullptr;
        QCOMPARE(vips_cast(noise, &photo, VIPS_FORMAT_UCHAR, nullptr), 0);
        g_object_unref(noise);

        std::optional<Expected<Done>> result;
        std::atomic<bool> returned{false}; // the writer's, read here while it runs
        std::thread writer([&] {
            result = writePhotoFile(photo, target, {});
            returned.store(true);
            vips_thread_shutdown();
        });
        // Polled until the partial file is there or the export has ended, whichever comes.
        while (partialsIn(dir.path()).isEmpty() && !returned.load())
            QThread::usleep(200);
        const bool seen = !partialsIn(dir.path()).isEmpty();
        partialfiles::abandonAll();
        writer.join();
        g_object_unref(photo);
        QVERIFY2(seen, "the export ended before its partial file was seen");
        QVERIFY(result && !*result);
        QCOMPARE((*result).error().message,
                 QStringLiteral("Skivo is closing; the export was not finished."));
        QCOMPARE(readFile(target), QByteArray("earlier"));
        QCOMPARE(partialsIn(dir.path()), QStringList());

        VipsImage* black = nullptr;
        QCOMPARE(vips_black(&black, 8, 8, "bands", 3, nullptr), 0);
        QVERIFY(!writePhotoFile(black, dir.filePath("later.png"), {}));
        g_object_unref(black);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.png"});
    }
};

SKIVO_TEST_MAIN(QCoreApplication, TestPartialFiles)
#include "test_partial_files.moc"
