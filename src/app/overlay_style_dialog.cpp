/*
 * Chooses the tint of the mask overlay and hands it to MaskStore through a static call, so it is
 * not tied to one mask; the open mask is then told to retint. The tint comes from the settings in
 * restore, from the photo's pixels in suitPhoto and from the controls in apply, which also saves
 * it. The stored colour key doubles as the sign that a colour was chosen: while it is absent,
 * suitPhoto and the dialog's constructor work the colour out from the picture.
 */
#include "app/overlay_style_dialog.h"

#include "editor/editor.h"
#include "imaging/mask_store.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace skivo {

namespace {

const QString kColourKey = QStringLiteral("view/maskColour");
const QString kOpacityKey = QStringLiteral("view/maskOpacity");

// The name is both the text shown and the value stored, so renaming a colour turns a saved choice
// of it into the first one. The components run from 0 to 1.
struct Colour {
    const char* name;
    float red, green, blue;
};
// Red first: the overlay's colour when a photo leaves the choice open.
constexpr std::array<Colour, 6> kColours{{
    {"Red", 1.0f, 0.15f, 0.25f},
    {"Blue", 0.15f, 0.45f, 1.0f},
    {"Green", 0.1f, 0.85f, 0.3f},
    {"Yellow", 1.0f, 0.85f, 0.1f},
    {"Magenta", 0.9f, 0.2f, 0.9f},
    {"White", 1.0f, 1.0f, 1.0f},
}};

// The match is case-sensitive, and an empty or unknown name gives the first colour: "Blue" gives
// 1, "blue" gives 0.
int colourIndex(const QString& name) {
    for (size_t i = 0; i < kColours.size(); ++i)
        if (name == QLatin1String(kColours[i].name))
            return int(i);
    return 0;
}

void setTint(int colour, int opacity) {
    // A combo box without a current entry reports -1, which would index outside the table. An
    // opacity of 60 is passed on as 0.6.
    const Colour& c = kColours[size_t(std::clamp(colour, 0, int(kColours.size()) - 1))];
    MaskStore::setTint({c.red, c.green, c.blue,
                        float(std::clamp(opacity, OverlayStyleDialog::kMinOpacity,
                                         OverlayStyleDialog::kMaxOpacity)) /
                            100.0f});
}

// What the settings say, held to what is offered.
std::pair<int, int> storedChoice() {
    const QSettings settings;
    const int colour = colourIndex(settings.value(kColourKey).toString());
    bool ok = false;
    int opacity = settings.value(kOpacityKey).toInt(&ok);
    // A missing or non-numeric value fails the conversion. An out-of-range one gives the default,
    // not the nearest limit: 150 becomes 60, not 100.
    if (!ok || opacity < OverlayStyleDialog::kMinOpacity ||
        opacity > OverlayStyleDialog::kMaxOpacity)
        opacity = OverlayStyleDialog::kDefaultOpacity;
    return {colour, opacity};
}

QIcon swatch(const Colour& c) {
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor::fromRgbF(c.red, c.green, c.blue));
    QPainter p(&pixmap);
    p.setPen(QColor(0, 0, 0, 90));
    // drawRect's outline reaches one pixel past the given width and height, so 15 puts it on the
    // last row and column of the 16.
    p.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

} // namespace

QStringList OverlayStyleDialog::colourNames() {
    QStringList names;
    for (const Colour& c : kColours)
        names << QString::fromLatin1(c.name);
    return names;
}

void OverlayStyleDialog::restore() {
    const auto [colour, opacity] = storedChoice();
    setTint(colour, opacity);
}

// Expects four bytes a pixel, red, green and blue first, with no padding between rows. A picture
// without pixels, or with fewer bytes than its size calls for, gives the first colour instead of a
// read past the end.
int OverlayStyleDialog::contrastingColour(const PixelImage& picture) {
    const int64_t pixels = picture.width * picture.height;
    if (pixels <= 0 || picture.data.size() < size_t(4 * pixels))
        return 0;
    // About 20000 pixels spread over the picture are plenty to tell its colours.
    const int64_t step = std::max<int64_t>(1, pixels / 20000);
    std::array<int64_t, kColours.size()> near{};
    const uint8_t* bytes = picture.data.data();
    // At 3072 × 2048 the step is 6291456 / 20000 = 314, which makes 20037 samples; below 40000
    // pixels every pixel is looked at.
    for (int64_t i = 0; i < pixels; i += step) {
        const uint8_t* px = bytes + 4 * i;
        for (size_t c = 0; c < kColours.size(); ++c) {
            // The distance stays squared: pure red against the offered Red gives 0 + 0.0225 +
            // 0.0625 = 0.085, which counts as near.
            const float dr = px[0] / 255.0f - kColours[c].red;
            const float dg = px[1] / 255.0f - kColours[c].green;
            const float db = px[2] / 255.0f - kColours[c].blue;
            // Within about a third of the cube's edge the tint would blend in.
            if (dr * dr + dg * dg + db * db < 0.12f)
                ++near[c];
        }
    }
    // The first of equal counts wins: an even mid-grey is near none of the six, so it gets Red.
    return int(std::min_element(near.begin(), near.end()) - near.begin());
}

void OverlayStyleDialog::suitPhoto(Editor& editor) {
    const auto& picture = editor.document().current();
    if (!picture || QSettings().contains(kColourKey))
        return;
    // Nothing is written to the settings here, so the next photo is judged by its own pixels
    // again. The stored opacity still holds.
    setTint(contrastingColour(*picture), storedChoice().second);
    if (MaskStore* mask = editor.document().mask())
        mask->retint();
}

OverlayStyleDialog::OverlayStyleDialog(Editor* editor, QWidget* canvas, QWidget* parent)
    : QDialog(parent), editor_(editor), canvas_(canvas) {
    setWindowTitle(QStringLiteral("Mask Overlay"));
    colour_ = new QComboBox(this);
    for (const Colour& c : kColours)
        colour_->addItem(swatch(c), QString::fromLatin1(c.name));
    opacity_ = new QSlider(Qt::Horizontal, this);
    opacity_->setRange(kMinOpacity, kMaxOpacity);
    opacity_->setPageStep(10);
    opacity_->setMinimumWidth(200);
    percent_ = new QLabel(this);
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")));

    auto [colour, opacity] = storedChoice();
    // Nothing chosen yet: the colour the open photo shows its paint in.
    const auto& picture = editor_->document().current();
    if (picture && !QSettings().contains(kColourKey))
        colour = contrastingColour(*picture);
    colour_->setCurrentIndex(colour);
    opacity_->setValue(opacity);
    percent_->setText(QStringLiteral("%1%").arg(opacity));

    auto* opacityRow = new QHBoxLayout;
    opacityRow->addWidget(opacity_, 1);
    opacityRow->addWidget(percent_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Colour:"), colour_);
    form->addRow(QStringLiteral("Opacity:"), opacityRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Connected only after the controls have their starting values. Earlier, setting them would
    // call apply, which would save the suggested colour as if it had been chosen.
    connect(colour_, &QComboBox::currentIndexChanged, this, &OverlayStyleDialog::apply);
    connect(opacity_, &QSlider::valueChanged, this, &OverlayStyleDialog::apply);
}

// Either control saves both values, so moving only the slider also fixes the colour shown for
// later photos. The new tint is set before the mask is retinted and the canvas repainted.
void OverlayStyleDialog::apply() {
    percent_->setText(QStringLiteral("%1%").arg(opacity_->value()));
    setTint(colour_->currentIndex(), opacity_->value());
    QSettings settings;
    settings.setValue(kColourKey, colourNames().value(colour_->currentIndex()));
    settings.setValue(kOpacityKey, opacity_->value());
    if (MaskStore* mask = editor_->document().mask())
        mask->retint();
    if (canvas_)
        canvas_->update();
}

} // namespace skivo
