#pragma once
// SkivoModel: the document and the only editor state. It holds the photo as loaded and as
// edited, the mask, the view transform, the undo history, the brush settings and the busy /
// message state the window shows, and owns the ModelManager. GUI thread only.
#include "background_runner.h"
#include "image_source.h"
#include "mask_store.h"
#include "model_manager.h"
#include "pixel_image.h"
#include "undo_history.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>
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
    Q_PROPERTY(double brushSize READ brushSize WRITE setBrushSize NOTIFY brushSizeChanged)
    Q_PROPERTY(double feather READ feather WRITE setFeather NOTIFY featherChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
    Q_PROPERTY(bool compare READ compare WRITE setCompare NOTIFY compareChanged)
    Q_PROPERTY(bool maskHasPaint READ maskHasPaint NOTIFY maskHasPaintChanged)
    Q_PROPERTY(bool edited READ edited NOTIFY editedChanged)
    Q_PROPERTY(qint64 passes READ passes NOTIFY passesChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged) // empty = none

  public:
    using Snapshot = UndoHistory::Snapshot;
    static constexpr int maxUndo = UndoHistory::maxSteps;
    // The range every zoom command and gesture keeps `zoom` in.
    static constexpr double minZoom = 0.1;
    static constexpr double maxZoom = 40.0;
    static double clampedZoom(double z) { return std::min(std::max(z, minZoom), maxZoom); }

    explicit SkivoModel(QObject* parent = nullptr);
    ~SkivoModel() override;

    // Published fields.
    bool hasImage() const { return hasImage_; }
    double brushSize() const { return brushSize_; }
    double feather() const { return feather_; }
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

    void setBrushSize(double v);
    void setFeather(double v);
    void setCompare(bool v);
    void setMessage(std::optional<QString> text);

    // Plain state.
    ModelManager& lama() { return *lama_; }
    const std::optional<PixelImage>& original() const { return original_; }
    const std::optional<PixelImage>& current() const { return current_; }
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
    void clearMask();
    void refreshFlags();
    void load(const ImageSource& source);
    bool openFile(const QString& path); // ImageSource::fromFile + load; message when no source
    // Writes the current picture as PNG (QSaveFile). The file dialog is the window's.
    void savePNG(const QString& path);
    void copyImage();
    void revertToOriginal();
    void undo();
    void redo();
    void pushUndo();
    void erase();

    // Navigation commands of the menus and the toolbar.
    void zoomIn();
    void zoomOut();
    void fitToWindow();

  signals:
    void hasImageChanged();
    void brushSizeChanged();
    void featherChanged();
    void isBusyChanged();
    void progressChanged();
    void canUndoChanged();
    void canRedoChanged();
    void compareChanged();
    void maskHasPaintChanged();
    void editedChanged();
    void passesChanged();
    void messageChanged();
    // Emitted once an erase job's outcome has been applied (tests and tools wait for it).
    void eraseFinished();

  private:
    void apply(const Snapshot& s);
    Snapshot presentSnapshot() const; // current and the mask's gray; both present
    void finishErase(Expected<PixelImage> outcome);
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
    double brushSize_ = 48.0;
    double feather_ = 0.35;
    bool isBusy_ = false;
    double progress_ = 0.0;
    bool canUndo_ = false;
    bool canRedo_ = false;
    bool compare_ = false;
    bool maskHasPaint_ = false;
    bool edited_ = false;
    qint64 passes_ = 0;
    std::optional<QString> message_;

    ModelManager* lama_;
    std::optional<PixelImage> original_;
    std::optional<PixelImage> current_;
    QImage originalQImage_;
    QImage currentQImage_;
    std::unique_ptr<MaskStore> mask_;
    UndoHistory history_;
    BackgroundRunner eraseRunner_{this}; // one erase at a time: erase() refuses while busy
};

} // namespace skivo
