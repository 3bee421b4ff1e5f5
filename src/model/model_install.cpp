// The installation of a downloaded or local model file: started on the GUI thread, carried
// out by runInstallJob in the background, finished on the GUI thread.
#include "install_job.h"
#include "model_files.h"
#include "model_manager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace skivo {

void ModelManager::compileAndInstall(const QString& downloadedFile, const QString& copyFrom) {
    setState(State{State::loading, {}});

    const InstallRequest request{downloadedFile, copyFrom, compiledURL()};
    QPointer<ModelManager> self(this);
    QThreadPool::globalInstance()->start([self, request] {
        // The job has removed its temporary files by the time it returns.
        Expected<Done> outcome = runInstallJob(request);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome = std::move(outcome)] {
                if (!self)
                    return;
                if (outcome)
                    self->loadModel();
                else
                    self->fail(QLatin1String("The downloaded file isn't a valid ONNX model: ") +
                               outcome.error().message);
            },
            Qt::QueuedConnection);
    });
}

void ModelManager::installFile(const QString& path) {
    if (!mayStartWork())
        return;
    // The job works on a copy, so the user's file is never moved or removed.
    compileAndInstall(modelfiles::newTempFile(QStringLiteral(".onnx")), path);
}

} // namespace skivo
