/*
 * Breaks the text into lines with QTextLayout and paints them itself. Measuring and painting both
 * go through linesFor(), so the height asked of the layout matches the lines drawn at that width.
 * Nothing is cached: each call breaks the text again with the current font.
 */
#include "app/clamped_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace skivo {

ClampedLabel::ClampedLabel(int maxLines, QWidget* parent) : QWidget(parent), maxLines_(maxLines) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

QStringList ClampedLabel::linesFor(int width) const {
    QStringList lines;
    if (text_.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics fm(font());
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines_ - 1) {
            // The last visible line takes the rest of the text, elided to the width.
            const QString rest = text_.mid(line.textStart()).simplified();
            lines << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int ClampedLabel::heightForWidth(int w) const {
    // Empty text still takes one line's height.
    const int n = std::max<qsizetype>(1, linesFor(w).size());
    return n * QFontMetrics(font()).lineSpacing();
}

QSize ClampedLabel::sizeHint() const {
    const QFontMetrics fm(font());
    // Long text asks for 900 at most and wraps from there.
    const int w = std::min(fm.horizontalAdvance(text_) + 2, 900);
    return {w, heightForWidth(w)};
}

QSize ClampedLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return {fm.averageCharWidth() * 12, fm.lineSpacing()};
}

void ClampedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    const QStringList lines = visibleLines();
    const int total = lines.size() * fm.lineSpacing();
    // drawText() takes the baseline, hence the ascent: two lines of 20 in a height of 60 start 10
    // down plus the ascent.
    int y = (height() - total) / 2 + fm.ascent();
    for (const QString& line : lines) {
        p.drawText(0, y, line);
        y += fm.lineSpacing();
    }
}

} // namespace skivo
