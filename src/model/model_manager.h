#pragma once
// ModelManager makes the LaMa network available: it finds and loads the installed model in
// the background, downloads and installs a new one, deletes it, and publishes one state.
// All of its members are used on the GUI thread.
#include "model_runtime.h"
#include "model_state.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace skivo {

class DownloadSink;

class ModelManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(skivo::ModelState state READ state NOTIFY stateChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)

  public:
    using State = ModelState;

    explicit ModelManager(QObject* parent = nullptr);
    ~ModelManager() override;

    // "LaMa.ort" in the data folder "Skivo"; reading it creates nothing.
    static QString compiledURL();

    State state() const { return state_; }
    double downloadProgress() const { return downloadProgress_; }
    runtime::ModelHandle model() const { return model_; }

    void loadModel();
    void deleteModel();
    void download();                    // from LamaSource::url()
    void downloadFrom(const QUrl& url); // the same, from a given https address
    void cancelDownload();
    // Installs a local model file or zip as if it had just been downloaded (skivo-cli install
    // FILE).
    void installFile(const QString& path);

    // Extra CA certificates trusted for downloads (tests use their own CA).
    void setExtraCaCertificates(const QList<QSslCertificate>& certificates);

  signals:
    void stateChanged();
    void downloadProgressChanged();

  private:
    void setState(State s);
    void setDownloadProgress(double p);
    void fail(const QString& message);
    // copyFrom: a local file the job first copies to downloadedFile (installFile).
    void compileAndInstall(const QString& downloadedFile, const QString& copyFrom = {});

    // The download's steps (model_download.cpp).
    bool mayStartWork() const;
    void startTransfer(const QUrl& url);
    void releaseTransfer();
    void onHeaders(QNetworkReply* reply);
    void onBody(QNetworkReply* reply);
    void onProgress(QNetworkReply* reply, qint64 received, qint64 total);
    void onFinished(QNetworkReply* reply);

    State state_;
    double downloadProgress_ = 0;
    runtime::ModelHandle model_;
    QNetworkAccessManager* network_ = nullptr;
    QNetworkReply* task_ = nullptr;
    QList<QSslCertificate> extraCa_;
    std::unique_ptr<DownloadSink> sink_; // the body of the running download
    bool statusAccepted_ = false;        // the running download's status was 2xx
};

} // namespace skivo
