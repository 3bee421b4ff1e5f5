#pragma once
// Help > Keyboard Shortcuts: a table of the commands that have keys, and their keys, as the
// window's command table gives them.
#include <QDialog>
#include <QList>
#include <QPair>

class QTableWidget;

namespace skivo {

class ShortcutsDialog : public QDialog {
    Q_OBJECT
  public:
    // rows: a command's name and its keys as the user reads them.
    explicit ShortcutsDialog(const QList<QPair<QString, QString>>& rows, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }

  private:
    QTableWidget* table_;
};

} // namespace skivo
