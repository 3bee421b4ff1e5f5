// Zip extraction on its own: what it does when the disk is full, and its limits.
#include "model/model_messages.h"
#include "model_test_env.h"
#include "small_disk.h"
#include "test_files.h"
#include "model/zip_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

namespace t = skivo::test;

namespace {

// Extracts zip onto a small tmpfs mounted on folder; 0 extracted, 1 failed (the error's text
// in messageFile), t::kNoPrivateMount when the system allows no private mount.
int extractOntoSmallDisk(const QString& zip, const QString& folder, const char* size,
                         const QString& messageFile = {}) {
    return t::runOnSmallDisk(folder, size, [&] {
        const skivo::Expected<skivo::Done> extracted = skivo::archive::extractZip(zip, folder);
        if (!extracted && !messageFile.isEmpty())
            t::writeFile(messageFile, extracted.error().message.toUtf8());
        return bool(extracted);
    });
}

// A zip of highly compressible entries, made by make_bomb.py.
QString makeBomb(const QString& path, qint64 entrySize, int count) {
    QProcess process;
    process.start(t::python(), {t::script("make_bomb.py"), path, QString::number(entrySize),
                                QString::number(count)});
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        return {};
    return path;
}

qint64 bytesUnder(const QString& folder) {
    qint64 total = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        total += files.nextFileInfo().size();
    return total;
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

        const QString message = t::scratchPath("message.txt");
        const int outcome = extractOntoSmallDisk(zip, folder, "256k", message);
        if (outcome == t::kNoPrivateMount)
            QSKIP("no user and mount namespaces here");
        QCOMPARE(outcome, 1);
        QCOMPARE(QString::fromUtf8(t::readFile(message)),
                 skivo::modeltext::noSpace(QFileInfo(folder).canonicalFilePath()));
    }

    // Archives that would unpack to gigabytes or to a flood of files are refused at the
    // first entry past a limit, before it is written.
    void limitsStopTheUnpacking_data() {
        QTest::addColumn<qint64>("entrySize");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        const QString tooLarge =
            QString("It unpacks to more than %1 MB.").arg(skivo::archive::kMaxUnpackedBytes >> 20);
        QTest::newRow("10 GB bomb") << qint64(10'000'000'000) << 1 << tooLarge;
        QTest::newRow("2 GB entry") << qint64(2'000'000'000) << 1 << tooLarge;
        QTest::newRow("just past the limit")
            << qint64(skivo::archive::kMaxUnpackedBytes + 1) << 1 << tooLarge;
        QTest::newRow("100000 entries")
            << qint64(0) << 100'000
            << QString("It has more than %1 entries.").arg(skivo::archive::kMaxEntries);
    }
    void limitsStopTheUnpacking() {
        QFETCH(qint64, entrySize);
        QFETCH(int, count);
        QFETCH(QString, message);
        const QString zip = makeBomb(t::scratchPath("bomb.zip"), entrySize, count);
        QVERIFY(!zip.isEmpty());
        const QString folder = t::scratchPath("unpacked");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const skivo::Expected<skivo::Done> extracted = skivo::archive::extractZip(zip, folder);
        QVERIFY(!extracted);
        QCOMPARE(extracted.error().message, message);
        QCOMPARE(bytesUnder(folder), qint64(0));
        QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() <=
                skivo::archive::kMaxEntries);
    }
};

SKIVO_TEST_MAIN(QCoreApplication, ZipArchiveTest)
#include "zip_archive_test.moc"
