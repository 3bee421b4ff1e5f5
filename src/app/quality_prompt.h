#pragma once
// The modal question an export to JPEG or WebP asks after its file has been chosen: the
// quality, from 1 to 100, as a slider and a number that follow each other.
#include "imaging/image_writer.h"

#include <QDialog>
#include <optional>

class QPushButton;
class QSlider;
class QSpinBox;

namespace skivo {

class QualityPrompt : public QDialog {
    Q_OBJECT
  public:
    QualityPrompt(ImageFormat format, int quality, QWidget* parent = nullptr);

    QSlider* slider() const { return slider_; }
    QSpinBox* field() const { return field_; }
    QPushButton* exportButton() const { return export_; }
    int quality() const;

    // The chosen quality, or nothing when the prompt was cancelled.
    static std::optional<int> ask(ImageFormat format, int quality, QWidget* parent);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QSlider* slider_;
    QSpinBox* field_;
    QPushButton* export_;
};

} // namespace skivo
