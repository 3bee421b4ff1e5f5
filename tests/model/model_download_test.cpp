// Downloads from a real HTTPS server on 127.0.0.1: accepted and refused statuses, bodies
// without a length or cut short, redirects, certificates, cancelling, and the installation
// that follows.
#include "https_test_server.h"
#include "model/lama_source.h"
#include "model/model_download.h"
#include "model/model_manager.h"
#include "model_test_env.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThreadPool>

using skivo::ModelManager;
using skivo::ModelState;
namespace t = skivo::test;

// Test rows keep their cells in QVariant, so both types have to be registered, at global scope and
// ahead of the first addColumn() that names them.
Q_DECLARE_METATYPE(ModelState::Kind)
Q_DECLARE_METATYPE(skivo::DownloadLimits)

namespace {

// The closing colon and space are a signal to outcome(): an expected text that ends in them is
// compared as a prefix, and one without them as the whole message.
const QString kInstallPrefix = QStringLiteral("The downloaded file isn't a valid ONNX model: ");
const QString kTransportPrefix = QStringLiteral("The download failed: ");

} // namespace

// One HTTPS server serves the whole run, while the tests build their own managers or downloads.
// The home is reset before a test, and the check for leftover files follows it, so a test that
// forgets a temporary file fails by itself.
class ModelDownloadTest : public QObject {
    Q_OBJECT

    t::HttpsTestServer server_;

    // A manager that trusts the test CA, as every download below except the untrusted one.
    std::unique_ptr<ModelManager> trustingManager() {
        auto manager = std::make_unique<ModelManager>();
        // Set before the manager is handed out, so a test can't start a transfer that lacks the
        // test CA by accident.
        manager->setExtraCaCertificates(server_.caCertificates());
        return manager;
    }

    // Runs a download with limits to its end; its failure, or "" when it did not fail once.
    QString failureOf(const QString& path, skivo::DownloadLimits limits) {
        auto started = skivo::ModelDownload::start(server_.url(path), server_.caCertificates(),
                                                   nullptr, std::move(limits));
        // A refusal at the start comes back as an error value and not as a signal. It is returned
        // like a later failure, so the rows need not know which of the two happens.
        if (!started)
            return started.error().message;
        // Takes over the bare pointer, so the download is destroyed on return, before cleanup()
        // looks for leftover files.
        std::unique_ptr<skivo::ModelDownload> download(started.value());
        // The spies see just what is emitted after start() has returned; a failure signalled
        // inside it would be missed and the wait below would run its full minute.
        QSignalSpy failed(download.get(), &skivo::ModelDownload::failed);
        QSignalSpy finished(download.get(), &skivo::ModelDownload::finished);
        // Ends early on a failure alone. A download that succeeds uses up the 60 seconds and then
        // gives the empty string, which no caller expects.
        failed.wait(60'000);
        if (!finished.isEmpty())
            QFile::remove(finished.first().first().toString()); // the receiver's to remove
        // Two failures, or a failure beside a finish, are as wrong as no failure, so they give the
        // empty string as well.
        if (failed.count() != 1 || finished.count() != 0)
            return {};
        return failed.first().first().toString();
    }

  private slots:
    void initTestCase() {
        QVERIFY2(server_.start(t::scratchPath("server")), qPrintable(server_.error()));
        // An empty list would turn the trusting tests into certificate failures, far from the
        // cause. A failure here keeps the tests from running.
        QVERIFY(!server_.caCertificates().isEmpty());
    }

    void init() { t::resetHome(); }
    void cleanup() {
        // Work still in the pool may hold its temporary files, so it has to end before the
        // leftovers are listed.
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(t::skivoLeftovers(), QStringList());
    }

    // In rows that end in ready, the part of the path after the last slash must name a file in the
    // served folder, because outcome() looks up the expected size by that name.
    void outcome_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ModelState::Kind>("kind");
        QTest::addColumn<QString>("message"); // exact, or a prefix when it ends in ": "
        QTest::addColumn<bool>("lengthKnown");

        // Stays empty: outcome() doesn't look at the message of a ready row.
        const QString ready;
        QTest::newRow("model file")
            << "/files/lama_identity.onnx" << ModelState::ready << ready << true;
        QTest::newRow("zip archive") << "/files/model.zip" << ModelState::ready << ready << true;
        // 200 and 299 are the two ends of the accepted range. 300 has a row of its own that must
        // fail, although it asks for the same file name, and 199 has its own test.
        QTest::newRow("status 200")
            << "/status/200/lama_identity.onnx" << ModelState::ready << ready << true;
        QTest::newRow("status 299")
            << "/status/299/lama_identity.onnx" << ModelState::ready << ready << true;
        QTest::newRow("status 404 with a body")
            << "/status/404" << ModelState::failed
            << "The download failed (server answered HTTP 404)." << true;
        QTest::newRow("status 300") << "/status/300/lama_identity.onnx" << ModelState::failed
                                    << "The download failed (server answered HTTP 300)." << true;
        QTest::newRow("status 500") << "/status/500" << ModelState::failed
                                    << "The download failed (server answered HTTP 500)." << true;
        // Without an announced length there is no total to divide by, so lengthKnown is false and
        // outcome() expects no progress beyond the first reset.
        QTest::newRow("no length")
            << "/nolength/lama_identity.onnx" << ModelState::ready << ready << false;
        // Expected by prefix, because the reason after it depends on how Qt reports the early end.
        // lengthKnown isn't read in failing rows, so its value there has no effect.
        QTest::newRow("cut short")
            << "/truncated/lama_identity.onnx" << ModelState::failed << kTransportPrefix << true;
        QTest::newRow("cut short, HTTP/1.0") << "/truncated/lama_identity.onnx?http10=1"
                                             << ModelState::failed << kTransportPrefix << true;
        QTest::newRow("cut short after a clean TLS close")
            << "/truncated/lama_identity.onnx?notify=1" << ModelState::failed << kTransportPrefix
            << true;
        // The transfer itself succeeds here, so the refusal has to carry the installation's prefix
        // and not the transport's.
        QTest::newRow("HTML page with 200")
            << "/html" << ModelState::failed << kInstallPrefix << true;
        QTest::newRow("redirect within https")
            << "/redirect?to=" + server_.url("/files/lama_identity.onnx").toString()
            << ModelState::ready << ready << true;
        // The target asks for the same file over http. The transport's prefix shows that the
        // redirect was refused before an installation could begin.
        QTest::newRow("redirect to http")
            << QString("/redirect?to=http://127.0.0.1:%1/files/lama_identity.onnx")
                   .arg(server_.port())
            << ModelState::failed << kTransportPrefix << true;
    }
    void outcome() {
        QFETCH(QString, path);
        QFETCH(ModelState::Kind, kind);
        QFETCH(QString, message);
        QFETCH(bool, lengthKnown);

        auto manager = trustingManager();
        QSignalSpy progress(manager.get(), &ModelManager::downloadProgressChanged);
        manager->downloadFrom(server_.url(path));
        // The state changes inside downloadFrom(), before the event loop has run, so no wait is
        // needed here.
        QCOMPARE(manager->state().kind, ModelState::downloading);
        QVERIFY(t::waitUntilSettled(*manager));

        const ModelState state = manager->state();
        QCOMPARE(state.kind, kind);
        if (kind == ModelState::ready) {
            QVERIFY(manager->model());
            QVERIFY(QFileInfo(ModelManager::compiledURL()).isFile());
            // Only the reset to 0 when the total is unknown; the whole file when it is known.
            if (lengthKnown) {
                QCOMPARE(manager->downloadProgress(), 1.0);
                // The banner's "of" and "done": the bytes the server announced, all received.
                const qint64 size =
                    QFileInfo(server_.servedFolder() + "/" + QFileInfo(path).fileName()).size();
                // The name is what follows the last slash, so "/status/200/lama_identity.onnx" and
                // the redirect whose target ends in "/files/lama_identity.onnx" both lead to
                // lama_identity.onnx in the served folder.
                QCOMPARE(manager->downloadSize(), size);
                QCOMPARE(manager->downloadedBytes(), size);
            } else
                QCOMPARE(progress.count(), 1);
        } else if (message.endsWith(": ")) {
            // The bare prefix isn't enough: some reason has to follow it.
            QVERIFY2(state.message.startsWith(message) && state.message.size() > message.size(),
                     qPrintable(state.message));
            QVERIFY(!QFileInfo::exists(ModelManager::compiledURL()));
        } else {
            // These rows hold a complete sentence, such as the one with the HTTP status, so a
            // change of a single character fails them.
            QCOMPARE(state.message, message);
        }
    }

    void statusBelow200Fails() {
        auto manager = trustingManager();
        manager->downloadFrom(server_.url("/status/199/lama_identity.onnx"));
        QVERIFY(t::waitUntilSettled(*manager));
        QCOMPARE(manager->state().kind, ModelState::failed);
        // Leaves out the colon on purpose, so it accepts both the form with a status in brackets
        // and the one with a transport reason.
        QVERIFY2(manager->state().message.startsWith("The download failed"),
                 qPrintable(manager->state().message));
    }

    void cutShortNamesTheMissingBytes() {
        auto manager = trustingManager();
        manager->downloadFrom(server_.url("/truncated/lama_identity.onnx"));
        QVERIFY(t::waitUntilSettled(*manager));
        const qint64 size = QFileInfo(server_.servedFolder() + "/lama_identity.onnx").size();
        // Qt reports either a closed connection or nothing; both must fail.
        QVERIFY2(manager->state().message.startsWith(kTransportPrefix),
                 qPrintable(manager->state().message));
        // The byte counts are checked when the message has them. The server is expected to stop at
        // half, rounded down: of a file of 1001 bytes, 500 would be sent and the message would say
        // "500 of the 1001".
        if (manager->state().message.contains("bytes"))
            QCOMPARE(manager->state().message,
                     kTransportPrefix + QString("the server sent %1 of the %2 bytes it announced.")
                                            .arg(size / 2)
                                            .arg(size));
    }

    // In plain words, with Qt's own in the details and the address that failed.
    void untrustedCertificateFails() {
        ModelManager manager; // no extra CA: the test server's certificate is unknown
        const QUrl address = server_.url("/files/lama_identity.onnx");
        manager.downloadFrom(address);
        QVERIFY(t::waitUntilSettled(manager));
        QCOMPARE(manager.state().kind, ModelState::failed);
        QCOMPARE(manager.state().message,
                 kTransportPrefix + "the server's certificate isn't trusted.");
        // The wording of the detail belongs to Qt and its TLS library, so one word in either case
        // is all that is asked of it.
        QVERIFY2(manager.state().detail.contains("SSL", Qt::CaseInsensitive),
                 qPrintable(manager.state().detail));
        QCOMPARE(manager.state().address, address.toDisplayString());
    }

    void refusedConnectionFails() {
        // Listening without a port number lets the system pick a free one. Once the server is
        // closed nothing answers there, so the connection is refused at once and doesn't run into
        // a timeout.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        auto manager = trustingManager();
        manager->downloadFrom(QUrl(QString("https://127.0.0.1:%1/model.onnx").arg(port)));
        QVERIFY(t::waitUntilSettled(*manager));
        QCOMPARE(manager->state().kind, ModelState::failed);
        QCOMPARE(manager->state().message, kTransportPrefix + "the server refused the connection.");
        QVERIFY(!manager->state().detail.isEmpty());
    }

    // The scheme is checked inside downloadFrom(): the state is failed on return, with no wait in
    // between.
    void notHttpsIsRefused() {
        auto manager = trustingManager();
        manager->downloadFrom(
            QUrl(QString("http://127.0.0.1:%1/files/lama_identity.onnx").arg(server_.port())));
        QCOMPARE(manager->state().kind, ModelState::failed);
        QVERIFY(manager->state().message.startsWith(kTransportPrefix));
    }

    void addressWithoutAHostIsRefused() {
        auto manager = trustingManager();
        // The URL has the right scheme but nothing between the second and third slash, so the
        // scheme check alone would let it pass.
        manager->downloadFrom(QUrl("https:///x.onnx"));
        // Failures are equal only when their messages are, so this compares the text along with
        // the kind.
        QCOMPARE(manager->state(),
                 (ModelState::failure(kTransportPrefix +
                                      "The address needs a server name after \"https://\".")));
    }

    void downloadUsesTheConfiguredAddress() {
        // Saved before the manager is made, and download() gets no address, so the zip can be
        // fetched only if the saved setting is read.
        QVERIFY(skivo::LamaSource::saveAddress(server_.url("/files/model.zip").toString()));
        auto manager = trustingManager();
        manager->download();
        QVERIFY(t::waitUntilSettled(*manager));
        QCOMPARE(manager->state(), (ModelState{ModelState::ready, {}}));
    }

    void redownloadFromReadyReplacesTheModel() {
        auto manager = trustingManager();
        // Starts from a different network than the one downloaded later, so the two installations
        // can't be mistaken for each other.
        manager->installFile(t::fixture("lama_constant.onnx"));
        QVERIFY(t::waitUntilSettled(*manager));
        QCOMPARE(manager->state().kind, ModelState::ready);
        const auto before = manager->model();
        manager->downloadFrom(server_.url("/files/lama_identity.onnx"));
        // A ready manager accepts a new download at once, whereas one that is already downloading
        // ignores the request.
        QCOMPARE(manager->state().kind, ModelState::downloading);
        QVERIFY(t::waitUntilSettled(*manager));
        QCOMPARE(manager->state().kind, ModelState::ready);
        QVERIFY(manager->model() != before);
    }

    // The published file's address is checked against its size and SHA-256 before the
    // installation reads a byte; any other address installs whatever model it serves and
    // says what it was.
    void publishedModelIsVerified_data() {
        // The first path is registered as the published address and the second is fetched. The
        // check applies when the two are the same.
        QTest::addColumn<QString>("publishedPath");
        QTest::addColumn<QString>("downloadPath");
        QTest::addColumn<bool>("rightHash");
        QTest::addColumn<bool>("installs");
        const QString model = "/files/lama_identity.onnx";
        QTest::newRow("the published bytes") << model << model << true << true;
        // The served file stays as it is and the expected checksum is altered instead, which has
        // the same effect on the comparison.
        QTest::newRow("changed on the server") << model << model << false << false;
        // The size and checksum expected at this address are still the model's, so the page served
        // there can't match them.
        QTest::newRow("a proxy's error page") << "/html"
                                              << "/html" << true << false;
        // The size is to be compared with what arrived, so a missing length header must not make
        // the check fail.
        QTest::newRow("a body without a length") << "/nolength/lama_identity.onnx"
                                                 << "/nolength/lama_identity.onnx" << true << true;
        // The checksum is wrong here on purpose: if the check ran for this address too, the row
        // would fail to install.
        QTest::newRow("another address is not checked")
            << model << "/files/model.zip" << false << true;
    }
    void publishedModelIsVerified() {
        QFETCH(QString, publishedPath);
        QFETCH(QString, downloadPath);
        QFETCH(bool, rightHash);
        QFETCH(bool, installs);
        QFile served(server_.servedFolder() + "/lama_identity.onnx");
        QVERIFY(served.open(QIODevice::ReadOnly));
        const QByteArray bytes = served.readAll();
        QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        // Swaps the first hex digit for another: "0" becomes "1" and anything else becomes "0".
        // The text keeps its length and stays valid hex, so it can fail by its value alone.
        if (!rightHash)
            sha[0] = sha[0] == '0' ? '1' : '0';
        auto manager = trustingManager();
        manager->setPublishedModel({server_.url(publishedPath), bytes.size(), sha});
        manager->downloadFrom(server_.url(downloadPath));
        QVERIFY(t::waitUntilSettled(*manager));
        if (installs) {
            QCOMPARE(manager->state().kind, ModelState::ready);
            // Where it came from and what it was, for the banner's tooltip and --verbose.
            QVERIFY2(manager->state().detail.startsWith(
                         "Downloaded from " + server_.url(downloadPath).toDisplayString()),
                     qPrintable(manager->state().detail));
            QVERIFY(manager->state().detail.contains(" bytes, SHA-256 "));
            return;
        }
        QCOMPARE(manager->state().message,
                 "The file downloaded from " + server_.url(publishedPath).toDisplayString() +
                     " isn't the published LaMa model (its size or checksum differs), so "
                     "nothing was installed.");
        // The detail quotes the expected values, which in the changed row means the altered
        // checksum and not the one of the served bytes.
        QVERIFY(manager->state().detail.contains("expected " + QString::number(bytes.size()) +
                                                 " bytes, SHA-256 " + QString::fromLatin1(sha)));
        QVERIFY(!QFileInfo::exists(ModelManager::compiledURL()));
    }

    void theDefaultIsThePublishedExport() {
        const skivo::LamaSource::PublishedFile published = skivo::LamaSource::defaultModel();
        QCOMPARE(published.url.toString(), QString(skivo::LamaSource::kDefaultURL));
        QCOMPARE(published.size, qint64(208'044'816));
        // A SHA-256 is 32 bytes, which makes 64 hex digits.
        QCOMPARE(published.sha256.size(), 64);
    }

    void failureKeepsTheLastProgress() {
        auto manager = trustingManager();
        manager->downloadFrom(server_.url("/html"));
        QVERIFY(t::waitUntilSettled(*manager));
        QCOMPARE(manager->state().kind, ModelState::failed);
        // The page arrived whole before the installation refused it, so the progress is at 1.0 and
        // stays there. A cancel, in contrast, puts it back to 0.
        QCOMPARE(manager->downloadProgress(), 1.0);
    }

    // Stops a transfer that would never end by itself once its file has started to fill.
    void stopDuringTransfer_data() {
        QTest::addColumn<bool>("byDelete");
        QTest::newRow("cancel") << false;
        QTest::newRow("delete model") << true;
    }
    void stopDuringTransfer() {
        QFETCH(bool, byDelete);
        auto manager = trustingManager();
        // Attached before the download starts, so the change to downloading is the first one
        // counted.
        QSignalSpy changes(manager.get(), &ModelManager::stateChanged);
        manager->downloadFrom(server_.url("/trickle"));
        // A leftover file shows that bytes have reached the disk. Stopping sooner wouldn't test
        // that a partly filled file is removed.
        QTRY_VERIFY_WITH_TIMEOUT(!t::skivoLeftovers().isEmpty(), 60'000);
        QCOMPARE(manager->state().kind, ModelState::downloading);

        // Asking again while downloading changes nothing.
        const double progress = manager->downloadProgress();
        manager->download();
        manager->downloadFrom(server_.url("/files/lama_identity.onnx"));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(manager->downloadProgress(), progress);

        if (byDelete)
            manager->deleteModel();
        else
            manager->cancelDownload();
        QCOMPARE(manager->state(), (ModelState{ModelState::notDownloaded, {}}));
        QCOMPARE(manager->downloadProgress(), 0.0);
        // Checked before the event loop runs again: the file has to be gone when the stopping call
        // returns.
        QCOMPARE(t::skivoLeftovers(), QStringList());

        // The cancelled transfer's late reports stay silent.
        QTest::qWait(500);
        QCOMPARE(manager->state(), (ModelState{ModelState::notDownloaded, {}}));
        QCOMPARE(manager->downloadProgress(), 0.0);
        // A cancel makes two changes, downloading and notDownloaded. A delete makes a third,
        // because it announces the cancel and then its own result.
        QCOMPARE(changes.count(), byDelete ? 3 : 2); // deleting also cancels
    }

    // Qt ends a quiet transfer the way it ends an abort; the download names it a stall, and
    // the file of its first bytes goes.
    void stalledTransferFails() {
        // 1000 ms has to read "1 second", in the singular; the time limit of 2000 ms in
        // boundedTransferFails() gives "2 seconds".
        QCOMPARE(failureOf("/stall", {.stallTimeoutMs = 1000}),
                 kTransportPrefix + "the server sent nothing for 1 second.");
    }

    // Servers that never stop, or announce more than a model takes, are cut off by the
    // download's bounds, made small here; each leaves no file behind (checked in cleanup).
    void boundedTransferFails_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<skivo::DownloadLimits>("limits");
        QTest::addColumn<QString>("message");
        // Stands in for the query of the disk's free space, so the shortage doesn't depend on the
        // machine.
        const auto noSpace = [](const QString&) { return qint64(100); };
        QTest::newRow("10 GB announced")
            << "/huge" << skivo::DownloadLimits{}
            << kTransportPrefix +
                   "the server announced 10000000000 bytes, more than the 4 GB a model may take.";
        // No length is there to refuse in advance, so the count of received bytes has to stop it.
        // Units are decimal: 3,000,000 bytes read as 3 MB.
        QTest::newRow("an endless body")
            << "/endless" << skivo::DownloadLimits{.maxBytes = 3'000'000}
            << kTransportPrefix + "the server sent more than the 3 MB a model may take.";
        // Bytes keep coming, so the stall limit doesn't apply and the limit on the whole time has
        // to end it.
        QTest::newRow("a trickle that never ends")
            << "/trickle" << skivo::DownloadLimits{.totalTimeoutMs = 2000}
            << kTransportPrefix + "it was still running after 2 seconds.";
        QTest::newRow("more than the free space")
            << "/files/lama_identity.onnx" << skivo::DownloadLimits{.freeBytes = noSpace}
            << QString(
                   "No space left on the disk (%1). The download takes %2 bytes and 100 are free.")
                   .arg(QDir::tempPath())
                   .arg(QFileInfo(server_.servedFolder() + "/lama_identity.onnx").size());
    }
    void boundedTransferFails() {
        QFETCH(QString, path);
        QFETCH(skivo::DownloadLimits, limits);
        QFETCH(QString, message);
        QCOMPARE(failureOf(path, limits), message);
    }

    void progressGrowsWithABigBody() {
        auto manager = trustingManager();
        QList<double> seen;
        // Reads the value at the moment of each signal; the spy would record that a signal came,
        // but not the progress it stood for.
        connect(manager.get(), &ModelManager::downloadProgressChanged, this,
                [&] { seen.append(manager->downloadProgress()); });
        manager->downloadFrom(server_.url("/slow?size=400000"));
        QVERIFY(t::waitUntilSettled(*manager));
        QCOMPARE(manager->state().kind, ModelState::failed); // zeros are no model
        QVERIFY(manager->state().message.startsWith(kInstallPrefix));
        // At least the reset to 0 and the end at 1.0. How many steps lie between depends on how
        // the body is split on its way.
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.first(), 0.0);
        QCOMPARE(seen.last(), 1.0);
        // Equal neighbours are allowed; a step back is not.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }
};

// The class has Q_OBJECT and is defined in a source file, so its moc output must be included after
// the definition or the program won't link.
SKIVO_TEST_MAIN(QCoreApplication, ModelDownloadTest)
#include "model_download_test.moc"
