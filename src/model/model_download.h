#pragma once
// ModelDownload: one transfer of a model over HTTPS into "skivo-" + UUID + ".onnx" in the
// temporary folder. It owns the network reply, a QNetworkAccessManager of its own (a failed
// TLS handshake is never remembered for the next try) and the file, and keeps the rules:
// - https only; redirects only as Qt follows them, which it refuses from https to http;
// - the status is judged on the headers, before a byte is written: 2xx or the failure;
// - a body that ends short of the length the server announced fails;
// - a minute without data (or stallTimeoutMs) fails as a stall, while stop() ends the
//   transfer silently.
// It reports once, by failed() or finished(), after letting go of the transfer and (on a
// failure) removing the file; between its start and then it reports progressed(). In a
// slot of its own signals, let go of it with deleteLater().
//
//     Expected<ModelDownload*> started = ModelDownload::start(url, extraCa, this);
//     if (!started)
//         return fail(started.error().message);
//
// GUI thread only.
#include "download_sink.h"
#include "expected.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace skivo {

class ModelDownload : public QObject {
    Q_OBJECT

  public:
    static constexpr int kStallTimeoutMs = 60'000;

    // The transfer starts at once. extraCa: CA certificates trusted besides the system's.
    // The new download belongs to parent.
    static Expected<ModelDownload*> start(const QUrl& url, const QList<QSslCertificate>& extraCa,
                                          QObject* parent, int stallTimeoutMs = kStallTimeoutMs);
    ~ModelDownload() override;

    // Ends the transfer without another report and removes the file. Safe to call at any
    // time, also from a slot of one of its own signals.
    void stop();

  signals:
    // The share of the announced length received so far; never sent without one.
    void progressed(double fraction);
    // A whole sentence.
    void failed(const QString& message);
    // The received body; from now on the receiver removes the file.
    void finished(const QString& file);

  private:
    explicit ModelDownload(QObject* parent);
    void begin(const QUrl& url, const QList<QSslCertificate>& extraCa, int stallTimeoutMs);
    void fail(const QString& message);
    void onHeaders();
    void onBody();
    void onProgress(qint64 received);
    void onFinished();

    QNetworkAccessManager* network_ = nullptr; // no parent: let go of after its reply
    QNetworkReply* reply_ = nullptr;
    std::unique_ptr<DownloadSink> sink_;
    bool statusAccepted_ = false; // the status was 2xx
};

} // namespace skivo
