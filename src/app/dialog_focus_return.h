#pragma once
// Gives the keyboard focus back to the main window after each of its dialogs (the file
// dialogs with their overwrite question, the questions, the address prompt) has closed.
// Some window managers (openbox) leave no window active once a dialog's own transient
// question has gone.
#include <QObject>

class QWidget;

namespace skivo {

class DialogFocusReturn : public QObject {
    Q_OBJECT
  public:
    // Watches the application's dialogs on behalf of `window`.
    explicit DialogFocusReturn(QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void giveFocusBack();

    QWidget* window_;
};

} // namespace skivo
