/*
 * Takes a model from an address or a local path to a loaded handle, with state_ as the one record
 * of how far that has come. A download runs from startDownload through its finished signal to
 * compileAndInstall and then loadModel; a local file joins at compileAndInstall, and a file
 * already installed at start joins at loadModel. Background results come back as callbacks that
 * set the next state. Cancelling and deleting go through stopWork before they set theirs, so a
 * late result can't overwrite it.
 */
#include "model/model_manager.h"

#include "model/abandoned_files.h"
#include "model/bound_model.h"
#include "model/install_job.h"
#include "model/lama_source.h"
#include "model/model_download.h"
#include "model/model_files.h"
#include "model/model_messages.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace skivo {

ModelManager::ModelManager(QObject* parent) : QObject(parent) {
    qRegisterMetaType<ModelState>();
    // What an installation killed midway left behind goes at start.
    modelfiles::removeAbandoned(compiledURL());
    if (QFileInfo::exists(compiledURL()))
        loadModel();
}

// The download's file goes now, not when the event loop next runs.
ModelManager::~ModelManager() {
    dropDownload();
}

QString ModelManager::compiledURL() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Skivo/LaMa.ort");
}

void ModelManager::setState(State s) {
    state_ = std::move(s);
    emit stateChanged();
}

void ModelManager::setDownloadProgress(double p, qint64 received, qint64 size) {
    downloadProgress_ = p;
    downloadedBytes_ = received;
    downloadSize_ = size;
    emit downloadProgressChanged();
}

void ModelManager::fail(const QString& message) {
    failWith(Error{message});
}

// The download is dropped before the state changes: a slot on stateChanged may start a new one at
// once, and dropping afterwards would stop that one instead.
void ModelManager::failWith(const Error& error, const QString& address) {
    dropDownload();
    State failed = State::failure(error.message, error.detail);
    failed.address = address;
    setState(std::move(failed));
}

void ModelManager::setExtraCaCertificates(const QList<QSslCertificate>& certificates) {
    extraCa_ = certificates;
}

void ModelManager::setPublishedModel(const LamaSource::PublishedFile& published) {
    published_ = published;
}

// Ready and failed both count as idle, so a new model can be fetched while one is loaded. model_
// keeps its old handle until the next load ends or deleteModel resets it.
bool ModelManager::mayStartWork() const {
    return state_.kind != State::downloading && state_.kind != State::loading;
}

void ModelManager::loadModel() {
    setState(State{State::loading, {}});
    background_.run(
        [path = compiledURL()] { return loadBoundModel(path); },
        [this](Expected<runtime::ModelHandle> loaded) {
            if (loaded) {
                model_ = std::move(loaded.value());
                setState(State{State::ready, {}, origin_});
            } else {
                // Without this, model() would go on handing out an earlier model while the state
                // says failed.
                model_.reset();
                setState(State::failure(modeltext::installedLoadFailed(loaded.error().message),
                                        loaded.error().detail));
            }
        });
}

void ModelManager::deleteModel() {
    if (state_.kind == State::downloading)
        cancelDownload();
    // Has to come before the file is removed: an installation not yet withdrawn could put a new
    // file in place after the removal.
    stopWork();
    model_.reset();
    modelfiles::removeQuietly(compiledURL());
    setState(State{State::notDownloaded, {}});
    setDownloadProgress(0);
}

void ModelManager::download() {
    if (mayStartWork())
        startDownload(LamaSource::url());
}

void ModelManager::downloadFrom(const QUrl& url) {
    if (mayStartWork())
        startDownload(url);
}

void ModelManager::cancelDownload() {
    stopWork();
    setState(State{State::notDownloaded, {}});
    setDownloadProgress(0);
}

void ModelManager::installFile(const QString& path) {
    if (!mayStartWork())
        return;
    // The job only reads the user's file, where it lies.
    origin_.clear();
    compileAndInstall(QString(), path);
}

void ModelManager::startDownload(const QUrl& url) {
    // Reset before the state changes, so nobody who reacts to "downloading" reads the last
    // download's figures.
    setDownloadProgress(0);
    setState(State{State::downloading, {}});
    dropDownload();
    Expected<ModelDownload*> started = ModelDownload::start(url, extraCa_, this);
    if (!started) {
        fail(started.error().message);
        return;
    }
    download_ = started.value();
    connect(download_, &ModelDownload::progressed, this,
            [this](double fraction, qint64 received, qint64 size) {
                // Progress that arrives after the state has moved on must not overwrite the
                // figures a cancel has reset.
                if (state_.kind == State::downloading)
                    setDownloadProgress(fraction, received, size);
            });
    connect(download_, &ModelDownload::failed, this,
            [this, url](const QString& message, const QString& detail) {
                failWith({message, detail}, url.toDisplayString());
            });
    connect(download_, &ModelDownload::finished, this,
            [this, url](const QString& file, const QByteArray& sha256) {
                dropDownload();
                const qint64 size = QFileInfo(file).size();
                // Checked before anything reads the file as a model.
                if (auto checked = LamaSource::checkDownload(published_, url, size, sha256);
                    !checked) {
                    // The installation job, which clears up its own temporary files, isn't started
                    // on this path, so the refused file is removed here.
                    modelfiles::removeQuietly(file);
                    failWith(checked.error(), url.toDisplayString());
                    return;
                }
                // Set before the installation starts, because loadModel puts it into the ready
                // state at the end.
                origin_ = modeltext::downloadedFrom(url.toDisplayString(), size, sha256);
                compileAndInstall(file);
            });
}

// Does nothing when no download is held, which lets failWith call it again after the finished
// handler already has.
void ModelManager::dropDownload() {
    if (!download_)
        return;
    // Let go of later, since this may run inside one of the download's own signals.
    download_->stop();
    download_->deleteLater();
    download_ = nullptr;
}

void ModelManager::compileAndInstall(const QString& downloadedFile, const QString& localFile) {
    setState(State{State::loading, {}});
    // Each installation gets its own object, shared with the request: stopWork reaches the running
    // job through it, and the job's copy keeps it alive after the reset here.
    installation_ = std::make_shared<InstallWithdrawal>();
    const InstallRequest request{downloadedFile, localFile, compiledURL(), installation_};
    // The job has removed its temporary files by the time it returns.
    background_.run([request] { return runInstallJob(request); },
                    [this](Expected<Done> installed) {
                        installation_.reset();
                        if (installed)
                            loadModel();
                        else
                            failWith(installed.error());
                    });
}

void ModelManager::stopWork() {
    dropDownload();
    background_.dropPending();
    if (installation_) {
        installation_->withdraw();
        installation_.reset();
    }
}

} // namespace skivo
