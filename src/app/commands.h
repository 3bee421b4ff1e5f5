#pragma once
// Every command of the window: the menu items (with the shortcuts) and the toolbar's
// controls (titles, icons, tooltips, no shortcuts), with their enabling rules re-evaluated on
// each published change of the model.
#include <QObject>
#include <functional>

class QAction;
class QMainWindow;
class QMenuBar;
class QToolBar;

namespace skivo {

class SkivoModel;

struct MenuActions {
    QAction* undo;
    QAction* redo;
    QAction* open;
    QAction* save;
    QAction* quit;
    QAction* erase;
    QAction* clearMask;
    QAction* revert;
    QAction* zoomIn;
    QAction* zoomOut;
    QAction* fit;
};

struct ToolbarActions {
    QAction* open;
    QAction* undo;
    QAction* redo;
    QAction* compare;
    QAction* zoomOut;
    QAction* fit;
    QAction* zoomIn;
    QAction* save;
    QAction* copy;
    QAction* erase;
};

class Commands : public QObject {
    Q_OBJECT
  public:
    Commands(SkivoModel* model, QMainWindow* window);

    const MenuActions& menu() const { return menu_; }
    const ToolbarActions& toolbar() const { return tools_; }
    QToolBar* toolBar() const { return toolBar_; }

  private:
    void buildMenus(QMenuBar* bar);
    void buildToolbar();
    void refresh();
    // A window action that runs `run` when triggered (none: the caller connects it).
    QAction* action(const QString& title, std::function<void()> run);

    SkivoModel* model_;
    QMainWindow* window_;
    QToolBar* toolBar_ = nullptr;
    MenuActions menu_{};
    ToolbarActions tools_{};
};

} // namespace skivo
