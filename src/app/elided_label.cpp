/*
 * Draws one line of text cut to the label's current width. The cut is worked out again at each
 * paint, so a resize leaves no stale text behind.
 */
#include "app/elided_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace skivo {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ElidedLabel::setFullText(const QString& text) {
    setText(text);
    setToolTip(text);
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// Without text the width falls to 0 but the line height stays. A text narrower than the sample
// asks just for its own width.
QSize ElidedLabel::minimumSizeHint() const {
    const QSize whole = sizeHint();
    if (text().isEmpty())
        return {0, whole.height()};
    const int few = fontMetrics().horizontalAdvance(QStringLiteral("Mmm…"));
    return {std::min(whole.width(), few), whole.height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

} // namespace skivo
