/*
 * Lays out the brush controls and the status texts in a bar under the editor, and keeps both in
 * step with the editor's state. User input goes one way, from sliders and buttons into the brush
 * or the mask; what the bar displays comes back the other way, when the brush, the document or the
 * activity signals a change and refreshBrush() or refreshStatus() reads the state anew. The texts
 * live in one container widget that arrange() moves between the controls' row and a row below it,
 * after a resize or a new view readout.
 */
#include "app/bottom_bar.h"

#include "editor/editor.h"
#include "app/elided_label.h"
#include "app/icons.h"
#include "app/photo_size_text.h"
#include "app/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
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

// The steps are integer fractions of the range: over a range of 1000 units an arrow key moves by
// 10 and a page step by 100.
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
    // Auto-exclusive buttons exclude each other only among siblings, so both halves of the toggle
    // need the same parent. Checking one then unchecks the other.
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

// The slots and refreshes use the editor without a null check for as long as the bar exists, so it
// must be non-null and outlive the bar.
BottomBar::BottomBar(Editor* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFont(calloutFont());

    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(14, 9, 14, 9);
    rows_->setSpacing(6);
    top_ = new QHBoxLayout;
    top_->setSpacing(kSpacing);
    rows_->addLayout(top_);

    controls_ = new QWidget(this);
    auto* bar = new QHBoxLayout(controls_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(kSpacing);

    QHBoxLayout* brushGroup = group(bar);
    auto* dot = new QLabel(controls_);
    dot->setPixmap(iconPixmap(bundledIcon(QStringLiteral("circle-filled")), 14, this));
    dot->setFixedSize(14, 14);
    dot->setScaledContents(false);
    // QSlider holds whole numbers, so size and feather are stored multiplied by their step counts
    // and divided by them again in the valueChanged handlers below.
    brush_ = slider(int(Brush::kMinSize * kBrushSteps), int(Brush::kMaxSize * kBrushSteps), 150,
                    controls_);
    brushReadout_ = readout(46, controls_);
    brushGroup->addWidget(dot);
    brushGroup->addWidget(fixedLabel(QStringLiteral("Brush"), 38, controls_));
    brushGroup->addWidget(brush_);
    brushGroup->addWidget(brushReadout_);

    QHBoxLayout* featherGroup = group(bar);
    feather_ = slider(int(Brush::kMinFeather * kFeatherSteps),
                      int(Brush::kMaxFeather * kFeatherSteps), 130, controls_);
    featherReadout_ = readout(36, controls_);
    featherGroup->addWidget(fixedLabel(QStringLiteral("Feather"), 50, controls_));
    featherGroup->addWidget(feather_);
    featherGroup->addWidget(featherReadout_);

    QHBoxLayout* modeGroup = group(bar);
    modeGroup->setSpacing(0);
    paint_ = modeButton(QStringLiteral("Paint"), QStringLiteral("Paint the mask (E switches)"),
                        controls_);
    eraser_ = modeButton(QStringLiteral("Erase paint"),
                         QStringLiteral("Take paint away from the mask; the right button always "
                                        "does (E switches)"),
                         controls_);
    modeGroup->addWidget(paint_);
    modeGroup->addWidget(eraser_);

    clear_ = new QPushButton(themedIcon(QStringLiteral("edit-clear")), QStringLiteral("Clear mask"),
                             controls_);
    clear_->setAutoDefault(false);
    clear_->setMinimumWidth(clear_->sizeHint().width() + 14);
    bar->addWidget(clear_);
    // The controls keep their size; the texts beside them give way.
    controls_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    top_->addWidget(controls_);
    // Takes up the spare width when the texts sit in the row below, so the controls stay at the
    // left.
    top_->addStretch(1);

    texts_ = new QWidget(this);
    auto* texts = new QHBoxLayout(texts_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(10);

    notice_ = new ElidedLabel(texts_);
    notice_->setObjectName("notice");
    // A confirmation gives way to a message beside it.
    notice_->setMaximumWidth(kNoticeWidth);
    makeSecondary(notice_);
    texts->addWidget(notice_);

    status_ = new ElidedLabel(texts_);
    status_->setObjectName("status");
    texts->addWidget(status_);

    detail_ = new ElidedLabel(texts_);
    detail_->setObjectName("detail");
    detail_->setFont(captionFont());
    detail_->setMaximumWidth(kDetailWidth);
    makeSecondary(detail_);
    texts->addWidget(detail_);
    texts->addStretch(1);

    view_ = new QLabel(texts_);
    view_->setObjectName("view");
    view_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    view_->setFont(captionFont());
    // A readout is never cut: it keeps its whole text's width.
    view_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    makeSecondary(view_);
    texts->addWidget(view_);
    // The bar starts in its one-row form; arrange() corrects that once a width or a readout is
    // known.
    top_->addWidget(texts_, 1);

    // The sliders set the brush continuously while they move.
    connect(brush_, &QSlider::valueChanged, this,
            [this](int v) { editor_->brush().setSize(double(v) / kBrushSteps); });
    connect(feather_, &QSlider::valueChanged, this,
            [this](int v) { editor_->brush().setFeather(double(v) / kFeatherSteps); });
    // A click is the user's next action: an old message has had its say.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{paint_, eraser_, clear_})
        connect(b, &QAbstractButton::clicked, this, [this] {
            // Connected ahead of the handlers below, and Qt calls slots in connection order: the
            // old message goes first, so one set by the action itself stays visible.
            if (editor_->activity().message())
                editor_->activity().setMessage(std::nullopt);
        });
    // clicked, unlike toggled, isn't emitted by setChecked(), so refreshBrush() can check a button
    // without writing the mode back to the brush.
    connect(paint_, &QToolButton::clicked, this, [this] { editor_->brush().setErases(false); });
    connect(eraser_, &QToolButton::clicked, this, [this] { editor_->brush().setErases(true); });
    connect(clear_, &QPushButton::clicked, this, [this] { editor_->clearMask(); });
    connect(&editor_->brush(), &Brush::changed, this, &BottomBar::refreshBrush);
    connect(&editor_->document(), &Document::changed, this, &BottomBar::refreshStatus);
    connect(&editor_->activity(), &Activity::changed, this, &BottomBar::refreshStatus);
    refreshBrush();
    refreshStatus();
}

// The cast drops the fraction: a size of 48.9 reads "48 px".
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
    // The limit is 9.95 because one decimal would round from there to "10.0%". A scale of 0.0994
    // reads "9.9%", and 0.0996 already reads "10%".
    return percent < 9.95 ? QStringLiteral("%1%").arg(percent, 0, 'f', 1)
                          : QStringLiteral("%1%").arg(std::lround(percent));
}

// Without a scale there is no view to describe and the readout is emptied. Both paths end in
// arrange(), since the readout's width counts in fitsOneRow().
void BottomBar::showView(std::optional<double> scale, QSize photo, QSize working) {
    if (!scale) {
        view_->clear();
        arrange();
        return;
    }
    view_->setText(viewText(*scale, photo, working));
    arrange();
}

// One row while the controls, the view readout and some room for a message fit side by
// side; otherwise the texts take a row of their own under the controls. Only the width
// decides, so a message coming or going never changes the bar's height.
bool BottomBar::fitsOneRow(int width) const {
    const QMargins m = rows_->contentsMargins();
    const int needed = m.left() + controls_->sizeHint().width() + kSpacing +
                       view_->sizeHint().width() + kMessageRoom + m.right();
    return width >= needed;
}

void BottomBar::arrange() {
    const bool one = fitsOneRow(width());
    // Membership in the top row is the only record of the current form. If it already matches,
    // nothing is moved and no layout work is caused.
    if (one == (top_->indexOf(texts_) >= 0))
        return;
    if (one) {
        // removeWidget() only takes the container out of the layout; it keeps its parent and
        // contents, and is added to the other layout right after.
        rows_->removeWidget(texts_);
        top_->addWidget(texts_, 1);
    } else {
        top_->removeWidget(texts_);
        rows_->addWidget(texts_);
    }
}

void BottomBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// The narrowest the bar gets is with the texts under the controls.
QSize BottomBar::minimumSizeHint() const {
    // In one row the layout's own minimum spans controls and texts side by side, which could stop
    // a window from getting narrow enough for arrange() to split them. Only the height is taken
    // from it.
    const QMargins m = rows_->contentsMargins();
    const int width = std::max(controls_->sizeHint().width(), texts_->minimumSizeHint().width());
    return {m.left() + width + m.right(), QWidget::minimumSizeHint().height()};
}

bool BottomBar::oneRow() const {
    return top_->indexOf(texts_) >= 0;
}

QString BottomBar::viewText(double scale, QSize photo, QSize working) {
    // An empty size on either side counts as not reduced, which also keeps the division below away
    // from a zero photo width. For a photo 6000 wide edited at 3000, a scale of 1.0 reads 50%.
    const bool reduced = !photo.isEmpty() && !working.isEmpty() && photo != working;
    // The percentage reads against the photo as taken: 100% is one of its pixels per point.
    const double ofPhoto = reduced ? scale * working.width() / photo.width() : scale;
    QString size = photoSizeText(photo, working);
    // Past the working picture's own size the view has no more detail to show.
    if (reduced && scale > 1.0 + 1e-9)
        size.replace(QStringLiteral("\n"), QStringLiteral("\nEdited picture shown enlarged – "));
    return QStringLiteral("%1   %2").arg(zoomText(ofPhoto), size);
}

QString BottomBar::passesText(qint64 passes) {
    return QStringLiteral("%1 erase pass%2").arg(passes).arg(passes == 1 ? "" : "es");
}

void BottomBar::refreshBrush() {
    {
        // Reflect the brush without writing back a value rounded to the slider's steps.
        const QSignalBlocker blockBrush(brush_);
        const QSignalBlocker blockFeather(feather_);
        const Brush& brush = editor_->brush();
        // A handle the user is holding is left alone, so a brush change arriving during the drag
        // can't pull it from under the pointer. The readouts below are updated either way, from
        // the brush's exact value.
        if (!brush_->isSliderDown())
            brush_->setValue(static_cast<int>(std::lround(brush.size() * kBrushSteps)));
        if (!feather_->isSliderDown())
            feather_->setValue(static_cast<int>(std::lround(brush.feather() * kFeatherSteps)));
    }
    brushReadout_->setText(brushText(editor_->brush().size()));
    featherReadout_->setText(featherText(editor_->brush().feather()));
    (editor_->brush().erases() ? eraser_ : paint_)->setChecked(true);
}

void BottomBar::refreshStatus() {
    clear_->setEnabled(editor_->document().maskHasPaint());

    notice_->setFullText(editor_->activity().notice());
    notice_->setVisible(!editor_->activity().notice().isEmpty());
    const QString& detail = editor_->activity().messageDetail();
    detail_->setFullText(detail);
    // A detail belongs to its message: left over without one, it stays hidden.
    detail_->setVisible(editor_->activity().message() && !detail.isEmpty());
    // A message takes precedence over the pass count, as both share one label. Each sets its own
    // colour, or the count would keep the message's red.
    if (editor_->activity().message()) {
        status_->setFullText(*editor_->activity().message());
        setTextColor(status_, kWarningRed, true);
    } else if (editor_->document().passCount() > 0) {
        status_->setFullText(passesText(editor_->document().passCount()));
        setTextColor(status_, secondaryTextColor(this));
    } else {
        status_->setFullText(QString());
    }
    // Disabling the bar disables its children too, but Qt remembers a child that was disabled on
    // its own: with an unpainted mask, Clear mask stays off when the bar comes back.
    setEnabled(editor_->canChangeBrush());
}

} // namespace skivo
