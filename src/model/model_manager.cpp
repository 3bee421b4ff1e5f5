#include "model_manager.h"

#include "download_sink.h"
#include "lama_io.h"
#include "model_files.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>

namespace skivo {

namespace {

struct LoadOutcome {
    runtime::ModelHandle model;
    QString error; // empty on success
};

// Runs off the GUI thread.
LoadOutcome loadAndValidate(const QString& path) {
    Expected<runtime::ModelHandle> model = runtime::load(path);
    if (!model)
        return {nullptr, model.error().message};
    if (auto io = LamaIO::bind(**model); !io)
        return {nullptr, io.error().message};
    return {std::move(model).value(), {}};
}

} // namespace

ModelManager::ModelManager(QObject* parent) : QObject(parent) {
    qRegisterMetaType<ModelState>();
    if (QFileInfo::exists(compiledURL()))
        loadModel();
}

ModelManager::~ModelManager() {
    releaseTransfer();
}

QString ModelManager::compiledURL() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Skivo/LaMa.ort");
}

void ModelManager::setState(State s) {
    state_ = std::move(s);
    emit stateChanged();
}

void ModelManager::setDownloadProgress(double p) {
    downloadProgress_ = p;
    emit downloadProgressChanged();
}

void ModelManager::loadModel() {
    setState(State{State::loading, {}});
    QPointer<ModelManager> self(this);
    const QString path = compiledURL();
    QThreadPool::globalInstance()->start([self, path] {
        LoadOutcome outcome = loadAndValidate(path);
        // The manager is looked at only on the GUI thread, where it may have gone meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome = std::move(outcome)] {
                if (!self)
                    return;
                self->model_ = outcome.model;
                if (outcome.error.isEmpty()) {
                    self->setState(State{State::ready, {}});
                } else {
                    self->setState(State::failure(QLatin1String("The model couldn't be loaded: ") +
                                                  outcome.error +
                                                  QLatin1String(" You can delete it and download "
                                                                "it again.")));
                }
            },
            Qt::QueuedConnection);
    });
}

void ModelManager::deleteModel() {
    if (state_.kind == State::downloading)
        cancelDownload();
    model_.reset();
    modelfiles::removeQuietly(compiledURL());
    setState(State{State::notDownloaded, {}});
    setDownloadProgress(0);
}

void ModelManager::fail(const QString& message) {
    releaseTransfer();
    setState(State::failure(message));
}

void ModelManager::setExtraCaCertificates(const QList<QSslCertificate>& certificates) {
    extraCa_ = certificates;
}

} // namespace skivo
