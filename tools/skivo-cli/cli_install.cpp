// skivo-cli install [URL | FILE] [--verbose]: downloads (from URL, or from the configured address
// when none is given) or takes a local model file or zip, installs it as the app's model and loads
// it, showing the progress on stderr.
//
// SKIVO_EXTRA_CA_FILE may name a PEM file of CA certificates to trust in addition to the
// system's (the tests' own HTTPS server uses it). It only adds trust in those certificates;
// certificate checks always stay on.
#include "cli_commands.h"
#include "imaging/file_kind.h"
#include "imaging/image_source.h"
#include "model/lama_source.h"
#include "model/model_manager.h"
#include "model/model_messages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSslCertificate>
#include <cstdio>
#include <functional>

using skivo::ModelManager;
using skivo::ModelState;

namespace {

constexpr int kInstallBarWidth = 30;

void printProgress(double fraction) {
    const int filled = qBound(0, int(fraction * kInstallBarWidth), kInstallBarWidth);
    const QByteArray bar = QByteArray(filled, '#') + QByteArray(kInstallBarWidth - filled, '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.constData(), qBound(0, int(fraction * 100), 100));
    std::fflush(stderr);
}

// An existing file is installed whatever its name; otherwise "https:foo" is an address with
// no server, not a file that is missing.
bool looksLikeAddress(const QString& text) {
    if (text.contains(QLatin1String("://")))
        return true;
    return !QFileInfo(text).isFile() &&
           (text.startsWith(QLatin1String("https:"), Qt::CaseInsensitive) ||
            text.startsWith(QLatin1String("http:"), Qt::CaseInsensitive));
}

// Follows the manager to its final state once the installation has been started.
class InstallProgress : public QObject {
  public:
    InstallProgress(ModelManager& manager, std::function<void()> start, bool verbose)
        : manager_(manager), start_(std::move(start)), verbose_(verbose) {
        connect(&manager_, &ModelManager::stateChanged, this, [this] { onState(); });
        connect(&manager_, &ModelManager::downloadProgressChanged, this, [this] { onProgress(); });
    }

    // A model installed earlier is being loaded at start-up: the installation waits for it.
    void begin() {
        if (manager_.state().kind != ModelState::loading)
            startInstallation();
    }

  private:
    void startInstallation() {
        started_ = true;
        start_();
    }

    void onProgress() {
        if (!started_ || manager_.state().kind != ModelState::downloading)
            return;
        const int percent = int(manager_.downloadProgress() * 100);
        if (percent != shownPercent_) {
            shownPercent_ = percent;
            printProgress(manager_.downloadProgress());
        }
    }

    // Ends the progress bar's line, if one is shown.
    void endLine() {
        if (shownPercent_ >= 0)
            std::fputs("\n", stderr);
        shownPercent_ = -1;
    }

    void onState() {
        const ModelState state = manager_.state();
        if (!started_) {
            if (state.kind != ModelState::loading)
                startInstallation();
            return;
        }
        switch (state.kind) {
        case ModelState::downloading:
            if (announced_ != ModelState::downloading) {
                announced_ = ModelState::downloading;
                std::fputs("Downloading the model…\n", stderr);
            }
            break;
        case ModelState::loading:
            if (announced_ != ModelState::loading) {
                endLine();
                announced_ = ModelState::loading;
                std::fputs("Preparing model…\n", stderr);
            }
            break;
        case ModelState::ready:
            endLine();
            printDetail(state.detail, verbose_);
            std::fputs("ready\n", stdout);
            QCoreApplication::exit(kExitOk);
            break;
        case ModelState::failed:
            endLine();
            printError(state.message);
            printDetail(state.detail, verbose_);
            QCoreApplication::exit(kExitFailure);
            break;
        case ModelState::notDownloaded:
            endLine();
            printError(QStringLiteral("skivo-cli install: the installation stopped."));
            QCoreApplication::exit(kExitFailure);
            break;
        }
    }

    ModelManager& manager_;
    std::function<void()> start_;
    bool verbose_;
    bool started_ = false;
    ModelState::Kind announced_ = ModelState::notDownloaded;
    int shownPercent_ = -1;
};

bool trustExtraCa(ModelManager& manager) {
    const QString file = qEnvironmentVariable("SKIVO_EXTRA_CA_FILE");
    if (file.isEmpty())
        return true;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(file, QSsl::Pem);
    if (certificates.isEmpty()) {
        printError(QStringLiteral("skivo-cli install: no certificate in SKIVO_EXTRA_CA_FILE %1.")
                       .arg(file));
        return false;
    }
    manager.setExtraCaCertificates(certificates);
    return true;
}

} // namespace

int runInstall(QStringList args) {
    const bool verbose = args.removeAll(QStringLiteral("--verbose")) > 0;
    if (args.size() > 1) {
        printError(QStringLiteral("Usage: skivo-cli install [URL | FILE] [--verbose]"));
        return kExitUsage;
    }
    const QString target = args.value(0);
    std::function<void(ModelManager&)> start;
    if (target.isEmpty()) {
        start = [](ModelManager& m) { m.download(); };
    } else if (looksLikeAddress(target)) {
        const skivo::Expected<QUrl> checked = skivo::LamaSource::checkAddress(target);
        if (!checked) {
            printError(QLatin1String("skivo-cli install: ") + skivo::modeltext::notHttps(target) +
                       QLatin1Char(' ') + checked.error().message);
            return kExitUsage;
        }
        const QUrl url = checked.value();
        start = [url](ModelManager& m) { m.downloadFrom(url); };
    } else {
        const QFileInfo file(target);
        switch (skivo::fileKindOf(target)) {
        case skivo::FileKind::missing:
            printError(QStringLiteral("skivo-cli install: no such file: %1").arg(target));
            return kExitFailure;
        case skivo::FileKind::other: // a pipe would hang the read, a device never end it
            printError(QLatin1String("skivo-cli install: ") + skivo::notRegularFileMessage(target));
            return kExitFailure;
        case skivo::FileKind::regular:
            break;
        }
        const QString path = file.absoluteFilePath();
        start = [path](ModelManager& m) { m.installFile(path); };
    }

    ModelManager manager;
    if (!trustExtraCa(manager))
        return kExitFailure;
    InstallProgress progress(
        manager, [&] { start(manager); }, verbose);
    // Started from inside the event loop, so that even an immediate outcome ends it.
    QMetaObject::invokeMethod(
        &progress, [&progress] { progress.begin(); }, Qt::QueuedConnection);
    return QCoreApplication::exec();
}
