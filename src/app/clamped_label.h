#pragma once
// A word-wrapped label that shows at most a fixed number of lines and ends the last one with
// an ellipsis when the text is longer.
#include <QWidget>

namespace skivo {

class ClampedLabel : public QWidget {
    Q_OBJECT
  public:
    explicit ClampedLabel(int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // The lines as shown at the current width (the last one elided if needed).
    QStringList visibleLines() const { return linesFor(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QStringList linesFor(int width) const;
    int maxLines_;
    QString text_;
};

} // namespace skivo
