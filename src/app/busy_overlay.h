#pragma once
// The rounded panel over the canvas while an erase runs, with its progress.
#include <QWidget>

class QProgressBar;

namespace skivo {

class BusyOverlay : public QWidget {
    Q_OBJECT
  public:
    explicit BusyOverlay(QWidget* parent = nullptr);
    void setProgress(double fraction); // 0 to 1
    QProgressBar* progressBar() const { return bar_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QProgressBar* bar_;
};

} // namespace skivo
