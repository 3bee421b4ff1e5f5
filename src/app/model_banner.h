#pragma once
// ModelBanner: the strip above the canvas that tells where the inpainting network stands and
// offers download, address, cancel, retry and delete. It shows one row, rebuilt from the
// manager's state and progress on each of their notifications.
#include "model/model_state.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace skivo {

class ClampedLabel;
class ModelManager;

class ModelBanner : public QWidget {
    Q_OBJECT
  public:
    explicit ModelBanner(ModelManager* manager, QWidget* parent = nullptr);

    // What the row shows, for tests and accessibility.
    QString text() const;
    QStringList buttonTitles() const; // visible buttons, left to right
    QProgressBar* progressBar() const { return progress_; }
    QProgressBar* spinner() const { return spinner_; }
    QLabel* symbol() const { return symbol_; }
    QPushButton* cancelButton() const { return cancel_; }

    // How long Cancel ignores presses after it appears.
    static constexpr int kCancelGuardMs = 500;
    // "Downloading model… 45% (93.6 MB of 208.0 MB)"; the sizes only once the length is known.
    static QString downloadingText(double fraction, qint64 received, qint64 size);
    // The failure's sentence, with the address that failed where the sentence lacks it.
    static QString failedText(const ModelState& state);

  private:
    void rebuild();
    QPushButton* addButton(const QString& title);

    ModelManager* manager_;
    QLabel* symbol_;
    QProgressBar* progress_;
    QProgressBar* spinner_;
    ClampedLabel* text_;
    QPushButton* setURL_;
    QPushButton* download_;
    QPushButton* cancel_;
    QPushButton* retry_;
    QPushButton* delete_;
    QTimer cancelGuard_;
};

} // namespace skivo
