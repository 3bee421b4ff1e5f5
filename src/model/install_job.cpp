#include "install_job.h"

#include "model_files.h"
#include "model_messages.h"
#include "model_runtime.h"
#include "zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <optional>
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

// The model inside the archive.
Expected<QString> unpack(const QString& zip, TemporaryFiles& temporary) {
    const QString folder = modelfiles::newUnpackFolder();
    if (!QDir().mkpath(folder))
        return Error{QStringLiteral("Couldn't create the folder %1.").arg(folder)};
    temporary.unpackFolder = folder;
    if (!archive::extractZip(zip, folder))
        return Error{QString::fromLatin1(modeltext::kNoModelInArchive)};
    return firstModelIn(folder);
}

// An ORT-format file: the source itself when it already is one.
Expected<QString> compile(const QString& source, TemporaryFiles& temporary) {
    if (QFileInfo(source).suffix() == QLatin1String("ort"))
        return source;
    temporary.compiledFile = modelfiles::newTempFile(QStringLiteral(".ort"));
    if (auto made = runtime::compileToOrt(source, temporary.compiledFile); !made)
        return made.error();
    return temporary.compiledFile;
}

// Moves the compiled model beside the installed one and flushes it to disk; returns where
// it now is.
Expected<QString> stage(const QString& compiled, const QString& installed) {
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
    return staged;
}

// Renames the staged model over the installed one, so that "LaMa.ort" is always either the
// old model or the whole new one.
Expected<Done> replace(const QString& staged, const QString& installed) {
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(staged).toStdString(),
                            QFile::encodeName(installed).toStdString(), error);
    if (error)
        return Error{QStringLiteral("Couldn't replace %1: %2")
                         .arg(installed, QString::fromStdString(error.message()))};
    return Done{};
}

std::optional<QString> findModel(const QString& folder) {
    QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().compare(b.fileName(), Qt::CaseSensitive) < 0;
    });
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            if (std::optional<QString> inside = findModel(entry.filePath()))
                return inside;
        } else if (entry.isFile() && isModelSuffix(entry.suffix())) {
            return entry.filePath();
        }
    }
    return std::nullopt;
}

} // namespace

Expected<QString> firstModelIn(const QString& folder) {
    if (std::optional<QString> found = findModel(folder))
        return *found;
    return Error{QString::fromLatin1(modeltext::kNoModelInArchive)};
}

Expected<Done> runInstallJob(const InstallRequest& request) {
    TemporaryFiles temporary;
    temporary.downloadedFile = request.downloadedFile;

    if (!request.copyFrom.isEmpty()) {
        if (auto copied = copyInto(request.copyFrom, request.downloadedFile); !copied)
            return copied.error();
    }

    Expected<QString> source = request.downloadedFile;
    if (startsLikeZip(request.downloadedFile))
        source = unpack(request.downloadedFile, temporary);
    if (!source)
        return source.error();
    Expected<QString> compiled = compile(source.value(), temporary);
    if (!compiled)
        return compiled.error();
    Expected<QString> staged = stage(compiled.value(), request.compiledPath);
    if (!staged)
        return staged.error();
    Expected<Done> replaced = request.withdrawal->replaceUnlessWithdrawn(
        [&] { return replace(staged.value(), request.compiledPath); },
        Error{QStringLiteral("The installation was called off.")});
    if (!replaced)
        modelfiles::removeQuietly(staged.value());
    return replaced;
}

} // namespace skivo
