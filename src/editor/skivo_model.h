#pragma once
// SkivoModel: the document and the only editor state. It holds the photo as loaded and as
// edited, the mask, the undo history, the brush and the busy /
// message state the window shows, and owns the ModelManager. GUI thread only. Opening,
// saving, copying and erasing run on the background runner; each announces its outcome
// with a signal once applied.
#include "background_runner.h"
#include "brush.h"
#include "busy_work.h"
#include "document.h"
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
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool compare READ compare WRITE setCompare NOTIFY compareChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged) // empty = none
    // What the system said about the message's failure, with the path; empty = nothing.
    Q_PROPERTY(QString messageDetail READ messageDetail NOTIFY messageDetailChanged)
    // The busy card's text ("Saving…"); empty while idle.
    Q_PROPERTY(QString busyText READ busyText NOTIFY busyTextChanged)
    // The running work can be cancelled (an erase not yet being cancelled).
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY canCancelChanged)
    // A short confirmation of finished work ("Saved Skivo.png"); empty = none.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

  public:
    using Snapshot = Document::Snapshot;
    static constexpr int maxUndo = UndoHistory::maxSteps;
    // How long a confirmation stays before it clears itself.
    static constexpr int noticeMilliseconds = 6000;

    explicit SkivoModel(QObject* parent = nullptr);
    ~SkivoModel() override;

    // Published fields.
    bool hasImage() const { return document_.hasPicture(); }
    bool isBusy() const { return isBusy_; }
    double progress() const { return progress_; }
    bool canUndo() const { return document_.canUndo(); }
    bool canRedo() const { return document_.canRedo(); }
    bool compare() const { return compare_; }
    bool maskHasPaint() const { return document_.maskHasPaint(); }
    bool edited() const { return document_.isEdited(); }
    qint64 passes() const { return document_.passCount(); }
    const std::optional<QString>& message() const { return message_; }
    QString messageText() const { return message_.value_or(QString()); }
    const QString& messageDetail() const { return messageDetail_; }
    const QString& busyText() const { return busyText_; }
    bool canCancel() const { return canCancel_; }
    const QString& notice() const { return notice_; }
    const QString& documentName() const { return document_.name(); }
    bool modified() const { return document_.isModified(); }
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
    Document& document() { return document_; }
    const Document& document() const { return document_; }
    const std::optional<ImageSource>& source() const { return document_.source(); }
    QSize photoSize() const { return document_.photoSize(); }
    const std::optional<Picture>& original() const { return document_.original(); }
    const std::optional<Picture>& current() const { return document_.current(); }
    const ErasePasses& erasePasses() const { return document_.erasePasses(); }
    const QImage& originalQImage() const { return drawableOf(document_.original()); }
    const QImage& currentQImage() const { return drawableOf(document_.current()); }
    MaskStore* mask() { return document_.mask(); }
    const MaskStore* mask() const { return document_.mask(); }
    const std::vector<Snapshot>& undoStack() const { return document_.history().undoSteps(); }
    const std::vector<Snapshot>& redoStack() const { return document_.history().redoSteps(); }

    // Operations (guards first; a failed guard returns silently).
    bool beginStroke();
    // An eraser stroke: refused as a stroke is, and also when the mask holds no paint to take
    // away; one undo step, as a stroke.
    bool beginEraserStroke();
    // Either stroke's end: the mask's paint (what an eraser stroke left) is settled.
    void endStroke();
    void clearMask();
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
    void erase();
    // Stops the running erase's prediction; its outcome is then dropped: the picture, the mask
    // and the history stay as before the erase, with no message. eraseFinished follows.
    void cancelErase();

  signals:
    void isBusyChanged();
    void progressChanged();
    void compareChanged();
    void messageChanged();
    void messageDetailChanged();
    void busyTextChanged();
    void canCancelChanged();
    void noticeChanged();
    // Emitted once a job's outcome has been applied (tests and tools wait for them).
    void eraseFinished();
    void openFinished(bool loaded);
    void saveFinished(bool saved);
    void exportFinished(bool exported);
    void copyFinished();

  private:
    static const QImage& drawableOf(const std::optional<Picture>& picture);
    void documentChanged(Document::Changes changes);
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
    void setIsBusy(bool v);
    void setProgress(double v);

    bool isBusy_ = false;
    double progress_ = 0.0;
    bool compare_ = false;
    std::optional<QString> message_;
    QString messageDetail_;
    QString busyText_;
    bool canCancel_ = false;
    QString notice_;

    ModelManager* lama_;
    Brush brush_;
    Document document_;
    UndoHistory historyBeforeErase_; // what an erase that does not succeed restores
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
