#include "install_job.h"

#include "model_files.h"
#include "model_runtime.h"
#include "zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace skivo {

namespace {

// Removes, in this order, whatever temporary files and folders the job made, however it ends.
struct TemporaryFiles {
    QString unpackFolder;
    QString compiledFile;
    QString downloadedFile;
    ~TemporaryFiles() {
        modelfiles::removeQuietly(unpackFolder);
        modelfiles::removeQuietly(compiledFile);
        modelfiles::removeQuietly(downloadedFile);
    }
};

bool isModelSuffix(const QString& suffix) {
    return suffix == QLatin1String("onnx") || suffix == QLatin1String("ort");
}

bool startsLikeZip(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == QByteArrayLiteral("PK");
}

Expected<Done> copyInto(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.copy(to))
        return Error{QStringLiteral("Couldn't copy %1: %2").arg(from, source.errorString())};
    return Done{};
}

// Fills *source with the model inside the archive.
Expected<Done> unpack(const QString& zip, TemporaryFiles& temporary, QString* source) {
    const QString folder = modelfiles::newUnpackFolder();
    if (!QDir().mkpath(folder))
        return Error{QStringLiteral("Couldn't create the folder %1.").arg(folder)};
    temporary.unpackFolder = folder;
    if (!archive::extractZip(zip, folder))
        return Error{QString::fromLatin1(kNoModelInArchive)};
    *source = firstModelIn(folder);
    if (source->isEmpty())
        return Error{QString::fromLatin1(kNoModelInArchive)};
    return Done{};
}

// Fills *compiled with an ORT-format file: the source itself when it already is one.
Expected<Done> compile(const QString& source, TemporaryFiles& temporary, QString* compiled) {
    if (QFileInfo(source).suffix() == QLatin1String("ort")) {
        *compiled = source;
        return Done{};
    }
    temporary.compiledFile = modelfiles::newTempFile(QStringLiteral(".ort"));
    if (auto made = runtime::compileToOrt(source, temporary.compiledFile); !made)
        return made.error();
    *compiled = temporary.compiledFile;
    return Done{};
}

// Moves the compiled model beside the installed one, flushes it to disk and renames it over
// the installed one, so that "LaMa.ort" is always either the old model or the whole new one.
Expected<Done> store(const QString& compiled, const QString& installed) {
    const QString folder = QFileInfo(installed).absolutePath();
    if (!QDir().mkpath(folder))
        return Error{QStringLiteral("Couldn't create the folder %1.").arg(folder)};

    const QString staged = installed + QLatin1String(".new-") + modelfiles::newUuidText();
    QFile moving(compiled);
    if (!moving.rename(staged)) {
        modelfiles::removeQuietly(staged);
        return Error{
            QStringLiteral("Couldn't move the model to %1: %2").arg(folder, moving.errorString())};
    }
    QFile written(staged);
    if (!written.open(QIODevice::ReadOnly) || ::fsync(written.handle()) != 0) {
        modelfiles::removeQuietly(staged);
        return Error{QStringLiteral("Couldn't write %1.").arg(staged)};
    }
    written.close();

    std::error_code error;
    std::filesystem::rename(QFile::encodeName(staged).toStdString(),
                            QFile::encodeName(installed).toStdString(), error);
    if (error) {
        modelfiles::removeQuietly(staged);
        return Error{QStringLiteral("Couldn't replace %1: %2")
                         .arg(installed, QString::fromStdString(error.message()))};
    }
    return Done{};
}

} // namespace

QString firstModelIn(const QString& folder) {
    QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().compare(b.fileName(), Qt::CaseSensitive) < 0;
    });
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            const QString inside = firstModelIn(entry.filePath());
            if (!inside.isEmpty())
                return inside;
        } else if (entry.isFile() && isModelSuffix(entry.suffix())) {
            return entry.filePath();
        }
    }
    return {};
}

Expected<Done> runInstallJob(const InstallRequest& request) {
    TemporaryFiles temporary;
    temporary.downloadedFile = request.downloadedFile;

    if (!request.copyFrom.isEmpty()) {
        if (auto copied = copyInto(request.copyFrom, request.downloadedFile); !copied)
            return copied.error();
    }

    QString source = request.downloadedFile;
    if (startsLikeZip(request.downloadedFile)) {
        if (auto found = unpack(request.downloadedFile, temporary, &source); !found)
            return found.error();
    }
    QString compiled;
    if (auto made = compile(source, temporary, &compiled); !made)
        return made.error();
    return store(compiled, request.compiledPath);
}

} // namespace skivo
