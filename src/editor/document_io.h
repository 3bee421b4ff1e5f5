#pragma once
// DocumentIO: the document's way in and out, each off the GUI thread on a runner of its own
// (a runner keeps only its newest job's outcome): opening a file or image data, saving the
// picture as PNG, exporting the photo at its full size with the passes in effect, and copying
// the picture to the clipboard. Each announces its outcome with a signal once applied; a
// failure is the activity's message. Whether one may start now is the editor's rule. GUI
// thread.
#include "editor/activity.h"
#include "base/background_runner.h"
#include "editor/document.h"
#include "imaging/image_source.h"
#include "imaging/image_writer.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

namespace skivo {

// The confirmation after Save as PNG wrote a picture smaller than the photo.
QString reducedCopyNotice(const QString& fileName, QSize reducedTo);

class DocumentIO : public QObject {
    Q_OBJECT
  public:
    DocumentIO(Document& document, Activity& activity, QObject* parent = nullptr);

    // Decodes, then replaces the document or sets the message; openFinished follows.
    void load(const ImageSource& source);
    void openFile(const QString& path); // reading the file too happens off the GUI thread
    // Writes the present picture as PNG (QSaveFile); saveFinished follows. It counts as saved
    // only when the picture has the photo's full size: a reduced copy keeps the edit unsaved.
    // The file dialog is the window's.
    void savePNG(const QString& path);
    // Writes the photo at its full size with the passes in effect, in the options' format
    // (through a temporary file beside `path`); exportFinished follows. A successful export
    // counts as saved.
    void exportPhoto(const QString& path, const ExportOptions& options);
    // Encodes the picture, then fills the clipboard; copyFinished follows.
    void copyImage();

  signals:
    void openFinished(bool opened);
    void saveFinished(bool saved);
    void exportFinished(bool exported);
    void copyFinished();

  private:
    // What an open hands back from its worker: the source and its decoded picture.
    struct Opened {
        ImageSource source;
        PixelImage picture;
        QSize photoSize;
    };
    static Expected<Opened> decodeOpened(ImageSource source); // any thread
    template <class Decode> void startOpening(Decode decode, QString name);
    void finishOpening(Expected<Opened> opened, const QString& name);
    void finishSave(const QString& path, const SharedBytes& picture, QSize reducedTo,
                    const Expected<Done>& saved);
    void finishExport(const QString& path, const SharedBytes& picture,
                      const Expected<Done>& exported);
    void finishCopy(const QImage& picture, const Expected<QByteArray>& png);

    Document& document_;
    Activity& activity_;
    BackgroundRunner openRunner_{this};
    BackgroundRunner saveRunner_{this};
    BackgroundRunner copyRunner_{this};
    BackgroundRunner exportRunner_{this};
};

} // namespace skivo
