#pragma once
// File > Open Recent: the remembered photos, newest first, read again each time the menu
// opens so files deleted meanwhile are not offered.
#include <QMenu>

namespace skivo {

class Editor;
class UnsavedWorkGuard;

class RecentMenu : public QMenu {
    Q_OBJECT
  public:
    // The guard asks about unsaved work before a photo replaces the picture.
    RecentMenu(Editor* editor, UnsavedWorkGuard* guard, QWidget* parent);

    // Fills the menu from the remembered list (also done before each showing).
    void rebuild();

  private:
    Editor* editor_;
    UnsavedWorkGuard* guard_;
};

} // namespace skivo
