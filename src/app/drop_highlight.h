#pragma once
// The dashed frame over the canvas while a drag with an image hovers; it lets every pointer
// event through to the canvas.
#include <QWidget>

namespace skivo {

class DropHighlight : public QWidget {
    Q_OBJECT
  public:
    explicit DropHighlight(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace skivo
