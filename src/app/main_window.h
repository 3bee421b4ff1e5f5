#pragma once
// The application's one window: banner, canvas area and bottom bar under the toolbar, with
// the menus and their shortcuts.
#include <QMainWindow>

namespace skivo {

class BottomBar;
class CanvasArea;
class Commands;
class ModelBanner;
class Editor;
class UnsavedWorkGuard;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(Editor* editor, QWidget* parent = nullptr);

    Editor* editor() const { return editor_; }
    ModelBanner* banner() const { return banner_; }
    CanvasArea* canvasArea() const { return area_; }
    BottomBar* bottomBar() const { return bottom_; }
    Commands* commands() const { return commands_; }
    // The question every path that closes or replaces the picture asks first.
    UnsavedWorkGuard* unsavedWorkGuard() const { return guard_; }

    static constexpr QSize kMinimumContent{860, 560};
    // Where the screen's free area is smaller, the content's minimum gives way down to this.
    static constexpr QSize kSmallestContent{640, 300};
    static constexpr QSize kFirstSize{1180, 800};
    // What a window manager's frame and title bar may add around the window.
    static constexpr QSize kFrameAllowance{16, 48};
    // The bottom bar's texts may move under its controls once a photo is open.
    static constexpr int kBarSecondRow = 24;

    // "NAME[*] - Skivo" with a photo (the mark shows while an erase is unsaved), else "Skivo".
    static QString titleFor(const QString& documentName);

  protected:
    void changeEvent(QEvent* event) override;
    // Closing (the title bar, Quit) asks about unsaved work first.
    void closeEvent(QCloseEvent* event) override;

  private:
    void refreshTitle();
    void fitFirstSize(QWidget* content);
    void addRecentMenu();

    Editor* editor_;
    UnsavedWorkGuard* guard_;
    bool closeApproved_ = false; // the guard has let the picture go
    ModelBanner* banner_;
    CanvasArea* area_;
    BottomBar* bottom_;
    Commands* commands_;
};

} // namespace skivo
