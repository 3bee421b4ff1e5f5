// A downloaded zip archive unpacked and searched for the model, as the installation does.
// Beyond crashes it checks the promise of the extraction: nothing lands outside the folder.
#include "model/install_job.h"
#include "model/model_files.h"
#include "model/zip_archive.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// base/in.zip is unpacked into base/a/b/c/out, so that entries climbing up to three folders
// would still land inside base, where they are seen.
QString base;
QString zipPath() {
    return base + QLatin1String("/in.zip");
}
QString outFolder() {
    return base + QLatin1String("/a/b/c/out");
}

bool onlyTheExpectedOutside() {
    const QString out = outFolder();
    QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == out || path.startsWith(out + QLatin1Char('/')) || path == zipPath())
            continue;
        const QString relative = QDir(base).relativeFilePath(path);
        if (relative != QLatin1String("a") && relative != QLatin1String("a/b") &&
            relative != QLatin1String("a/b/c"))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/fuzz-zip-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    base = QString::fromLocal8Bit(pattern);
    std::atexit([] { QDir(base).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QFile zip(zipPath());
    if (!zip.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        zip.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        std::abort();
    zip.close();
    if (!QDir().mkpath(outFolder()))
        std::abort();

    if (skivo::archive::extractZip(zipPath(), outFolder())) {
        const skivo::Expected<QString> model = skivo::firstModelIn(outFolder());
        if (model && !model->startsWith(outFolder() + QLatin1Char('/')))
            __builtin_trap();
    }
    if (!onlyTheExpectedOutside())
        __builtin_trap();
    skivo::modelfiles::removeQuietly(outFolder());
    return 0;
}
