#include "model/install_job.h"

#include "model/bound_model.h"
#include "imaging/file_kind.h"
#include "imaging/image_source.h"
#include "model/model_compiler.h"
#include "model/model_files.h"
#include "model/model_messages.h"
#include "inpaint/model_runtime.h"
#include "model/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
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

// A refusal of the file as a model opens with the sentence that says so; every other
// failure (reading, a folder, the disk) is said in its own words.
Error refusedAsModel(const Error& cause, bool local) {
    return Error{local ? modeltext::fileNotAModel(cause.message)
                       : modeltext::notAModel(cause.message),
                 cause.detail};
}

bool isDiskFull(const Error& error) {
    return error.message.startsWith(noSpaceMessage(QString()).section(QLatin1Char('('), 0, 0));
}

bool isModelSuffix(const QString& suffix) {
    return suffix == QLatin1String("onnx") || suffix == QLatin1String("ort");
}

// What a zip made on macOS carries besides the files: the "__MACOSX" folder and the
// AppleDouble "._NAME" resource stubs, which are never models.
bool isMacResourceEntry(const QFileInfo& entry) {
    return entry.fileName() == QLatin1String("__MACOSX") ||
           entry.fileName().startsWith(QLatin1String("._"));
}

bool startsLikeZip(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == QByteArrayLiteral("PK");
}

// Only a regular file is opened: a pipe would block the open until a writer came.
Expected<Done> readable(const QString& path) {
    switch (fileKindOf(path)) {
    case FileKind::missing:
        return Error{missingFileMessage(path)};
    case FileKind::other:
        return Error{notRegularFileMessage(path)};
    case FileKind::regular:
        break;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("Couldn't read %1: %2.").arg(path, file.errorString())};
    return Done{};
}

Expected<QString> makePrivateFolder(TemporaryFiles& temporary) {
    const QString folder = modelfiles::newUnpackFolder();
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return Error{QStringLiteral("Couldn't create the folder %1.").arg(folder)};
    temporary.unpackFolder = folder;
    return folder;
}

// The model inside the archive. Every failure of the unpacking names the archive's own
// reason after the common sentence.
Expected<QString> unpack(const QString& zip, TemporaryFiles& temporary, bool local) {
    Expected<QString> folder = makePrivateFolder(temporary);
    if (!folder)
        return folder.error();
    if (auto extracted = archive::extractZip(zip, *folder); !extracted) {
        if (isDiskFull(extracted.error()))
            return extracted.error();
        return refusedAsModel(Error{QString::fromLatin1(modeltext::kNoModelInArchive) +
                                        QLatin1Char(' ') + extracted.error().message,
                                    extracted.error().detail},
                              local);
    }
    Expected<QString> found = firstModelIn(*folder);
    if (!found)
        return refusedAsModel(found.error(), local);
    return found;
}

// A downloaded model moves into a folder of its own before ONNX Runtime reads it, so that
// the external weights it may name are never looked up in the shared temporary folder.
Expected<QString> setApart(const QString& downloaded, TemporaryFiles& temporary) {
    Expected<QString> folder = makePrivateFolder(temporary);
    if (!folder)
        return folder.error();
    const QString moved = *folder + QLatin1String("/model.onnx");
    if (!QFile::rename(downloaded, moved))
        return Error{QStringLiteral("Couldn't move %1 to %2.").arg(downloaded, *folder)};
    return moved;
}

// An ORT-format file, recognised by its content whatever its name: the source itself when
// it already is one and may be moved, else a compiled or copied file of the job's own.
Expected<QString> compile(const QString& source, bool mayMove, TemporaryFiles& temporary,
                          bool local) {
    const bool compiled = runtime::isOrtFormat(source);
    if (compiled && mayMove)
        return source;
    temporary.compiledFile = modelfiles::newTempFile(QStringLiteral(".ort"));
    // ONNX Runtime's and Qt's words for a full disk name no disk; the compiled model is
    // about as large as its source.
    const auto failed = [&](const Error& cause) {
        if (modelfiles::lacksSpace(QDir::tempPath(), QFileInfo(source).size()))
            return Error{modeltext::noSpace(QDir::tempPath()),
                         cause.detail.isEmpty() ? cause.message : cause.detail};
        return cause;
    };
    if (compiled) {
        QFile original(source);
        if (!original.copy(temporary.compiledFile))
            return failed(
                Error{QStringLiteral("Couldn't copy %1: %2").arg(source, original.errorString())});
    } else if (auto made = compileModel(source, temporary.compiledFile); !made) {
        const Error cause = failed(made.error());
        return isDiskFull(cause) ? cause : refusedAsModel(cause, local);
    }
    return temporary.compiledFile;
}

// Moves the compiled model beside the installed one and flushes it to disk; returns where
// it now is.
Expected<QString> stage(const QString& compiled, const QString& installed) {
    const QString folder = QFileInfo(installed).absolutePath();
    if (!QDir().mkpath(folder))
        return Error{QStringLiteral("Couldn't create the folder %1.").arg(folder)};

    const QString staged = modelfiles::newStagedFile(installed);
    const qint64 size = QFileInfo(compiled).size();
    QFile moving(compiled);
    // Across disks the rename is a copy, which a full disk refuses.
    if (!moving.rename(staged)) {
        modelfiles::removeQuietly(staged);
        if (modelfiles::lacksSpace(folder, size))
            return Error{modeltext::noSpace(folder)};
        return Error{
            QStringLiteral("Couldn't move the model to %1: %2").arg(folder, moving.errorString())};
    }
    QFile written(staged);
    if (!written.open(QIODevice::ReadOnly) || ::fsync(written.handle()) != 0) {
        const bool full = errno == ENOSPC;
        modelfiles::removeQuietly(staged);
        if (full)
            return Error{modeltext::noSpace(folder)};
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
        if (entry.isSymLink() || isMacResourceEntry(entry))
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

    const bool local = !request.localFile.isEmpty();
    const QString input = local ? request.localFile : request.downloadedFile;
    if (auto opened = readable(input); !opened)
        return opened.error();

    Expected<QString> source = input;
    if (startsLikeZip(input))
        source = unpack(input, temporary, local);
    else if (!local)
        source = setApart(input, temporary);
    if (!source)
        return source.error();
    // The user's own file is read where it lies, never moved.
    Expected<QString> compiled =
        compile(source.value(), source.value() != request.localFile, temporary, local);
    if (!compiled)
        return compiled.error();
    // A broken candidate (random, cut or damaged bytes in an .ort) must never replace a
    // working model: it is loaded and bound first, as the manager will load it, and one
    // whose output size is not declared must answer one trial with the size erases need.
    Expected<runtime::ModelHandle> loaded = loadBoundModel(compiled.value());
    if (!loaded)
        return refusedAsModel(loaded.error(), local);
    if (auto fits = checkOutputSize(**loaded, request.withdrawal->trialStop()); !fits)
        return refusedAsModel(fits.error(), local);
    loaded->reset();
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
