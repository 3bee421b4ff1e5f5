#include "output_check.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace {

// What a special file is, in the words of a refusal.
QString kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

// stat() follows links, so a link is judged by what it points to; false when nothing is there.
bool statOf(const QString& path, struct stat* st) {
    return ::stat(QFile::encodeName(path).constData(), st) == 0;
}

} // namespace

std::optional<QString> outputRefusal(const QString& output, const QStringList& inputs) {
    const QString shown = QDir::toNativeSeparators(output);
    struct stat target {};
    if (!statOf(output, &target))
        return std::nullopt; // a new name
    if (!S_ISREG(target.st_mode))
        return QStringLiteral("Can't write to %1: it is %2, and the output must be a regular "
                              "file or a new name.")
            .arg(shown, kindOf(target.st_mode));
    for (const QString& input : inputs) {
        struct stat source {};
        if (!input.isEmpty() && statOf(input, &source) && source.st_dev == target.st_dev &&
            source.st_ino == target.st_ino)
            return QStringLiteral("Can't write to %1: it is the same file as the input %2, which "
                                  "would be lost.")
                .arg(shown, QDir::toNativeSeparators(input));
    }
    return std::nullopt;
}
