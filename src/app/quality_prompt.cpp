/*
 * Asks for an export quality from 1 to 100 in a modal dialog, with a slider and a number field
 * that follow each other. ask makes the whole round trip: it builds the prompt, waits for it and
 * returns the field's number, or nothing when cancelled.
 */
#include "app/quality_prompt.h"

#include "app/ui_style.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace skivo {

namespace {
constexpr int kLowest = 1;
constexpr int kHighest = 100;
} // namespace

QualityPrompt::QualityPrompt(ImageFormat format, int quality, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Export as %1").arg(formatName(format)));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("%1 quality").arg(formatName(format)), this);
    QFont headingFont = calloutFont();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto* info = new QLabel(
        QStringLiteral("Higher keeps more of the photo's detail in a larger file."), this);
    info->setFont(captionFont());

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(kLowest, kHighest);
    slider_->setPageStep(10);
    slider_->setMinimumWidth(260);
    field_ = new QSpinBox(this);
    field_->setRange(kLowest, kHighest);
    field_->setAccessibleName(QStringLiteral("Quality"));
    // A proposal outside the range starts at the nearer end: 0 at 1, 250 at 100.
    const int start = std::clamp(quality, kLowest, kHighest);
    slider_->setValue(start);
    field_->setValue(start);
    // The two connections don't loop, because setting a value already held emits nothing: the
    // slider at 80 sets the field, whose signal finds the slider at 80 and ends there. Both need
    // the same range, or the narrower would push its limit back onto the other.
    connect(slider_, &QSlider::valueChanged, field_, &QSpinBox::setValue);
    connect(field_, &QSpinBox::valueChanged, slider_, &QSlider::setValue);

    auto* buttons = new QDialogButtonBox(this);
    export_ = buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    export_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(slider_, 1);
    row->addWidget(field_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(8);
    layout->addWidget(heading);
    layout->addWidget(info);
    layout->addLayout(row);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    // Taken once the layout is complete; a widget added after this would have to squeeze into the
    // fixed size.
    setFixedSize(sizeHint());
    // Typed digits replace the proposed number at once.
    field_->setFocus(Qt::OtherFocusReason);
}

void QualityPrompt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    field_->selectAll();
}

int QualityPrompt::quality() const {
    return field_->value();
}

std::optional<int> QualityPrompt::ask(ImageFormat format, int quality, QWidget* parent) {
    QualityPrompt prompt(format, quality, parent);
    // Escape and closing the window end here too, so no value always means no export was
    // confirmed.
    if (prompt.exec() != QDialog::Accepted)
        return std::nullopt;
    return prompt.quality();
}

} // namespace skivo
