#include "app/drop_intake.h"

#include "editor/editor.h"
#include "imaging/image_source.h"
#include "app/session_memory.h"
#include "app/unsaved_work_guard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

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

void openDroppedFile(QPointer<Editor> editor, QPointer<UnsavedWorkGuard> guard,
                     const QString& path) {
    // Refused before the unsaved-work question asks about replacing the picture with it;
    // the whole file is read later, off the GUI thread.
    if (const Expected<Done> checked = ImageSource::looksLikeImageFile(path); !checked) {
        editor->activity().showError(checked.error());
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
