#include "bottom_bar.h"

#include "icons.h"
#include "model_observer.h"
#include "photo_size_text.h"
#include "skivo_model.h"
#include "ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <cmath>

namespace skivo {

namespace {

QLabel* fixedLabel(const QString& text, int width, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLabel* readout(int width, QWidget* parent) {
    QLabel* label = fixedLabel(QString(), width, parent);
    label->setFont(captionFont());
    makeSecondary(label);
    return label;
}

QSlider* slider(int minimum, int maximum, int width, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(minimum, maximum);
    s->setFixedWidth(width);
    s->setSingleStep((maximum - minimum) / 100);
    s->setPageStep((maximum - minimum) / 10);
    return s;
}

// One half of the Paint / Erase paint toggle.
QToolButton* modeButton(const QString& text, const QString& toolTip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(toolTip);
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QHBoxLayout* group(QBoxLayout* parent) {
    auto* g = new QHBoxLayout;
    g->setSpacing(8);
    parent->addLayout(g);
    return g;
}

} // namespace

BottomBar::BottomBar(SkivoModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFont(calloutFont());

    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(14, 9, 14, 9);
    bar->setSpacing(18);

    QHBoxLayout* brushGroup = group(bar);
    auto* dot = new QLabel(this);
    dot->setPixmap(iconPixmap(bundledIcon(QStringLiteral("circle-filled")), 14, this));
    dot->setFixedSize(14, 14);
    dot->setScaledContents(false);
    brush_ = slider(int(Brush::kMinSize * kBrushSteps), int(Brush::kMaxSize * kBrushSteps), 150, this);
    brushReadout_ = readout(46, this);
    brushGroup->addWidget(dot);
    brushGroup->addWidget(fixedLabel(QStringLiteral("Brush"), 38, this));
    brushGroup->addWidget(brush_);
    brushGroup->addWidget(brushReadout_);

    QHBoxLayout* featherGroup = group(bar);
    feather_ = slider(int(Brush::kMinFeather * kFeatherSteps),
                      int(Brush::kMaxFeather * kFeatherSteps), 130, this);
    featherReadout_ = readout(36, this);
    featherGroup->addWidget(fixedLabel(QStringLiteral("Feather"), 50, this));
    featherGroup->addWidget(feather_);
    featherGroup->addWidget(featherReadout_);

    QHBoxLayout* modeGroup = group(bar);
    modeGroup->setSpacing(0);
    paint_ =
        modeButton(QStringLiteral("Paint"), QStringLiteral("Paint the mask (E switches)"), this);
    eraser_ = modeButton(QStringLiteral("Erase paint"),
                         QStringLiteral("Take paint away from the mask; the right button always "
                                        "does (E switches)"),
                         this);
    modeGroup->addWidget(paint_);
    modeGroup->addWidget(eraser_);

    clear_ = new QPushButton(themedIcon(QStringLiteral("edit-clear")), QStringLiteral("Clear mask"),
                             this);
    clear_->setAutoDefault(false);
    clear_->setMinimumWidth(clear_->sizeHint().width() + 14);
    bar->addWidget(clear_);
    bar->addStretch(1);

    notice_ = new QLabel(this);
    notice_->setObjectName("notice");
    makeSecondary(notice_);
    bar->addWidget(notice_);

    status_ = new QLabel(this);
    status_->setObjectName("status");
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(status_);

    detail_ = new QLabel(this);
    detail_->setObjectName("detail");
    detail_->setFont(captionFont());
    makeSecondary(detail_);
    bar->addWidget(detail_);

    view_ = new QLabel(this);
    view_->setObjectName("view");
    view_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    view_->setFont(captionFont());
    makeSecondary(view_);
    bar->addWidget(view_);

    // The sliders set the model continuously while they move.
    connect(brush_, &QSlider::valueChanged, this,
            [this](int v) { model_->brush().setSize(double(v) / kBrushSteps); });
    connect(feather_, &QSlider::valueChanged, this,
            [this](int v) { model_->brush().setFeather(double(v) / kFeatherSteps); });
    connect(paint_, &QToolButton::clicked, this, [this] { model_->brush().setErases(false); });
    connect(eraser_, &QToolButton::clicked, this, [this] { model_->brush().setErases(true); });
    connect(clear_, &QPushButton::clicked, this, [this] { model_->clearMask(); });
    observeModel(model_, this, [this] { refresh(); });
    connect(&model_->brush(), &Brush::changed, this, &BottomBar::refresh);
    connect(&model_->document(), &Document::changed, this, &BottomBar::refresh);
    refresh();
}

QString BottomBar::brushText(double brushSize) {
    return QStringLiteral("%1 px").arg(static_cast<qint64>(brushSize));
}

QString BottomBar::featherText(double feather) {
    // The integer part of the product in double: 0.29 reads 28%.
    return QStringLiteral("%1%").arg(static_cast<qint64>(feather * 100));
}

QString BottomBar::zoomText(double scale) {
    // Whole percents, with a decimal where a whole one would hide the difference.
    const double percent = scale * 100;
    return percent < 9.95 ? QStringLiteral("%1%").arg(percent, 0, 'f', 1)
                          : QStringLiteral("%1%").arg(std::lround(percent));
}

void BottomBar::showView(std::optional<double> scale, QSize photo, QSize working) {
    if (!scale) {
        view_->clear();
        return;
    }
    view_->setText(QStringLiteral("%1   %2").arg(zoomText(*scale), photoSizeText(photo, working)));
}

QString BottomBar::passesText(qint64 passes) {
    return QStringLiteral("%1 erase pass%2").arg(passes).arg(passes == 1 ? "" : "es");
}

void BottomBar::refresh() {
    {
        // Reflect the model without writing back a value rounded to the slider's steps.
        const QSignalBlocker blockBrush(brush_);
        const QSignalBlocker blockFeather(feather_);
        const Brush& brush = model_->brush();
        if (!brush_->isSliderDown())
            brush_->setValue(static_cast<int>(std::lround(brush.size() * kBrushSteps)));
        if (!feather_->isSliderDown())
            feather_->setValue(static_cast<int>(std::lround(brush.feather() * kFeatherSteps)));
    }
    brushReadout_->setText(brushText(model_->brush().size()));
    featherReadout_->setText(featherText(model_->brush().feather()));
    (model_->brush().erases() ? eraser_ : paint_)->setChecked(true);
    clear_->setEnabled(model_->maskHasPaint());

    notice_->setText(model_->notice());
    notice_->setVisible(!model_->notice().isEmpty());
    const QString& detail = model_->messageDetail();
    detail_->setText(detail_->fontMetrics().elidedText(detail, Qt::ElideMiddle, kDetailWidth));
    detail_->setToolTip(detail);
    detail_->setVisible(model_->message() && !detail.isEmpty());
    if (model_->message()) {
        status_->setText(*model_->message());
        setTextColor(status_, kWarningRed, true);
    } else if (model_->passes() > 0) {
        status_->setText(passesText(model_->passes()));
        setTextColor(status_, secondaryTextColor(this));
    } else {
        status_->clear();
    }
    setEnabled(model_->hasImage() && !model_->isBusy());
}

} // namespace skivo
