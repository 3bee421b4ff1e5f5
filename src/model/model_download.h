#pragma once
// ModelDownload: one transfer of a model over HTTPS into "skivo-" + UUID + ".onnx" in the
// temporary folder. It owns the network reply, a QNetworkAccessManager of its own (a failed
// TLS handshake is never remembered for the next try) and the file, and keeps the rules:
// - https only; redirects only as Qt follows them, which it refuses from https to http;
// - the status is judged on the headers, before a byte is written: 2xx or the failure;
// - a body that ends short of the length the server announced fails;
// - a minute without data fails as a stall, and so does a transfer still running after two
//   hours (a 208 MB model at about 250 kbit/s), while stop() ends the transfer silently;
// - an announced length above 4 GiB, or above the temporary folder's free space, fails
//   before a byte is written, and a body that grows past 4 GiB fails as it does.
// It reports once, by failed() or finished(), after letting go of the transfer and (on a
// failure) removing the file; between its start and then it reports progressed(). In a
// slot of its own signals, let go of it with deleteLater().
//
//     Expected<ModelDownload*> started = ModelDownload::start(url, extraCa, this);
//     if (!started)
//         return fail(started.error().message);
//
// GUI thread only.
#include "model/download_sink.h"
#include "base/expected.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace skivo {

// The bounds of one transfer; tests make them small.
struct DownloadLimits {
    int stallTimeoutMs = 60'000;       // no data for this long
    qint64 totalTimeoutMs = 7'200'000; // the whole transfer
    qint64 maxBytes = qint64(4) << 30; // the body
    // The free bytes of a folder (the temporary one); QStorageInfo's when unset.
    std::function<qint64(const QString& folder)> freeBytes = nullptr;
};

class ModelDownload : public QObject {
    Q_OBJECT

  public:
    // The transfer starts at once. extraCa: CA certificates trusted besides the system's.
    // The new download belongs to parent.
    static Expected<ModelDownload*> start(const QUrl& url, const QList<QSslCertificate>& extraCa,
                                          QObject* parent, DownloadLimits limits = {});
    ~ModelDownload() override;

    // Ends the transfer without another report and removes the file. Safe to call at any
    // time, also from a slot of one of its own signals.
    void stop();

  signals:
    // The share of the announced length received so far, with the bytes received and the
    // length announced; never sent without one. Sent first as the length is accepted.
    void progressed(double fraction, qint64 received, qint64 announced);
    // A whole sentence, and what Qt said about it where that is not the sentence.
    void failed(const QString& message, const QString& detail = QString());
    // The received body and its SHA-256 (lower-case hex); from now on the receiver removes
    // the file.
    void finished(const QString& file, const QByteArray& sha256);

  private:
    explicit ModelDownload(QObject* parent);
    void begin(const QUrl& url, const QList<QSslCertificate>& extraCa);
    // Whether the announced length may be received; fails the download when not.
    bool acceptAnnouncedLength(qint64 length);
    void fail(const QString& message, const QString& detail = QString());
    void onHeaders();
    void onBody();
    void onProgress(qint64 received);
    void onFinished();

    QNetworkAccessManager* network_ = nullptr; // no parent: let go of after its reply
    QNetworkReply* reply_ = nullptr;
    std::unique_ptr<DownloadSink> sink_;
    QTimer* deadline_ = nullptr; // the whole transfer's time bound
    DownloadLimits limits_;
    bool statusAccepted_ = false; // the status was 2xx
    QList<QSslError> sslErrors_;  // what the TLS handshake found wrong
};

} // namespace skivo
