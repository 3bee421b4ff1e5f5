#pragma once
// The middle of the window: the canvas, with the placeholder, the busy card and the drop
// highlight layered over it. It is the drop target for photos.
#include <QTimer>
#include <QWidget>

namespace skivo {

class BusyOverlay;
class CanvasWidget;
class DropHighlight;
class Placeholder;
class Editor;
class UnsavedWorkGuard;

class CanvasArea : public QWidget {
    Q_OBJECT
  public:
    // A drop opens through the guard's question.
    CanvasArea(Editor* editor, UnsavedWorkGuard* guard, QWidget* parent = nullptr);

    CanvasWidget* canvas() const { return canvas_; }
    Placeholder* placeholder() const { return placeholder_; }
    BusyOverlay* busyOverlay() const { return busy_; }
    DropHighlight* dropHighlight() const { return highlight_; }
    bool dropTargeted() const { return dropTargeted_; }

    // Quick work (a small save) ends before the card would appear, so it never flickers;
    // longer work shows it well within a tenth of a second. An erase shows it at once.
    static constexpr int kCardDelayMs = 50;
    // How often an erase's estimated bar moves on.
    static constexpr int kBarTickMs = 100;

  signals:
    void openRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void refresh();
    void setDropTargeted(bool on);
    void placeOverlays();
    void showCard();
    void updateBar();

    Editor* editor_;
    UnsavedWorkGuard* guard_;
    CanvasWidget* canvas_;
    Placeholder* placeholder_;
    BusyOverlay* busy_;
    DropHighlight* highlight_;
    bool dropTargeted_ = false;
    QTimer cardDelay_;
    QTimer barTick_; // while an erase runs
};

} // namespace skivo
