/*
 * Stamps names with this process's id and a random tail, then reads such names back to find and
 * delete what ended processes left. The builders and the patterns in formOf describe the same
 * names from two sides, so a change to one needs the same change in the other. A clean-up takes
 * each folder entry through ownerOf, then hasEnded, then a check of the entry itself, and deletes
 * only after all three.
 */
#include "imaging/owned_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace skivo::owned {

namespace {

// Of a partial export's name, the target's name keeps at most this many bytes.
constexpr qsizetype kPartialNameBytes = 64;

const QString kUuid =
    QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
// A process id as the system writes it: no sign, no leading zero.
const QString kPid = QStringLiteral("([1-9][0-9]{0,9})");

QString owner() {
    return QString::number(::getpid());
}

QString ownedTail() {
    return owner() + QLatin1Char('-') + uuidText();
}

// The longest start of `name` whose file-system encoding fits in `bytes`, cut between
// characters.
QString cutToBytes(const QString& name, qsizetype bytes) {
    QString kept = name;
    // Measured in encoded bytes, not characters: 40 letters of two bytes each (80 bytes) are cut
    // to 32 when the limit is 64.
    while (QFile::encodeName(kept).size() > bytes) {
        kept.chop(1);
        if (!kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1);
    }
    return kept;
}

const QRegularExpression& formOf(Kind kind) {
    static const QRegularExpression temporary(
        QStringLiteral("\\Askivo-%1-%2\\.(onnx|ort|icc)\\z").arg(kPid, kUuid));
    static const QRegularExpression unpack(QStringLiteral("\\Askivo-x-%1-%2\\z").arg(kPid, kUuid));
    static const QRegularExpression staged(
        QStringLiteral("\\A(.+)\\.new-%1-%2\\z").arg(kPid, kUuid));
    // The name part may hold newlines and dots; the id is the number just before the hyphen, so
    // ".a.12.34-0123abcd.skivo" gives 34.
    static const QRegularExpression partial(
        QStringLiteral("\\A\\..+\\.%1-[0-9a-f]{8}\\.skivo\\z").arg(kPid),
        QRegularExpression::DotMatchesEverythingOption);
    switch (kind) {
    case Kind::temporaryFile:
        return temporary;
    case Kind::unpackFolder:
        return unpack;
    case Kind::stagedModel:
        return staged;
    case Kind::partialExport:
        return partial;
    }
    return temporary;
}

} // namespace

QString uuidText() {
    // Upper case because kUuid matches no lower-case digits.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString temporaryFile(const QString& suffix) {
    return QDir::tempPath() + QLatin1String("/skivo-") + ownedTail() + suffix;
}

QString unpackFolder() {
    return QDir::tempPath() + QLatin1String("/skivo-x-") + ownedTail();
}

QString stagedModel(const QString& installed) {
    return installed + QLatin1String(".new-") + ownedTail();
}

QString partialExport(const QString& target) {
    const QFileInfo info(target);
    // At most 1 + 64 + 1 + 10 + 1 + 8 + 6 = 91 bytes. The arg call applies to the last literal
    // alone, so a "%1" in the target's name stays as it is.
    return info.absolutePath() + QLatin1String("/.") +
           cutToBytes(info.fileName(), kPartialNameBytes) + QLatin1Char('.') + owner() +
           QStringLiteral("-%1.skivo")
               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

std::optional<long long> ownerOf(const QString& name, Kind kind, const QString& installedName) {
    const QRegularExpressionMatch match = formOf(kind).match(name);
    if (!match.hasMatch())
        return std::nullopt;
    if (kind == Kind::stagedModel && match.captured(1) != installedName)
        return std::nullopt;
    bool ok = false;
    const long long pid = match.captured(kind == Kind::stagedModel ? 2 : 1).toLongLong(&ok);
    // Ten digits can exceed pid_t: with 32 bits, 4294967297 would narrow to 1 and hasEnded would
    // ask about another process.
    if (!ok || pid <= 0 || pid != (long long)(pid_t)pid)
        return std::nullopt;
    return pid;
}

// Signal 0 delivers nothing and only tests for existence. An id since reused by another process
// counts as running, so its leftovers stay.
bool hasEnded(long long pid) {
    // EPERM: the process exists but belongs to someone else.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void removeAbandonedIn(const QString& folder, Kind kind, const QString& installedName) {
    // Hidden is needed because partial exports start with a dot.
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& name : names) {
        const std::optional<long long> pid = ownerOf(name, kind, installedName);
        if (!pid || !hasEnded(*pid))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        // The entry itself, never what a link names.
        struct stat entry {};
        if (::lstat(QFile::encodeName(path).constData(), &entry) != 0 || entry.st_uid != ::getuid())
            continue;
        // After lstat a link is neither a directory nor a regular file, so links stay.
        if (kind == Kind::unpackFolder && S_ISDIR(entry.st_mode))
            QDir(path).removeRecursively();
        else if (kind != Kind::unpackFolder && S_ISREG(entry.st_mode))
            ::unlink(QFile::encodeName(path).constData());
    }
}

} // namespace skivo::owned
