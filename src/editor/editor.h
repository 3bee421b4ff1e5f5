#pragma once
// Editor: everything the window edits, each kind of state with its own owner: the brush, the
// document, the activity (busy work and messages), the erase operation, the document's way
// in and out, the model manager, and whether the before/after comparison shows. Each rule of
// when a command may run is one canX(), which the action table's enabling and the command's
// own guard both ask; a command whose rule says no does nothing. The views connect to the
// owners whose state they show. GUI thread.
#include "editor/activity.h"
#include "editor/brush.h"
#include "editor/document.h"
#include "editor/document_io.h"
#include "editor/erase_operation.h"
#include "model/model_manager.h"

#include <QObject>
#include <QString>

namespace skivo {

class Editor : public QObject {
    Q_OBJECT
  public:
    explicit Editor(QObject* parent = nullptr);
    ~Editor() override;

    ModelManager& lama() { return *lama_; }
    const ModelManager& lama() const { return *lama_; }
    Brush& brush() { return brush_; }
    const Brush& brush() const { return brush_; }
    Document& document() { return document_; }
    const Document& document() const { return document_; }
    Activity& activity() { return activity_; }
    const Activity& activity() const { return activity_; }
    EraseOperation& eraser() { return eraser_; }
    const EraseOperation& eraser() const { return eraser_; }
    DocumentIO& io() { return io_; }

    // The before/after comparison shows; only with an edit to compare.
    bool compare() const { return compare_; }
    void setCompare(bool on);

    // The rules.
    bool canOpen() const;         // nothing else runs
    bool canSave() const;         // a picture, no other save running
    bool canExport() const;       // a photo, no other export running
    bool canCopy() const;         // a picture, no other copy running
    bool canStroke() const;       // a picture, idle, not comparing
    bool canEraserStroke() const; // as a stroke, with paint to take away
    bool canErase() const;        // paint on the mask, idle
    bool canClearMask() const;    // as erase
    bool canUndo() const;         // a step to undo, idle
    bool canRedo() const;
    bool canRevert() const;       // an edit, idle
    bool canCancelErase() const;  // an erase runs and is not being cancelled
    bool canCompare() const;      // an edit to compare with
    bool canLeaveCompare() const; // comparing, and Escape does not cancel an erase first
    bool canChangeBrush() const;  // a picture, idle

    // The commands, each behind its rule. A stroke's undo step is recorded as it begins;
    // its end settles the mask's paint.
    bool beginStroke();
    bool beginEraserStroke();
    void endStroke();
    void clearMask();
    void revertToOriginal();
    void undo();
    void redo();
    void erase();
    void cancelErase();
    void load(const ImageSource& source);
    void openFile(const QString& path);
    void savePNG(const QString& path);
    void exportPhoto(const QString& path, const ExportOptions& options);
    void copyImage();

  signals:
    void compareChanged();

  private:
    ModelManager* lama_;
    Brush brush_;
    Document document_;
    Activity activity_;
    EraseOperation eraser_;
    DocumentIO io_;
    bool compare_ = false;
};

} // namespace skivo
