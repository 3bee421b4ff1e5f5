/*
 * Stacks a dimmed symbol, two lines of text and a button in the middle of the empty canvas. It
 * opens nothing itself: the button's click goes out as openRequested, and whoever is connected to
 * that acts on it.
 */
#include "app/placeholder.h"

#include "app/icons.h"
#include "app/ui_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace skivo {

Placeholder::Placeholder(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto* wand = new QLabel(this);
    wand->setPixmap(iconPixmap(themedIcon(QStringLiteral("tools-wizard")), 54, this));
    wand->setAlignment(Qt::AlignCenter);
    wand->setEnabled(false); // the dimmed, secondary rendering of the symbol

    auto* title = new QLabel(QStringLiteral("Drop a photo here"), this);
    title->setFont(title2Font());
    title->setAlignment(Qt::AlignCenter);

    auto* hint = new QLabel(QStringLiteral("or click Open to choose one"), this);
    hint->setAlignment(Qt::AlignCenter);
    makeSecondary(hint);

    auto* open = new QPushButton(QStringLiteral("Open…"), this);
    open->setAutoDefault(false);
    QFont big = calloutFont();
    // A font sized in pixels reports -1 points and is left unscaled; 10 points become 11.
    big.setPointSizeF(big.pointSizeF() > 0 ? big.pointSizeF() * 1.1 : big.pointSizeF());
    open->setFont(big);
    open->setMinimumSize(112, 34);
    connect(open, &QPushButton::clicked, this, &Placeholder::openRequested);

    // The alignment keeps each item at its own width; without it the button would stretch across
    // the whole widget.
    stack->addWidget(wand, 0, Qt::AlignHCenter);
    stack->addWidget(title, 0, Qt::AlignHCenter);
    stack->addWidget(hint, 0, Qt::AlignHCenter);
    stack->addSpacing(2);
    stack->addWidget(open, 0, Qt::AlignHCenter);
}

} // namespace skivo
