#pragma once
// SkivoModel: the document and the only editor state. It holds the photo as loaded and as
// edited, the mask, the view transform, the undo history, the brush and the busy /
// message state the window shows, and owns the ModelManager. GUI thread only. Opening,
// saving, copying and erasing run on the background runner; each announces its outcome
// with a signal once applied.
#include "background_runner.h"
#include "brush.h"
#include "busy_work.h"
#include "erase_estimate.h"
#include "erase_job.h"
#include "image_source.h"
#include "image_writer.h"
#include "mask_store.h"
#include "model_manager.h"
#include "pixel_image.h"
#include "undo_history.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skivo {

class SkivoModel : public QObject {
    Q_OBJECT
    // Published: every assignment notifies, equal value or not.
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
    Q_PROPERTY(bool compare READ compare WRITE setCompare NOTIFY compareChanged)
    Q_PROPERTY(bool maskHasPaint READ maskHasPaint NOTIFY maskHasPaintChanged)
    Q_PROPERTY(bool edited READ edited NOTIFY editedChanged)
    Q_PROPERTY(qint64 passes READ passes NOTIFY passesChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged) // empty = none
    // What the system said about the message's failure, with the path; empty = nothing.
    Q_PROPERTY(QString messageDetail READ messageDetail NOTIFY messageDetailChanged)
    // The busy card's text ("Saving…"); empty while idle.
    Q_PROPERTY(QString busyText READ busyText NOTIFY busyTextChanged)
    // The running work can be cancelled (an erase not yet being cancelled).
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY canCancelChanged)
    // A short confirmation of finished work ("Saved Skivo.png"); empty = none.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // The photo's file name ("Untitled" for image data); empty without a photo.
    Q_PROPERTY(QString documentName READ documentName NOTIFY documentNameChanged)
    // The picture differs from the one last saved (or, before any save, from the photo as
    // opened): erase passes not yet written anywhere. Mask paint alone does not count.
    Q_PROPERTY(bool modified READ modified NOTIFY modifiedChanged)

  public:
    using Snapshot = UndoHistory::Snapshot;
    static constexpr int maxUndo = UndoHistory::maxSteps;
    // The range every zoom command and gesture keeps `zoom` in.
    static constexpr double minZoom = 0.1;
    static constexpr double maxZoom = 40.0;
    static double clampedZoom(double z) { return std::min(std::max(z, minZoom), maxZoom); }
    // How long a confirmation stays before it clears itself.
    static constexpr int noticeMilliseconds = 6000;

    explicit SkivoModel(QObject* parent = nullptr);
    ~SkivoModel() override;

    // Published fields.
    bool hasImage() const { return hasImage_; }
    bool isBusy() const { return isBusy_; }
    double progress() const { return progress_; }
    bool canUndo() const { return canUndo_; }
    bool canRedo() const { return canRedo_; }
    bool compare() const { return compare_; }
    bool maskHasPaint() const { return maskHasPaint_; }
    bool edited() const { return edited_; }
    qint64 passes() const { return passes_; }
    const std::optional<QString>& message() const { return message_; }
    QString messageText() const { return message_.value_or(QString()); }
    const QString& messageDetail() const { return messageDetail_; }
    const QString& busyText() const { return busyText_; }
    bool canCancel() const { return canCancel_; }
    const QString& notice() const { return notice_; }
    const QString& documentName() const { return documentName_; }
    bool modified() const { return modified_; }
    // Whether that kind of work is running (the busy card names only the newest).
    bool isRunning(Work work) const { return work_.has(work); }
    // The running erase's estimated share done, for the busy card's bar: from the time the
    // last successful erase with the same network took; nothing for the first erase with a
    // network, while cancelling, or idle.
    std::optional<double> eraseFraction() const;
    const EraseEstimate& eraseEstimate() const { return eraseEstimate_; }

    void setCompare(bool v);
    void setMessage(std::optional<QString> text); // also clears messageDetail

    // Plain state.
    ModelManager& lama() { return *lama_; }
    Brush& brush() { return brush_; }
    const Brush& brush() const { return brush_; }
    // The photo as opened: its encoded bytes (a file's or dropped or pasted image data), which
    // a full-size export decodes again. It costs the encoded file's size once per document,
    // shared with every job that reads it; nothing when no photo is open.
    const std::optional<ImageSource>& source() const { return source_; }
    // The photo's upright size at full resolution (the working picture's when its header
    // could not tell); empty without a photo.
    QSize photoSize() const { return photoSize_; }
    const std::optional<PixelImage>& original() const { return original_; }
    const std::optional<PixelImage>& current() const { return current_; }
    // The erase passes that made `current` from the photo as opened, in order: undo, redo and
    // revert bring back those of the picture they show; a failed or cancelled erase adds none.
    const ErasePasses& erasePasses() const { return erasePasses_; }
    const QImage& originalQImage() const { return originalQImage_; } // null when absent
    const QImage& currentQImage() const { return currentQImage_; }
    MaskStore* mask() { return mask_.get(); }
    const MaskStore* mask() const { return mask_.get(); }
    const std::vector<Snapshot>& undoStack() const { return history_.undoSteps(); }
    const std::vector<Snapshot>& redoStack() const { return history_.redoSteps(); }

    // View transform, written directly by the canvas, menus and toolbar.
    double zoom = 1.0;
    QPointF pan{0, 0};
    double compareSplit = 0.5;
    std::function<void()> redraw; // installed by the canvas; GUI thread

    // Operations (guards first; a failed guard returns silently).
    bool beginStroke();
    // An eraser stroke: refused as a stroke is, and also when the mask holds no paint to take
    // away; one undo step, as a stroke. Its end settles maskHasPaint by what is left.
    bool beginEraserStroke();
    void endEraserStroke();
    void clearMask();
    void refreshFlags();
    // Decodes off the GUI thread, then replaces the document or sets the message; refused
    // while busy. openFinished follows.
    void load(const ImageSource& source);
    void openFile(const QString& path); // ImageSource::fromFile + decode, both off the GUI thread
    // Writes the current picture as PNG (QSaveFile) off the GUI thread; saveFinished follows.
    // Refused while a save runs. The file dialog is the window's.
    void savePNG(const QString& path);
    // Writes the photo at its full size with the passes in effect, in the options' format
    // (through a temporary file beside `path`), off the GUI thread; exportFinished follows.
    // A successful export counts as saved. Refused without a photo or while an export runs.
    void exportPhoto(const QString& path, const ExportOptions& options);
    // Encodes the picture off the GUI thread, then fills the clipboard; copyFinished follows.
    // Refused while a copy runs.
    void copyImage();
    void revertToOriginal();
    void undo();
    void redo();
    void pushUndo();
    void erase();
    // Stops the running erase's prediction; its outcome is then dropped: the picture, the mask
    // and the history stay as before the erase, with no message. eraseFinished follows.
    void cancelErase();

    // Navigation commands of the menus and the toolbar.
    void zoomIn();
    void zoomOut();
    void fitToWindow();

  signals:
    void hasImageChanged();
    void isBusyChanged();
    void progressChanged();
    void canUndoChanged();
    void canRedoChanged();
    void compareChanged();
    void maskHasPaintChanged();
    void editedChanged();
    void passesChanged();
    void messageChanged();
    void messageDetailChanged();
    void busyTextChanged();
    void canCancelChanged();
    void noticeChanged();
    void documentNameChanged();
    void modifiedChanged();
    // Emitted once a job's outcome has been applied (tests and tools wait for them).
    void eraseFinished();
    void openFinished(bool loaded);
    void saveFinished(bool saved);
    void exportFinished(bool exported);
    void copyFinished();

  private:
    void apply(const Snapshot& s);
    Snapshot presentSnapshot() const; // current, the mask's gray and the passes; both present
    void finishErase(Expected<Inpainter::Result> outcome);
    // What an open hands back from its worker: the source and its decoded picture.
    struct Opened {
        ImageSource source;
        PixelImage picture;
        QSize photoSize;
    };
    static Expected<Opened> decodeOpened(ImageSource source); // any thread
    template <class Decode> void startOpening(Decode decode, QString name);
    void finishOpening(Expected<Opened> opened, const QString& name);
    void finishSave(const QString& path, const SharedBytes& picture, const Expected<Done>& saved);
    void finishExport(const QString& path, const SharedBytes& picture,
                      const Expected<Done>& exported);
    void finishCopy(const QImage& picture, const Expected<QByteArray>& png);
    void beginWork(Work work);
    void endWork(Work work);
    void publishWork();
    void showError(const Error& error);
    void setMessageDetail(QString v);
    void setBusyText(QString v);
    void setCanCancel(bool v);
    void setNotice(QString v);
    void setDocumentName(QString v);
    // Re-reads `modified` after the picture or the saved picture changed.
    void refreshModified();
    void callRedraw();
    void setHasImage(bool v);
    void setIsBusy(bool v);
    void setProgress(double v);
    void setCanUndo(bool v);
    void setCanRedo(bool v);
    void setMaskHasPaint(bool v);
    void setEdited(bool v);
    void setPasses(qint64 v);

    bool hasImage_ = false;
    bool isBusy_ = false;
    double progress_ = 0.0;
    bool canUndo_ = false;
    bool canRedo_ = false;
    bool compare_ = false;
    bool maskHasPaint_ = false;
    bool edited_ = false;
    qint64 passes_ = 0;
    std::optional<QString> message_;
    QString messageDetail_;
    QString busyText_;
    bool canCancel_ = false;
    QString notice_;
    QString documentName_;
    bool modified_ = false;

    ModelManager* lama_;
    Brush brush_;
    std::optional<ImageSource> source_;
    QSize photoSize_;
    std::optional<PixelImage> original_;
    std::optional<PixelImage> current_;
    ErasePasses erasePasses_;
    SharedBytes savedPicture_; // the pixels last saved, or as opened
    QImage originalQImage_;
    QImage currentQImage_;
    std::unique_ptr<MaskStore> mask_;
    UndoHistory history_;
    UndoHistory historyBeforeErase_; // what a cancelled erase restores, redo steps included
    BusyWork work_;
    QTimer noticeTimer_;
    std::shared_ptr<runtime::StopSwitch> eraseStop_; // the running erase's
    bool eraseCancelled_ = false;
    QElapsedTimer eraseClock_;    // since the running erase started
    EraseEstimate eraseEstimate_; // the last successful erase's time
    // The networks of the running erase and of the estimate: another network's time says
    // nothing about this one's.
    std::weak_ptr<const runtime::Model> eraseNetwork_;
    std::weak_ptr<const runtime::Model> estimatedNetwork_;
    // One runner per kind of work: a runner keeps only its newest job's outcome.
    BackgroundRunner eraseRunner_{this}; // one erase at a time: erase() refuses while busy
    BackgroundRunner openRunner_{this};  // loads refuse while busy
    BackgroundRunner saveRunner_{this};
    BackgroundRunner copyRunner_{this};
    BackgroundRunner exportRunner_{this};
};

} // namespace skivo
