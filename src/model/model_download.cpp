#include "model/model_download.h"

#include "model/lama_source.h"
#include "model/model_messages.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStorageInfo>
#include <QTimer>

namespace skivo {

namespace {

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

// What the handshake's complaints come to for the user.
QString certificateCause(const QList<QSslError>& errors) {
    if (errors.isEmpty())
        return QString::fromUtf8(modeltext::kSecureConnectionFailed);
    for (const QSslError& e : errors)
        if (e.error() == QSslError::CertificateExpired)
            return QString::fromUtf8(modeltext::kCertificateExpired);
    for (const QSslError& e : errors)
        if (e.error() == QSslError::HostNameMismatch)
            return QString::fromUtf8(modeltext::kCertificateForAnotherName);
    return QString::fromUtf8(modeltext::kCertificateNotTrusted);
}

// Qt ends a stalled transfer as if it had been aborted; a stop() never gets here, since
// the reply is disconnected first. Qt's own words, where they are not the cause, go to the
// details.
QString transportCause(const QNetworkReply* reply, int stallTimeoutMs,
                       const QList<QSslError>& sslErrors) {
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError:
        return modeltext::stalled(stallTimeoutMs);
    case QNetworkReply::SslHandshakeFailedError:
        return certificateCause(sslErrors);
    case QNetworkReply::HostNotFoundError:
        return QString::fromUtf8(modeltext::kServerNotFound);
    case QNetworkReply::ConnectionRefusedError:
        return QString::fromUtf8(modeltext::kConnectionRefused);
    case QNetworkReply::RemoteHostClosedError:
        return QString::fromUtf8(modeltext::kConnectionClosed);
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return QString::fromUtf8(modeltext::kNoNetwork);
    default:
        return reply->errorString();
    }
}

} // namespace

ModelDownload::ModelDownload(QObject* parent) : QObject(parent) {}

ModelDownload::~ModelDownload() {
    stop();
}

Expected<ModelDownload*> ModelDownload::start(const QUrl& url,
                                              const QList<QSslCertificate>& extraCa,
                                              QObject* parent, DownloadLimits limits) {
    if (auto checked = LamaSource::checkAddress(url.toString()); !checked)
        return Error{modeltext::downloadFailed(checked.error().message)};
    auto* download = new ModelDownload(parent);
    download->limits_ = std::move(limits);
    if (!download->limits_.freeBytes)
        download->limits_.freeBytes = [](const QString& folder) {
            return QStorageInfo(folder).bytesAvailable();
        };
    download->begin(url, extraCa);
    return download;
}

void ModelDownload::begin(const QUrl& url, const QList<QSslCertificate>& extraCa) {
    network_ = new QNetworkAccessManager();
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Encoding", "identity");
    // No data for this long ends the transfer; a trickle that never ends meets the deadline.
    request.setTransferTimeout(limits_.stallTimeoutMs);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The extra certificates are trusted besides the system's, which are listed explicitly:
    // adding to the list stops Qt from looking up the system's on demand.
    if (!extraCa.isEmpty())
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraCa);
    request.setSslConfiguration(tls);

    sink_ = std::make_unique<DownloadSink>();
    reply_ = network_->get(request);
    reply_->setReadBufferSize(kReadBufferBytes);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &ModelDownload::onHeaders);
    connect(reply_, &QNetworkReply::readyRead, this, &ModelDownload::onBody);
    connect(reply_, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 /*total*/) { onProgress(received); });
    connect(reply_, &QNetworkReply::finished, this, &ModelDownload::onFinished);
    connect(reply_, &QNetworkReply::sslErrors, this,
            [this](const QList<QSslError>& errors) { sslErrors_ = errors; });

    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        fail(modeltext::downloadFailed(modeltext::tookTooLong(limits_.totalTimeoutMs)));
    });
    deadline_->start(std::chrono::milliseconds(limits_.totalTimeoutMs));
}

void ModelDownload::stop() {
    if (reply_) {
        // Disconnected first, so that a stopped download stays silent. The abort itself is
        // posted: aborting inside the reply's own signal makes Qt report a second error.
        disconnect(reply_, nullptr, this, nullptr);
        QNetworkReply* reply = reply_;
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
        reply_ = nullptr;
    }
    if (network_) {
        network_->clearConnectionCache();
        network_->deleteLater();
        network_ = nullptr;
    }
    if (deadline_) {
        deadline_->stop();
        deadline_->deleteLater();
        deadline_ = nullptr;
    }
    sink_.reset();
    statusAccepted_ = false;
    sslErrors_.clear();
}

void ModelDownload::fail(const QString& message, const QString& detail) {
    stop();
    emit failed(message, detail);
}

// The status is judged as soon as the headers are there, before any byte is written.
void ModelDownload::onHeaders() {
    if (!reply_ || statusAccepted_)
        return;
    const QVariant code = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid())
        return;
    const int status = code.toInt();
    if (isFollowedRedirect(reply_, status))
        return;
    if (!isSuccess(status)) {
        fail(modeltext::serverRefused(status));
        return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    const qint64 announced = length.isValid() ? length.toLongLong() : -1;
    if (!acceptAnnouncedLength(announced))
        return;
    statusAccepted_ = true;
    sink_->setAnnouncedLength(announced);
    if (announced > 0)
        emit progressed(0.0, 0, announced);
}

bool ModelDownload::acceptAnnouncedLength(qint64 length) {
    if (length > limits_.maxBytes) {
        fail(modeltext::downloadFailed(modeltext::tooLarge(length, limits_.maxBytes)));
        return false;
    }
    const QString folder = QDir::tempPath();
    const qint64 free = limits_.freeBytes(folder);
    // A free size of -1 means the folder's disk could not be asked; the writes will tell.
    if (length > 0 && free >= 0 && length > free) {
        fail(modeltext::noRoomFor(length, free, folder));
        return false;
    }
    return true;
}

void ModelDownload::onBody() {
    onHeaders();
    if (!reply_)
        return;
    if (!statusAccepted_) {
        reply_->readAll(); // the body of a redirect that is being followed
        return;
    }
    while (reply_->bytesAvailable() > 0) {
        const QByteArray bytes = reply_->read(kReadBufferBytes);
        if (sink_->received() + bytes.size() > limits_.maxBytes) {
            fail(modeltext::downloadFailed(modeltext::grewTooLarge(limits_.maxBytes)));
            return;
        }
        if (auto written = sink_->write(bytes); !written) {
            fail(written.error().message);
            return;
        }
    }
}

// Only a length the server announced counts: at the end of a body without one, Qt reports
// the received size as the total.
void ModelDownload::onProgress(qint64 received) {
    if (!reply_ || !statusAccepted_)
        return;
    const qint64 announced = sink_->announcedLength();
    if (announced < 1)
        return;
    emit progressed(double(received) / double(announced), received, announced);
}

void ModelDownload::onFinished() {
    if (!reply_)
        return;
    const QNetworkReply::NetworkError error = reply_->error();
    const QVariant code = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(error)) {
        const QString cause = transportCause(reply_, limits_.stallTimeoutMs, sslErrors_);
        const QString said = reply_->errorString();
        fail(modeltext::downloadFailed(cause), said == cause ? QString() : said);
        return;
    }
    if (code.isValid() && !isSuccess(code.toInt())) {
        fail(modeltext::serverRefused(code.toInt()));
        return;
    }
    if (error != QNetworkReply::NoError) {
        fail(modeltext::downloadFailed(reply_->errorString()));
        return;
    }
    onBody();
    if (!reply_)
        return;
    // Qt may report a body cut short of its announced length as a success.
    const qint64 announced = sink_->announcedLength();
    if (announced >= 0 && sink_->received() != announced) {
        fail(modeltext::downloadFailed(modeltext::cutShort(sink_->received(), announced)));
        return;
    }
    Expected<QString> stored = sink_->finish();
    if (!stored) {
        fail(stored.error().message);
        return;
    }
    const QByteArray sha256 = sink_->sha256();
    stop();
    emit finished(stored.value(), sha256);
}

} // namespace skivo
