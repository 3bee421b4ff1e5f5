/*
 * Builds a fixed-size dialog around one address field and checks its text with LamaSource at two
 * points. checkAddress() runs on each edit to show the reason and switch Save on or off. done(),
 * which both accept() and reject() reach, checks again and is the one place that stores the
 * address.
 */
#include "app/url_prompt.h"

#include "app/icons.h"
#include "model/lama_source.h"
#include "app/ui_style.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace skivo {

UrlPrompt::UrlPrompt(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Skivo"));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("Model download URL"), this);
    QFont headingFont = calloutFont();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto* info = new QLabel(QStringLiteral("Direct https link to the LaMa ONNX model: a .onnx "
                                           "file, or a .zip containing a .onnx or .ort model. "
                                           "Leave empty for the default."),
                            this);
    info->setWordWrap(true);
    info->setFont(captionFont());

    // Shown percent-encoded, so the field holds plain ASCII that can be edited and copied as a
    // URL.
    field_ = new QLineEdit(LamaSource::url().toString(QUrl::FullyEncoded), this);
    field_->setFixedSize(420, 24);
    field_->setCursorPosition(0); // show the address from its scheme on

    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    problem_->setFont(captionFont());
    setTextColor(problem_, kWarningRed);

    auto* buttons = new QDialogButtonBox(this);
    save_ = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    save_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* icon = new QLabel(this);
    icon->setPixmap(iconPixmap(appIcon(), 48, this));
    icon->setAlignment(Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(heading);
    texts->addWidget(info);
    texts->addSpacing(4);
    texts->addWidget(field_);
    texts->addWidget(problem_);
    texts->addSpacing(8);
    texts->addWidget(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts);
    // Wrapped labels get their height from their width, so the widths are fixed before the size
    // hint is taken.
    info->setFixedWidth(420);
    problem_->setFixedWidth(420);
    // The size with room for a reason, so the dialog does not jump while typing.
    problem_->setText(QStringLiteral(" "));
    // Must come before checkAddress(), which empties the label for an acceptable address and would
    // take its line out of the size hint.
    setFixedSize(sizeHint());
    connect(field_, &QLineEdit::textChanged, this, &UrlPrompt::checkAddress);
    // The field got its text in its constructor, before the connection, so the first check is made
    // by hand.
    checkAddress();
}

void UrlPrompt::checkAddress() {
    const QString problem = LamaSource::addressProblem(field_->text());
    problem_->setText(problem);
    save_->setEnabled(problem.isEmpty());
}

// Returning without calling QDialog::done() leaves the dialog open and exec() running. A rejected
// result skips the block, so Cancel and Escape store nothing, even if the text is unacceptable.
void UrlPrompt::done(int result) {
    if (result == QDialog::Accepted) {
        // Enter in the field accepts too; an address Save would refuse keeps the dialog open.
        if (!LamaSource::addressProblem(field_->text()).isEmpty())
            return;
        LamaSource::saveAddress(field_->text());
    }
    QDialog::done(result);
}

// The result of exec() can be ignored because done() has already stored an accepted address by the
// time it returns.
void UrlPrompt::askURL(QWidget* parent) {
    UrlPrompt prompt(parent);
    prompt.exec();
}

} // namespace skivo
