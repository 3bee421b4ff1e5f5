#pragma once
// Shown over the empty canvas until a photo is open: an invitation to drop or open one.
#include <QWidget>

namespace skivo {

class Placeholder : public QWidget {
    Q_OBJECT
  public:
    explicit Placeholder(QWidget* parent = nullptr);

  signals:
    void openRequested();
};

} // namespace skivo
