// skivo-cli install, run as its own process against local files and the test HTTPS server.
#include "model/bound_model.h"
#include "https_test_server.h"
#include "inpaint/lama.h"
#include "model/model_manager.h"
#include "model_test_env.h"
#include "skivo_cli_run.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <sys/stat.h>

using skivo::ModelManager;
namespace t = skivo::test;

namespace {

// Whether the model at path loads, binds and answers with lama_constant's colour.
bool predictsTheConstant(const QString& path) {
    const skivo::Expected<skivo::runtime::ModelHandle> model = skivo::loadBoundModel(path);
    if (!model)
        return false;
    // The photo is 90 in all its bytes. A model that gives the photo back would answer 90, which
    // can't be mistaken for 201, 17 and 250.
    const std::vector<uint8_t> photo(4 * 512 * 512, 90);
    const std::vector<uint8_t> mask(512 * 512, 0);
    const auto result = skivo::Lama::predict(**model, photo.data(), mask.data());
    // The first pixel's three colour bytes are enough to tell the two test models apart.
    return result && result->at(0) == 201 && result->at(1) == 17 && result->at(2) == 250;
}

} // namespace

// The tests start skivo-cli as a separate process and judge it from outside: exit code, both
// output streams and the files it leaves. One server serves all of them, while init gives each
// test row a fresh home and cleanup checks that nothing stayed behind. A test that needs an
// installed model therefore has to install it itself.
class CliInstallTest : public QObject {
    Q_OBJECT

    t::HttpsTestServer server_;

    // With trustTestCa off the variable is removed, not merely left unset, because the environment
    // of the test run might already hold it and the server would then be trusted.
    t::CliRun runCli(const QStringList& args, bool trustTestCa = true) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // the private home
        if (trustTestCa)
            env.insert("SKIVO_EXTRA_CA_FILE", server_.caFile());
        else
            env.remove("SKIVO_EXTRA_CA_FILE");
        return t::runSkivoCli(QStringList{"install"} + args, env);
    }

    // skivo-cli install with its temporary folder on a 64 KiB tmpfs, mounted in private user
    // and mount namespaces (no privilege needed, and the host sees nothing).
    t::CliRun runOnSmallDisk(const QStringList& args, const QString& folder) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SKIVO_EXTRA_CA_FILE", server_.caFile());
        // Qt takes its temporary folder from TMPDIR, so the download is written to the small disk
        // while the rest of the home keeps its space.
        env.insert("TMPDIR", folder);
        // After "sh -c" and the script, the first argument becomes $0, the folder, and the others
        // become "$@", the command. Passed this way, a path with spaces or quotes is not read as
        // shell code. The shell exits with 99 when the mount fails. Otherwise exec puts skivo-cli
        // in its place, so the exit code that arrives is that of skivo-cli.
        return t::runProgram(
            "unshare",
            QStringList{"-r", "-m", "--propagation", "private", "sh", "-c",
                        "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 99; exec \"$@\"", folder,
                        t::buildPath("bin/skivo-cli"), "install"} +
                args,
            env);
    }

  private slots:
    void initTestCase() {
        // The server has to run before the tables are filled, as their rows ask it for addresses
        // and its folder.
        QVERIFY2(server_.start(t::scratchPath("server")), qPrintable(server_.error()));
        QVERIFY(t::writeFile(t::scratchPath("page.html"), "<html><body>Not a model</body></html>"));
        // The pipe and the folder are named like models, so they must be refused for what they are
        // and not for their suffix.
        QVERIFY(::mkfifo(QFile::encodeName(t::scratchPath("pipe.onnx")).constData(), 0600) == 0);
        QVERIFY(QDir().mkpath(t::scratchPath("folder.onnx")));
        // An empty string means that the compilation worked. The result goes to the served folder
        // because one row downloads it and another opens it as a local file.
        QCOMPARE(t::compileFixture("lama_identity.onnx", server_.servedFolder() + "/identity.ort"),
                 QString());
    }

    void init() { t::resetHome(); }
    // This runs after each row, failed installations included, so a refused model must not leave
    // temporary files either.
    void cleanup() { QCOMPARE(t::skivoLeftovers(), QStringList()); }

    void install_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("trust");
        // The exit code is 0 for an installed model, 1 for arguments that can't be used and 2 for
        // an installation that failed.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrHas");

        const QString identity = t::fixture("lama_identity.onnx");
        QTest::newRow("local model") << QStringList{identity} << true << 0 << "Preparing model…";
        QTest::newRow("local zip") << QStringList{server_.servedFolder() + "/model.zip"} << true
                                   << 0 << "Preparing model…";
        // The end of the progress bar shows that the download was reported up to its last byte.
        QTest::newRow("https model")
            << QStringList{server_.url("/files/lama_identity.onnx").toString()} << true << 0
            << "] 100%";
        QTest::newRow("https compiled model")
            << QStringList{server_.url("/files/identity.ort").toString()} << true << 0
            << "Preparing model…";
        QTest::newRow("local compiled model")
            << QStringList{server_.servedFolder() + "/identity.ort"} << true << 0
            << "Preparing model…";
        QTest::newRow("https zip") << QStringList{server_.url("/files/model.zip").toString()}
                                   << true << 0 << "Preparing model…";
        // The scheme alone is the reason for the refusal: the address is found wrong before a
        // download, hence exit code 1 and not 2.
        QTest::newRow("http address")
            << QStringList{QString("http://127.0.0.1:%1/files/model.zip").arg(server_.port())}
            << true << 1 << "is not an https address";
        QTest::newRow("address without a host")
            << QStringList{"https:///x.onnx"} << true << 1
            << "is not an https address. The address needs a server name";
        // Text that begins with "https:" is treated as an address and not as the name of a local
        // file, so the message speaks of the server name.
        QTest::newRow("scheme without slashes")
            << QStringList{"https:foo"} << true << 1
            << "is not an https address. The address needs a server name";
        QTest::newRow("two arguments") << QStringList{identity, identity} << true << 1
                                       << "Usage: skivo-cli install [URL | FILE]";
        QTest::newRow("not a model") << QStringList{t::scratchPath("page.html")} << true << 2
                                     << "The file isn't a valid ONNX model: ";
        // Nothing creates this file.
        QTest::newRow("missing file")
            << QStringList{t::scratchPath("missing.onnx")} << true << 2 << "no such file";
        // Read by nobody: a pipe would hang the install, a device would never end it.
        const QString notRegular = "isn't a regular file, so Skivo doesn't read it.";
        QTest::newRow("named pipe") << QStringList{t::scratchPath("pipe.onnx")} << true << 2
                                    << t::scratchPath("pipe.onnx") + " " + notRegular;
        // Reading /dev/zero would go on for good, so the kind of file has to be checked before its
        // content.
        QTest::newRow("device") << QStringList{"/dev/zero"} << true << 2
                                << "/dev/zero " + notRegular;
        QTest::newRow("folder") << QStringList{t::scratchPath("folder.onnx")} << true << 2
                                << t::scratchPath("folder.onnx") + " " + notRegular;
        QTest::newRow("status 404") << QStringList{server_.url("/status/404").toString()} << true
                                    << 2 << "The download failed (server answered HTTP 404).";
        // The address is the one of the row "https model", which succeeds. The missing trust in
        // the test certificate is the one difference.
        QTest::newRow("untrusted certificate")
            << QStringList{server_.url("/files/lama_identity.onnx").toString()} << false << 2
            << "The download failed: ";
    }
    void install() {
        QFETCH(QStringList, args);
        QFETCH(bool, trust);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrHas);
        const t::CliRun run = runCli(args, trust);
        // The error output is shown when the exit code is wrong, since it says what went wrong in
        // the other process.
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
        QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
        // Standard output carries the one word for scripts and stays empty on failure. Progress
        // and messages go to the error output.
        QCOMPARE(run.out, exitCode == 0 ? QString("ready\n") : QString());
        // A failed installation must not leave a compiled model. The check means something because
        // init emptied the home before this row.
        QCOMPARE(QFileInfo::exists(ModelManager::compiledURL()), exitCode == 0);
    }

    // A model from an address of the user's own is installed unchecked; --verbose says where
    // it came from and its SHA-256, so that it can be checked by hand.
    void verboseNamesTheDownloadsHash() {
        const QString url = server_.url("/files/lama_identity.onnx").toString();
        QFile served(server_.servedFolder() + "/lama_identity.onnx");
        QVERIFY(served.open(QIODevice::ReadOnly));
        // Size and hash are worked out from the served file, so they are compared with what the
        // server sent and not with what the program believes it received.
        const QByteArray bytes = served.readAll();
        const QString sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        const t::CliRun run = runCli({url, "--verbose"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(QString("Details: Downloaded from %1 (%2 bytes, SHA-256 %3).")
                                      .arg(url)
                                      .arg(bytes.size())
                                      .arg(sha)),
                 qPrintable(run.err));
        QCOMPARE(run.out, QString("ready\n"));
    }

    // ONNX Runtime's words (its source file, protobuf's parser) are shown with --verbose
    // only, under Skivo's sentence.
    void runtimeWordsOnlyWithVerbose_data() {
        QTest::addColumn<QStringList>("args");
        const QString page = t::scratchPath("page.html");
        // The option must work on either side of the file name and must not be counted as a second
        // argument.
        QTest::newRow("plain") << QStringList{page};
        QTest::newRow("verbose after") << QStringList{page, "--verbose"};
        QTest::newRow("verbose before") << QStringList{"--verbose", page};
    }
    void runtimeWordsOnlyWithVerbose() {
        QFETCH(QStringList, args);
        const bool verbose = args.contains("--verbose");
        const t::CliRun run = runCli(args);
        QVERIFY2(run.exitCode == 2, qPrintable(run.err));
        // The line break is part of the expected text: the sentence has to end there, with nothing
        // of the runtime's wording added to it.
        const QString sentence = QString("The file isn't a valid ONNX model: ") +
                                 skivo::runtime::kModelUnreadable + "\n";
        QVERIFY2(run.err.contains(sentence), qPrintable(run.err));
        // The details must start on a line of their own, and appear if and only if they were asked
        // for.
        QCOMPARE(run.err.contains("\nDetails: "), verbose);
        // With the option, the runtime's words must be there. Without it, none of the four
        // fragments may show up, in capitals or small letters.
        if (verbose)
            QVERIFY2(run.err.contains("Protobuf parsing failed"), qPrintable(run.err));
        else
            for (const char* internal : {"Protobuf", "onnxruntime", ".cc:", "Load model from"})
                QVERIFY2(!run.err.contains(internal, Qt::CaseInsensitive), qPrintable(run.err));
    }

    // The disk fills while the body arrives, or the body announced would not fit: either
    // way the sentence names the full disk's folder, and nothing is installed.
    void fullDiskDuringDownload_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("after"); // what follows the folder
        // No length is announced, so the shortage can't be foreseen and comes up while the data is
        // being written.
        QTest::newRow("no length, filling the disk") << "/endless"
                                                     << ").";
        // 400000 bytes are announced for a disk of 64 KiB, 65536 bytes, so the message can name
        // the size of the download too.
        QTest::newRow("announced above the free space")
            << "/slow?size=400000"
            << "). The download takes 400000 bytes and ";
    }
    void fullDiskDuringDownload() {
        QFETCH(QString, path);
        QFETCH(QString, after);
        const QString folder = t::scratchPath("small-disk");
        QVERIFY(QDir().mkpath(folder));
        const t::CliRun run = runOnSmallDisk({server_.url(path).toString()}, folder);
        // Either the script's own 99 or a complaint by unshare means that this system doesn't
        // allow the mount. The text is checked along with code 1 because skivo-cli uses that code
        // as well.
        if (run.exitCode == 99 || (run.exitCode == 1 && run.err.contains("unshare")))
            QSKIP(qPrintable("a tmpfs can't be mounted here: " + run.err.trimmed()));
        QVERIFY2(run.exitCode == 2, qPrintable(run.err));
        // The folder has to be named since the full disk is the one with the temporary files,
        // which need not be the one where the model goes.
        QVERIFY2(run.err.contains("No space left on the disk (" + folder + after),
                 qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(ModelManager::compiledURL()));
    }

    void noArgumentUsesTheConfiguredAddress() {
        {
            // The inner block ends the life of the settings object, which writes its values to
            // disk by then. Without it skivo-cli could start before the address is in the file.
            QSettings settings("Skivo", "Skivo");
            settings.setValue("modelURL", server_.url("/files/model.zip").toString());
        }
        const t::CliRun run = runCli({});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QString("ready\n"));
    }

    // kill -9 at random moments of an installation over a working model: the installed
    // model is always the old one or the new one, whole, and the next start removes what
    // the killed process left in the temporary and data folders.
    void killedInstallationLeavesTheOldOrTheNewModel() {
        QVERIFY(runCli({t::fixture("lama_identity.onnx")}).exitCode == 0);
        // The bytes of the old model are kept so that each round can tell whether it is still in
        // place.
        const QByteArray before = t::readFile(ModelManager::compiledURL());
        const QString zip = t::makeZip(t::scratchPath("constant.zip"),
                                       {"lama.onnx=" + t::fixture("lama_constant.onnx")});
        QVERIFY(!zip.isEmpty());

        QElapsedTimer clock;
        clock.start();
        QVERIFY(runCli({zip}).exitCode == 0);
        // The time of one complete run, process start included, sets the range for the kill points
        // below.
        const int whole = int(clock.elapsed());
        // This makes sure that the helper recognises the new model. If it didn't, the rounds below
        // could not tell a new model from a broken one.
        QVERIFY(predictsTheConstant(ModelManager::compiledURL()));
        QVERIFY(runCli({t::fixture("lama_identity.onnx")}).exitCode == 0);

        const quint32 seed = QRandomGenerator::global()->generate();
        // The seed is logged so that the kill points of a failed run can be chosen again.
        qInfo("kill points from seed %u over %d ms", seed, whole);
        QRandomGenerator random(seed);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SKIVO_EXTRA_CA_FILE", server_.caFile());
        // A round can end with the new model installed, and the next one then starts from that.
        // Both results are accepted in each round, so the order doesn't matter.
        for (int round = 0; round < 8; ++round) {
            QProcess install;
            install.setProcessEnvironment(env);
            install.start(t::buildPath("bin/skivo-cli"), {"install", zip});
            QVERIFY(install.waitForStarted());
            // The upper bound is exclusive, hence the 1 added: with 900 ms for a run the pause is
            // 0 to 900 ms. It can fall before the first write or after the installation is done.
            QTest::qSleep(int(random.bounded(whole + 1)));
            install.kill(); // SIGKILL
            // The process must be gone before the model is read, or it could still be changing the
            // file.
            QVERIFY(install.waitForFinished());
            // Compiling twice need not give the same bytes: the new model is told by what it
            // predicts.
            const bool old = t::readFile(ModelManager::compiledURL()) == before;
            // A file cut in the middle would match neither test: its bytes differ from the old
            // ones, and it doesn't load as the new model.
            QVERIFY2(old || predictsTheConstant(ModelManager::compiledURL()),
                     qPrintable(QString::number(round)));
        }

        // The next start cleans up, whatever it is asked to do.
        QVERIFY(t::writeFile(t::scratchPath("page.html"), "<html></html>"));
        // The page is refused with code 2, so this start installs nothing itself. What is gone
        // afterwards was removed by the clean-up and not by a new installation.
        QCOMPARE(runCli({t::scratchPath("page.html")}).exitCode, 2);
        QCOMPARE(t::skivoLeftovers(), QStringList());
        // New models are written beside the installed one under these names, so a killed run can
        // leave one in the data folder, apart from the temporary files checked above.
        QCOMPARE(QDir(QFileInfo(ModelManager::compiledURL()).absolutePath())
                     .entryList({"LaMa.ort.new-*"}),
                 QStringList());
    }

    void replacesAnInstalledModel() {
        // The constant model goes in first and the identity model second, so the compiled files
        // have to differ.
        QVERIFY(runCli({t::fixture("lama_constant.onnx")}).exitCode == 0);
        QFile first(ModelManager::compiledURL());
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray before = first.readAll();
        first.close();
        // The installed model loads at start-up first; the new one replaces it afterwards.
        const t::CliRun run = runCli({server_.url("/files/lama_identity.onnx").toString()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QFile second(ModelManager::compiledURL());
        QVERIFY(second.open(QIODevice::ReadOnly));
        // An exit code of 0 alone would not show that the file was replaced, as a model was there
        // already.
        QVERIFY(second.readAll() != before);
    }
};

SKIVO_TEST_MAIN(QCoreApplication, CliInstallTest)
#include "cli_install_test.moc"
