#include "editor/document_io.h"

#include "inpaint/full_size_render.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <utility>

namespace skivo {

namespace {
// What the title calls a photo that came as image data rather than as a file.
constexpr const char* kUntitled = "Untitled";
} // namespace

QString reducedCopyNotice(const QString& fileName, QSize reducedTo) {
    // What matters first, where the bar has room even when it elides the rest.
    return QStringLiteral("Saved a reduced copy, not the full photo: %1 (%2 × %3). The edit "
                          "isn't saved at full size – Export keeps it")
        .arg(fileName)
        .arg(reducedTo.width())
        .arg(reducedTo.height());
}

DocumentIO::DocumentIO(Document& document, Activity& activity, QObject* parent)
    : QObject(parent), document_(document), activity_(activity) {}

template <class Decode> void DocumentIO::startOpening(Decode decode, QString name) {
    activity_.begin(Work::opening);
    openRunner_.run(std::move(decode), [this, name](Expected<Opened> opened) {
        finishOpening(std::move(opened), name);
    });
}

Expected<DocumentIO::Opened> DocumentIO::decodeOpened(ImageSource source) {
    Expected<PixelImage> decoded = decodeImage(source);
    if (!decoded)
        return decoded.error();
    PixelImage picture = std::move(decoded).value();
    const Expected<QSize> full = uprightSize(source);
    const QSize size = full ? *full : QSize(int(picture.width), int(picture.height));
    return Opened{std::move(source), std::move(picture), size};
}

void DocumentIO::load(const ImageSource& source) {
    startOpening([source] { return decodeOpened(source); },
                 source.isFile() ? QFileInfo(source.path()).fileName()
                                 : QString::fromLatin1(kUntitled));
}

void DocumentIO::openFile(const QString& path) {
    // Even finding the loader reads the file, which may sit on a slow disk.
    startOpening(
        [path]() -> Expected<Opened> {
            Expected<ImageSource> source = ImageSource::fromFile(path);
            if (!source)
                return source.error();
            return decodeOpened(std::move(source).value());
        },
        QFileInfo(path).fileName());
}

void DocumentIO::finishOpening(Expected<Opened> opened, const QString& name) {
    activity_.end(Work::opening);
    if (!opened) {
        // A failed load keeps the previous document, its history and its view.
        activity_.showError(opened.error());
        emit openFinished(false);
        return;
    }
    activity_.setMessage(std::nullopt);
    activity_.setNotice(QString());
    document_.open(std::move(opened->source), std::move(opened->picture), opened->photoSize, name);
    emit openFinished(true);
}

void DocumentIO::savePNG(const QString& path) {
    // The picture as it is now, also when an erase is about to replace it.
    const QImage picture = document_.current()->drawable();
    const SharedBytes pixels = document_.current()->data;
    const QSize reducedTo = document_.isReduced() ? picture.size() : QSize();
    activity_.begin(Work::saving);
    saveRunner_.run([picture, path] { return writeImageFile(picture, path); },
                    [this, path, pixels, reducedTo](Expected<Done> saved) {
                        finishSave(path, pixels, reducedTo, saved);
                    });
}

void DocumentIO::finishSave(const QString& path, const SharedBytes& picture, QSize reducedTo,
                            const Expected<Done>& saved) {
    activity_.end(Work::saving);
    if (saved && reducedTo.isEmpty()) {
        // What was written, which an erase finished meanwhile may have replaced. An earlier
        // message stays on screen, beside the confirmation.
        document_.markSaved(picture);
        activity_.setNotice(QStringLiteral("Saved %1").arg(QFileInfo(path).fileName()));
    } else if (saved) {
        // A reduced copy holds less than the photo: the edit stays unsaved until an export.
        activity_.setNotice(reducedCopyNotice(QFileInfo(path).fileName(), reducedTo));
    } else {
        activity_.showError(saved.error());
    }
    emit saveFinished(saved.ok());
}

void DocumentIO::exportPhoto(const QString& path, const ExportOptions& options) {
    // The picture as it is now, with the passes that made it.
    const Picture& current = *document_.current();
    FullSizeJob job{*document_.source(), current.width, current.height, document_.erasePasses(),
                    std::nullopt};
    const SharedBytes pixels = current.data;
    activity_.begin(Work::exporting);
    exportRunner_.run(
        [job = std::move(job), path, options] { return exportFullSize(job, path, options); },
        [this, path, pixels](Expected<Done> exported) { finishExport(path, pixels, exported); });
}

void DocumentIO::finishExport(const QString& path, const SharedBytes& picture,
                              const Expected<Done>& exported) {
    activity_.end(Work::exporting);
    if (exported) {
        // The export holds the erased picture at its full size: nothing is lost any more.
        document_.markSaved(picture);
        activity_.setNotice(QStringLiteral("Exported %1").arg(QFileInfo(path).fileName()));
    } else {
        activity_.showError(exported.error());
    }
    emit exportFinished(exported.ok());
}

void DocumentIO::copyImage() {
    const QImage picture = document_.current()->drawable();
    activity_.begin(Work::copying);
    copyRunner_.run([picture] { return encodeImage(picture, ImageFormat::png); },
                    [this, picture](Expected<QByteArray> png) { finishCopy(picture, png); });
}

void DocumentIO::finishCopy(const QImage& picture, const Expected<QByteArray>& png) {
    auto* mime = new QMimeData;
    mime->setImageData(picture);
    // Some clipboard owners offer BMP first; PNG bytes of our own keep the picture lossless
    // and readable everywhere.
    if (png)
        mime->setData(factsOf(ImageFormat::png).mimeType, png.value());
    QGuiApplication::clipboard()->setMimeData(mime);
    activity_.end(Work::copying);
    activity_.setNotice(QStringLiteral("Copied the picture to the clipboard"));
    emit copyFinished();
}

} // namespace skivo
