#pragma once
// The rounded card over the canvas while work runs: a moving bar, what is happening
// ("Saving…") and, for an erase, a Cancel button. The bar shows an estimated share done
// when there is one, and otherwise only that work goes on.
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace skivo {

class BusyOverlay : public QWidget {
    Q_OBJECT
  public:
    explicit BusyOverlay(QWidget* parent = nullptr);
    void setText(const QString& text);
    // The Cancel button shows while `shown` and takes clicks while `enabled`.
    void setCancel(bool shown, bool enabled);
    // A share in [0, 1], or nothing for a bar without a figure.
    void setFraction(std::optional<double> fraction);
    // The bar's resolution: a share shows as a value out of this.
    static constexpr int kBarSteps = 1000;

    QProgressBar* progressBar() const { return bar_; }
    QLabel* label() const { return label_; }
    QPushButton* cancelButton() const { return cancel_; }

  signals:
    void cancelRequested();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QProgressBar* bar_;
    QLabel* label_;
    QPushButton* cancel_;
};

} // namespace skivo
