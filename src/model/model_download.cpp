// The download of a model over HTTPS, streamed to a temporary file and handed to the
// installation.
#include "download_sink.h"
#include "lama_source.h"
#include "model_manager.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace skivo {

namespace {

// No data for this long ends a transfer (Qt: "Operation timed out"); the whole download may
// take as long as it needs.
constexpr int kStallTimeoutMs = 60'000;
// The reply buffers at most this much before the body is written to disk.
constexpr qint64 kReadBufferBytes = 1 << 20;

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// A redirect that Qt follows by itself (it refuses those from https to http).
bool isFollowedRedirect(const QNetworkReply* reply, int status) {
    const bool redirects = status == 301 || status == 302 || status == 303 || status == 305 ||
                           status == 307 || status == 308;
    return redirects && reply->hasRawHeader("Location");
}

// Errors of the connection itself rather than of the HTTP status the server sent.
bool isTransportError(QNetworkReply::NetworkError error) {
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QString statusMessage(int status) {
    return QStringLiteral("The download failed (server answered HTTP %1).").arg(status);
}

QString transportMessage(const QString& description) {
    return QLatin1String("The download failed: ") + description;
}

QString storeMessage(const QString& description) {
    return QLatin1String("Couldn't store the downloaded model: ") + description;
}

} // namespace

bool ModelManager::mayStartWork() const {
    return state_.kind != State::downloading && state_.kind != State::loading;
}

void ModelManager::download() {
    if (mayStartWork())
        startTransfer(LamaSource::url());
}

void ModelManager::downloadFrom(const QUrl& url) {
    if (mayStartWork())
        startTransfer(url);
}

void ModelManager::startTransfer(const QUrl& url) {
    setDownloadProgress(0);
    setState(State{State::downloading, {}});
    releaseTransfer();
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        fail(transportMessage(
            QStringLiteral("%1 is not an https address.").arg(url.toDisplayString())));
        return;
    }

    network_ = new QNetworkAccessManager(this);
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(kStallTimeoutMs);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The extra certificates are trusted besides the system's, which are listed explicitly:
    // adding to the list stops Qt from looking up the system's on demand.
    if (!extraCa_.isEmpty())
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraCa_);
    request.setSslConfiguration(tls);

    sink_ = std::make_unique<DownloadSink>();
    statusAccepted_ = false;
    QNetworkReply* reply = network_->get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    task_ = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onHeaders(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onBody(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64 total) { onProgress(reply, received, total); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void ModelManager::releaseTransfer() {
    if (task_) {
        // Disconnected first, so that a stopped download stays silent. The abort itself is
        // posted: aborting inside the reply's own signal makes Qt report a second error.
        disconnect(task_, nullptr, this, nullptr);
        QNetworkReply* reply = task_;
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
        task_ = nullptr;
    }
    if (network_) {
        network_->clearConnectionCache();
        network_->deleteLater();
        network_ = nullptr;
    }
    sink_.reset();
    statusAccepted_ = false;
}

void ModelManager::cancelDownload() {
    releaseTransfer();
    setState(State{State::notDownloaded, {}});
    setDownloadProgress(0);
}

// The status is judged as soon as the headers are there, before any byte is written.
void ModelManager::onHeaders(QNetworkReply* reply) {
    if (reply != task_ || statusAccepted_)
        return;
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid())
        return;
    const int status = code.toInt();
    if (isFollowedRedirect(reply, status))
        return;
    if (!isSuccess(status)) {
        fail(statusMessage(status));
        return;
    }
    statusAccepted_ = true;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    sink_->setAnnouncedLength(length.isValid() ? length.toLongLong() : -1);
}

void ModelManager::onBody(QNetworkReply* reply) {
    if (reply != task_)
        return;
    onHeaders(reply);
    if (reply != task_)
        return;
    if (!statusAccepted_) {
        reply->readAll(); // the body of a redirect that is being followed
        return;
    }
    while (reply->bytesAvailable() > 0) {
        if (auto written = sink_->write(reply->read(kReadBufferBytes)); !written) {
            fail(storeMessage(written.error().message));
            return;
        }
    }
}

// Only a length the server announced counts: at the end of a body without one, Qt reports
// the received size as the total.
void ModelManager::onProgress(QNetworkReply* reply, qint64 received, qint64 /*total*/) {
    if (reply != task_ || !statusAccepted_ || state_.kind != State::downloading)
        return;
    const qint64 announced = sink_->announcedLength();
    if (announced < 1)
        return;
    setDownloadProgress(double(received) / double(announced));
}

void ModelManager::onFinished(QNetworkReply* reply) {
    if (reply != task_)
        return;
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(error)) {
        fail(transportMessage(reply->errorString()));
        return;
    }
    if (code.isValid() && !isSuccess(code.toInt())) {
        fail(statusMessage(code.toInt()));
        return;
    }
    if (error != QNetworkReply::NoError) {
        fail(transportMessage(reply->errorString()));
        return;
    }
    onBody(reply);
    if (reply != task_)
        return;
    // Qt may report a body cut short of its announced length as a success.
    const qint64 announced = sink_->announcedLength();
    if (announced >= 0 && sink_->received() != announced) {
        fail(transportMessage(QStringLiteral("the server sent %1 of the %2 bytes it announced.")
                                  .arg(sink_->received())
                                  .arg(announced)));
        return;
    }
    Expected<QString> stored = sink_->finish();
    if (!stored) {
        fail(storeMessage(stored.error().message));
        return;
    }
    releaseTransfer();
    compileAndInstall(stored.value());
}

} // namespace skivo
