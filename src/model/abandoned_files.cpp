#include "abandoned_files.h"

#include "model_files.h"

#include <QDir>
#include <cerrno>
#include <csignal>
#include <optional>

namespace skivo::modelfiles {

namespace {

// The process id written after prefix, up to the next "-"; nothing for a name of another
// form (an older Skivo's), which no running process claims.
std::optional<qint64> ownerOf(const QString& name, const QString& prefix) {
    if (!name.startsWith(prefix))
        return std::nullopt;
    const qsizetype end = name.indexOf(QLatin1Char('-'), prefix.size());
    if (end < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = name.mid(prefix.size(), end - prefix.size()).toLongLong(&ok);
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

bool isRunning(qint64 pid) {
    // EPERM: the process exists but belongs to someone else.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

void removeUnowned(const QString& folder, const QString& pattern,
                   const QStringList& ownerPrefixes) {
    const QStringList names = QDir(folder).entryList(
        {pattern}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System |
                       QDir::CaseSensitive); // "Skivo-XXXXXX" is the app's own QTemporaryDir
    for (const QString& name : names) {
        std::optional<qint64> owner;
        for (const QString& prefix : ownerPrefixes)
            if (!owner)
                owner = ownerOf(name, prefix);
        if (!owner || !isRunning(*owner))
            removeQuietly(folder + QLatin1Char('/') + name);
    }
}

} // namespace

void removeAbandoned(const QString& modelFolder) {
    removeUnowned(QDir::tempPath(), QStringLiteral("skivo-*"),
                  {QStringLiteral("skivo-x-"), QStringLiteral("skivo-")});
    removeUnowned(modelFolder, QStringLiteral("LaMa.ort.new-*"), {QStringLiteral("LaMa.ort.new-")});
}

} // namespace skivo::modelfiles
