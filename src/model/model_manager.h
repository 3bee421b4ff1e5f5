#pragma once
// ModelManager makes the LaMa network available: it finds and loads the installed model in
// the background, downloads (ModelDownload) and installs (runInstallJob) a new one, deletes
// it, and publishes one state. Each step replaces the one before: a delete or a cancel makes
// the result of a load or an installation still running stale, so it is dropped unseen, and
// an installation called off that way replaces no model.
// All of its members are used on the GUI thread.
#include "base/background_runner.h"
#include "model/lama_source.h"
#include "inpaint/model_runtime.h"
#include "model/model_state.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <memory>

namespace skivo {

class InstallWithdrawal;
class ModelDownload;

class ModelManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(skivo::ModelState state READ state NOTIFY stateChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    // The running download's bytes received and announced length (0 while unknown).
    Q_PROPERTY(qint64 downloadedBytes READ downloadedBytes NOTIFY downloadProgressChanged)
    Q_PROPERTY(qint64 downloadSize READ downloadSize NOTIFY downloadProgressChanged)

  public:
    using State = ModelState;

    explicit ModelManager(QObject* parent = nullptr);
    ~ModelManager() override;

    // "LaMa.ort" in the data folder "Skivo"; reading it creates nothing.
    static QString compiledURL();

    State state() const { return state_; }
    double downloadProgress() const { return downloadProgress_; }
    qint64 downloadedBytes() const { return downloadedBytes_; }
    qint64 downloadSize() const { return downloadSize_; }
    runtime::ModelHandle model() const { return model_; }

    void loadModel();
    // Stops whatever runs, removes the installed model and lets go of the loaded one.
    void deleteModel();
    // A download or an installation starts only while nothing is downloading or loading.
    void download();                    // from LamaSource::url()
    void downloadFrom(const QUrl& url); // the same, from a given https address
    // Stops a download, an installation or a load (a file already installed stays).
    void cancelDownload();
    // Installs a local model file or zip as if it had just been downloaded (skivo-cli install
    // FILE).
    void installFile(const QString& path);

    // Extra CA certificates trusted for downloads (tests use their own CA).
    void setExtraCaCertificates(const QList<QSslCertificate>& certificates);
    // The file a download from its address must be (the built-in default unless set; tests
    // name one on their own server).
    void setPublishedModel(const LamaSource::PublishedFile& published);

  signals:
    void stateChanged();
    void downloadProgressChanged();

  private:
    void setState(State s);
    void setDownloadProgress(double p, qint64 received = 0, qint64 size = 0);
    void fail(const QString& message);
    void failWith(const Error& error, const QString& address = QString());
    bool mayStartWork() const;
    void startDownload(const QUrl& url);
    void dropDownload();
    // localFile: instead of a download, a local file the job reads where it lies (installFile).
    void compileAndInstall(const QString& downloadedFile, const QString& localFile = {});
    // Ends the running download, and makes the results of loads and installations still
    // running stale (an installation replaces nothing from then on).
    void stopWork();

    State state_;
    double downloadProgress_ = 0;
    qint64 downloadedBytes_ = 0;
    qint64 downloadSize_ = 0;
    runtime::ModelHandle model_;
    QList<QSslCertificate> extraCa_;
    LamaSource::PublishedFile published_ = LamaSource::defaultModel();
    // Where the model being installed came from, with its size and SHA-256: the ready state's
    // detail after a download; empty for a local file.
    QString origin_;
    ModelDownload* download_ = nullptr;               // the running download, a child
    std::shared_ptr<InstallWithdrawal> installation_; // the running installation's
    BackgroundRunner background_{this};
};

} // namespace skivo
