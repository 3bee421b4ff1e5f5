#pragma once
// A one-line label that shows as much of its text as its width allows, cut at the end with
// an ellipsis. text() stays the whole text; the tooltip carries it too. It asks the layout
// for the whole text's width but takes any width down to a few letters and the ellipsis, so
// a long message never pushes its neighbours over each other.
#include <QLabel>

namespace skivo {

class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text and its tooltip.
    void setFullText(const QString& text);
    // What is painted at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace skivo
