#pragma once
// Document: the edit of one photo. It holds the photo as opened (its encoded bytes, its size
// and the picture decoded from them), the picture as edited with the erase passes that made
// it, the mask, the undo history and which picture was last saved. Everything else about it
// is derived from these when asked: whether it can undo or redo, whether it is edited or
// modified, how many passes it holds. Every change says what it changed with one signal.
// GUI thread; whether an edit is allowed now (busy, comparing) is the editor's rule.
#include "inpaint/erase_pass.h"
#include "imaging/image_source.h"
#include "imaging/mask_store.h"
#include "editor/picture.h"
#include "editor/undo_history.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

namespace skivo {

class Document : public QObject {
    Q_OBJECT
  public:
    enum class Change {
        opened = 0x01,  // another photo: everything below changed too
        picture = 0x02, // the picture as edited, with its passes
        mask = 0x04,    // the mask's content, other than by the canvas's own stamps
        history = 0x08, // the undo and redo steps
        saved = 0x10,   // which picture counts as saved
        stroke = 0x20,  // a stroke of the canvas ended: whether the mask has paint is settled
    };
    Q_DECLARE_FLAGS(Changes, Change)

    using Snapshot = UndoHistory::Snapshot;
    static constexpr int maxUndo = UndoHistory::maxSteps;

    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    bool hasPicture() const { return current_.has_value(); }
    // The photo's file name ("Untitled" for image data); empty without a photo.
    const QString& name() const { return name_; }
    // The photo as opened: its encoded bytes (a file's or dropped or pasted image data), which
    // a full-size export decodes again, shared with every job that reads them.
    const std::optional<ImageSource>& source() const { return source_; }
    // The photo's upright size at full resolution (the working picture's when its header
    // could not tell); empty without a photo.
    QSize photoSize() const { return photoSize_; }
    const std::optional<Picture>& original() const { return original_; }
    const std::optional<Picture>& current() const { return current_; }
    // The erase passes that made `current` from the photo as opened, in order.
    const ErasePasses& erasePasses() const { return passes_; }
    MaskStore* mask() { return mask_.get(); }
    const MaskStore* mask() const { return mask_.get(); }
    const UndoHistory& history() const { return history_; }

    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    bool maskHasPaint() const { return mask_ && mask_->hasPaint(); }
    // The picture is not the photo as opened.
    bool isEdited() const;
    // The working picture is smaller than the photo at full size: writing it keeps a reduced
    // copy, not the edit.
    bool isReduced() const;
    // The picture is not the one last saved at full size (before any save, the photo as
    // opened): passes not yet written anywhere at the photo's size. Mask paint alone does not
    // count.
    bool isModified() const;
    qint64 passCount() const { return qint64(passes_.size()); }

    // A new photo replaces the document, its history included.
    void open(ImageSource source, PixelImage picture, QSize photoSize, QString name);
    // The present becomes the newest undo step (the redo steps go), before the canvas paints
    // into the mask or an erase starts. False without a picture.
    bool recordStep();
    // The canvas's stroke has ended: the mask holds its paint, or what an eraser stroke left.
    void strokeEnded();
    // Each records a step first; nothing without paint, or without an edit to revert.
    void clearMask();
    void revert();
    void undo();
    void redo();
    // An erase succeeded: its picture and pass replace the present ones, and the mask empties.
    // Without a pass (nothing was painted, the network was not used) the picture stays.
    void takeErased(PixelImage picture, std::optional<ErasePass> pass);
    // Puts back a history kept before (what an erase that did not succeed recorded goes).
    void restoreHistory(UndoHistory history);
    // The picture with these bytes was written at the photo's full size (it may be an
    // earlier one than the present).
    void markSaved(const SharedBytes& pixels);
    // The present state as an undo step would keep it; needs a picture.
    Snapshot present() const;

  signals:
    void changed(Document::Changes changes);

  private:
    void apply(const Snapshot& step);

    QString name_;
    std::optional<ImageSource> source_;
    QSize photoSize_;
    std::optional<Picture> original_;
    std::optional<Picture> current_;
    ErasePasses passes_;
    std::unique_ptr<MaskStore> mask_;
    UndoHistory history_;
    SharedBytes saved_; // the pixels last saved, or as opened
};

} // namespace skivo

// At global scope: inside the namespace these would hide Qt's own operators there.
Q_DECLARE_OPERATORS_FOR_FLAGS(skivo::Document::Changes)
