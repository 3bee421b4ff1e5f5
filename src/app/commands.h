#pragma once
// Every command of the window, built from one table: each row gives a command's menu text,
// toolbar title, shortcuts, icon, tooltip, enabling rule and whether it toggles. One QAction
// per command serves its menu item, its shortcuts and its toolbar button. The enabling rules
// are the editor's, re-evaluated whenever what they read changes.
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QMainWindow;
class QToolBar;

namespace skivo {

class CanvasWidget;
class Editor;
class UnsavedWorkGuard;

enum class Command {
    open,
    save,
    exportPhoto,
    quit,
    undo,
    redo,
    erase,
    cancelErase,
    clearMask,
    revert,
    zoomIn,
    zoomOut,
    fit,
    compare,
    copy,
    paste,
    eraserMode,
    actualSize,
    fullScreen,
    leaveCompare,
    about,
};

class Commands : public QObject {
    Q_OBJECT
  public:
    // The canvas's view state serves the view commands. Open asks `guard` first;
    // Quit closes the window, whose close asks it.
    Commands(Editor* editor, QMainWindow* window, CanvasWidget* canvas, UnsavedWorkGuard* guard);

    // The command's action: its menu item and shortcuts, and its toolbar button where the two
    // share an enabling rule.
    QAction* action(Command command) const;
    QToolBar* toolBar() const { return toolBar_; }

  private:
    struct Row;
    // What refresh() re-evaluates: an action and the rule that enables it.
    struct Bound {
        QAction* action;
        bool (*enabled)(const Editor&);
        bool (*checked)(const Editor&); // null: not a toggle
    };

    std::vector<Row> table();
    QAction* makeAction(const Row& row, const QString& text);
    size_t indexOf(Command command) const;
    void buildMenus();
    void buildToolbar();
    void refresh();

    Editor* editor_;
    QMainWindow* window_;
    CanvasWidget* canvas_;
    UnsavedWorkGuard* guard_;
    QToolBar* toolBar_ = nullptr;
    std::vector<Command> commands_;     // the table's rows in order
    std::vector<QAction*> actions_;     // by row
    std::vector<QAction*> toolActions_; // by row: the toolbar button's, mostly the same action
    std::vector<Bound> bound_;
};

} // namespace skivo
