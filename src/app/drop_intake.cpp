#include "drop_intake.h"

#include "editor.h"
#include "image_source.h"
#include "session_memory.h"
#include "unsaved_work_guard.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace skivo {

namespace {

QString firstImageFormat(const QMimeData* mime) {
    for (const QString& format : mime->formats())
        if (format.startsWith(QLatin1String("image/")))
            return format;
    return {};
}

// After the drop has returned, once the guard lets the picture go.
void openLater(QPointer<Editor> editor, QPointer<UnsavedWorkGuard> guard,
               std::function<void(Editor*)> open) {
    QMetaObject::invokeMethod(
        editor.data(),
        [editor, guard, open = std::move(open)] {
            if (editor && guard)
                guard->proceedWhenSafe(UnsavedWorkGuard::Next::opening, [editor, open] {
                    if (editor)
                        open(editor.data());
                });
        },
        Qt::QueuedConnection);
}

// How much of a dropped file tells whether it is an image: every loader knows its format from
// the first bytes.
constexpr qint64 kSniffBytes = 64 * 1024;

// Why a dropped file cannot be an image, from its type, size and first bytes, before the
// unsaved-work question asks about replacing the picture with it; nothing when it may be
// one. The whole file is read later, off the GUI thread.
std::optional<Error> refusalOfDroppedFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return Error{missingFileMessage(path)};
    if (!info.isFile())
        return Error{notRegularFileMessage(path)};
    if (info.size() > kMaxImageFileBytes)
        return Error{fileTooLargeMessage(path, info.size())};
    // Opened without waiting: a pipe put in the file's place meanwhile is refused, not waited on.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Error{unreadableFileMessage(path, qt_error_string(errno))};
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return Error{notRegularFileMessage(path)};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Error{unreadableFileMessage(path, file.errorString())};
    }
    const QByteArray head = file.read(kSniffBytes);
    if (file.error() != QFileDevice::NoError)
        return Error{unreadableFileMessage(path, file.errorString())};
    if (head.isEmpty() || !ImageSource::fromBytes(head))
        return Error{QString::fromUtf8(kCouldntReadImage), QDir::toNativeSeparators(path)};
    return std::nullopt;
}

void openDroppedFile(QPointer<Editor> editor, QPointer<UnsavedWorkGuard> guard,
                     const QString& path) {
    if (const std::optional<Error> refusal = refusalOfDroppedFile(path)) {
        editor->activity().showError(*refusal);
        return;
    }
    openLater(editor, guard, [path](Editor* m) { SessionMemory::openAndRemember(m, path); });
}

void openDroppedBytes(QPointer<Editor> editor, QPointer<UnsavedWorkGuard> guard,
                      const QByteArray& bytes) {
    // Refused before the question: nothing to replace the picture with.
    if (bytes.size() > kMaxImageFileBytes) {
        editor->activity().setMessage(dataTooLargeMessage(bytes.size()));
        return;
    }
    const std::optional<ImageSource> source = ImageSource::fromBytes(bytes);
    if (!source) {
        editor->activity().setMessage(QString::fromUtf8(kCouldntReadDroppedImage));
        return;
    }
    openLater(editor, guard, [source = *source](Editor* m) { m->load(source); });
}

} // namespace

bool dropIsAcceptable(const QMimeData* mime) {
    if (!mime)
        return false;
    // The same first-item rule as the drop itself, so the highlight never promises a refusal.
    const QList<QUrl> urls = mime->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile())
        return true;
    return !firstImageFormat(mime).isEmpty();
}

bool handleDrop(const QMimeData* mime, Editor* editor, UnsavedWorkGuard* guard) {
    if (!mime || !editor || !guard)
        return false;
    // The first item is the first address when the drag carries addresses.
    const QList<QUrl> urls = mime->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) {
        openDroppedFile(editor, guard, urls.first().toLocalFile());
        return true;
    }
    const QString format = firstImageFormat(mime);
    if (!format.isEmpty()) {
        // The bytes are taken now: the drag's data is gone once the drop returns.
        const QByteArray bytes = mime->data(format);
        if (bytes.isEmpty())
            return true; // nothing arrived; accepted and nothing is shown
        openDroppedBytes(editor, guard, bytes);
        return true;
    }
    return false;
}

void pasteClipboard(Editor* editor, UnsavedWorkGuard* guard) {
    if (!handleDrop(QGuiApplication::clipboard()->mimeData(), editor, guard))
        editor->activity().setMessage(QString::fromUtf8(kNoImageOnClipboard));
}

} // namespace skivo
