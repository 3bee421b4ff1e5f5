#include "drop_intake.h"

#include "image_source.h"
#include "skivo_model.h"

#include <QMimeData>
#include <QPointer>
#include <QUrl>

namespace skivo {

namespace {

QString firstImageFormat(const QMimeData* mime) {
    for (const QString& format : mime->formats())
        if (format.startsWith(QLatin1String("image/")))
            return format;
    return {};
}

void openDroppedFile(QPointer<SkivoModel> model, const QString& path) {
    QMetaObject::invokeMethod(
        model.data(),
        [model, path] {
            if (model)
                model->openFile(path);
        },
        Qt::QueuedConnection);
}

void openDroppedBytes(QPointer<SkivoModel> model, const QByteArray& bytes) {
    QMetaObject::invokeMethod(
        model.data(),
        [model, bytes] {
            if (!model)
                return;
            if (const auto source = ImageSource::fromBytes(bytes))
                model->load(*source);
            else
                model->setMessage(QString::fromUtf8(kCouldntReadDroppedImage));
        },
        Qt::QueuedConnection);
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

bool handleDrop(const QMimeData* mime, SkivoModel* model) {
    if (!mime || !model)
        return false;
    // The first item is the first address when the drag carries addresses.
    const QList<QUrl> urls = mime->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) {
        openDroppedFile(model, urls.first().toLocalFile());
        return true;
    }
    const QString format = firstImageFormat(mime);
    if (!format.isEmpty()) {
        // The bytes are taken now: the drag's data is gone once the drop returns.
        const QByteArray bytes = mime->data(format);
        if (bytes.isEmpty())
            return true; // nothing arrived; accepted and nothing is shown
        openDroppedBytes(model, bytes);
        return true;
    }
    return false;
}

} // namespace skivo
