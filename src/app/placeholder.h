#pragma once
// Shown over the empty canvas until a photo is open: an invitation to drop or open one.
#include <QWidget>

class QPushButton;

namespace skivo {

class Placeholder : public QWidget {
    Q_OBJECT
  public:
    explicit Placeholder(QWidget* parent = nullptr);
    QPushButton* openButton() const { return open_; }

  signals:
    void openRequested();

  private:
    QPushButton* open_;
};

} // namespace skivo
