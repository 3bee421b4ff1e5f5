// skivo-cli install, run as its own process against local files and the test HTTPS server.
#include "https_test_server.h"
#include "model_manager.h"
#include "model_test_env.h"
#include "skivo_cli_run.h"

#include <QFile>
#include <QSettings>

using skivo::ModelManager;
namespace t = skivo::test;

class CliInstallTest : public QObject {
    Q_OBJECT

    t::HttpsTestServer server_;

    t::CliRun runCli(const QStringList& args, bool trustTestCa = true) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // the private home
        if (trustTestCa)
            env.insert("SKIVO_EXTRA_CA_FILE", server_.caFile());
        else
            env.remove("SKIVO_EXTRA_CA_FILE");
        return t::runSkivoCli(QStringList{"install"} + args, env);
    }

  private slots:
    void initTestCase() {
        QVERIFY2(server_.start(t::scratchPath("server")), qPrintable(server_.error()));
        QVERIFY(t::writeFile(t::scratchPath("page.html"), "<html><body>Not a model</body></html>"));
    }

    void init() { t::resetHome(); }
    void cleanup() { QCOMPARE(t::skivoLeftovers(), QStringList()); }

    void install_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("trust");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrHas");

        const QString identity = t::fixture("lama_identity.onnx");
        QTest::newRow("local model") << QStringList{identity} << true << 0 << "Preparing model…";
        QTest::newRow("local zip") << QStringList{server_.servedFolder() + "/model.zip"} << true
                                   << 0 << "Preparing model…";
        QTest::newRow("https model")
            << QStringList{server_.url("/files/lama_identity.onnx").toString()} << true << 0
            << "] 100%";
        QTest::newRow("https zip") << QStringList{server_.url("/files/model.zip").toString()}
                                   << true << 0 << "Preparing model…";
        QTest::newRow("http address")
            << QStringList{QString("http://127.0.0.1:%1/files/model.zip").arg(server_.port())}
            << true << 1 << "is not an https address";
        QTest::newRow("two arguments") << QStringList{identity, identity} << true << 1
                                       << "Usage: skivo-cli install [URL | FILE]";
        QTest::newRow("not a model") << QStringList{t::scratchPath("page.html")} << true << 2
                                     << "The downloaded file isn't a valid ONNX model: ";
        QTest::newRow("missing file")
            << QStringList{t::scratchPath("missing.onnx")} << true << 2 << "no such file";
        QTest::newRow("status 404") << QStringList{server_.url("/status/404").toString()} << true
                                    << 2 << "The download failed (server answered HTTP 404).";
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
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
        QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
        QCOMPARE(run.out, exitCode == 0 ? QString("ready\n") : QString());
        QCOMPARE(QFileInfo::exists(ModelManager::compiledURL()), exitCode == 0);
    }

    void noArgumentUsesTheConfiguredAddress() {
        {
            QSettings settings("Skivo", "Skivo");
            settings.setValue("modelURL", server_.url("/files/model.zip").toString());
        }
        const t::CliRun run = runCli({});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QString("ready\n"));
    }

    void replacesAnInstalledModel() {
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
        QVERIFY(second.readAll() != before);
    }
};

SKIVO_TEST_MAIN(QCoreApplication, CliInstallTest)
#include "cli_install_test.moc"
