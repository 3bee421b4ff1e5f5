/*
 * Turns the model manager's state into one row of symbol, progress, text and buttons. The buttons
 * call the manager, Delete after a confirmation and Set URL by way of a prompt, and the manager's
 * two signals lead back to rebuild, which reads the state afresh and sets the whole row from it.
 * The row keeps no copy of the state between rebuilds; only the timer that holds Cancel disabled
 * just after it appears runs on its own.
 */
#include "app/model_banner.h"

#include "app/clamped_label.h"
#include "app/icons.h"
#include "model/lama_source.h"
#include "model/model_manager.h"
#include "app/ui_style.h"
#include "app/url_prompt.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace skivo {

namespace {
constexpr int kSymbolSize = 18;
constexpr int kFailedLines = 3;

// The download is large, and one click or Space on the button would otherwise throw it away.
// Cancel is the default, so Enter keeps the model.
bool confirmDelete(QWidget* parent) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Skivo"),
                    QStringLiteral("Delete the downloaded model?"), QMessageBox::NoButton, parent);
    box.setInformativeText(
        QStringLiteral("Erasing won't work until the model is downloaded again."));
    QPushButton* remove =
        box.addButton(QStringLiteral("Delete model"), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    // Compared with the button itself, so Escape or closing the box counts as keeping the model.
    return box.clickedButton() == remove;
}
} // namespace

ModelBanner::ModelBanner(ModelManager* manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
    setFont(calloutFont());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* rowWidget = new QWidget(this);
    rowWidget->setObjectName("bannerRow");
    rowWidget->setAutoFillBackground(true);
    rowWidget->setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(14, 7, 14, 7);
    row->setSpacing(10);

    symbol_ = new QLabel(rowWidget);
    symbol_->setFixedSize(kSymbolSize, kSymbolSize);
    progress_ = new QProgressBar(rowWidget);
    // Counted in thousandths: a fraction of 0.456 becomes 456, a finer step than whole percents.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(220);
    progress_->setMaximumHeight(8);
    spinner_ = new QProgressBar(rowWidget);
    spinner_->setRange(0, 0); // indeterminate
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 8);
    text_ = new ClampedLabel(kFailedLines, rowWidget);
    text_->setObjectName("bannerText");

    row->addWidget(symbol_);
    row->addWidget(progress_);
    row->addWidget(spinner_);
    // Only the text stretches, which keeps the buttons at the row's far end whatever its length.
    row->addWidget(text_, 1);

    setURL_ = addButton(QStringLiteral("Set URL…"));
    download_ = addButton(QStringLiteral("Download model"));
    cancel_ = addButton(QStringLiteral("Cancel"));
    retry_ = addButton(QStringLiteral("Try again"));
    delete_ = addButton(QStringLiteral("Delete model"));
    for (QPushButton* b : {setURL_, download_, cancel_, retry_, delete_})
        row->addWidget(b);

    connect(setURL_, &QPushButton::clicked, this, [this] {
        UrlPrompt::askURL(window());
        // A failure belongs to the address that failed; another address starts afresh.
        const ModelState state = manager_->state();
        // An empty address means the failure isn't tied to one, so it stays whatever was entered.
        // The comparison is between strings, so state.address has to be in toDisplayString's form
        // for an unchanged address to count as the same.
        if (state.kind == ModelState::failed && !state.address.isEmpty() &&
            state.address != LamaSource::url().toDisplayString())
            manager_->cancelDownload();
    });
    connect(download_, &QPushButton::clicked, manager_, &ModelManager::download);
    connect(retry_, &QPushButton::clicked, manager_, &ModelManager::download);
    connect(cancel_, &QPushButton::clicked, manager_, &ModelManager::cancelDownload);
    // Cancel comes up where Download model was: the second click of a double click on that
    // must not end the download it started.
    cancelGuard_.setSingleShot(true);
    cancelGuard_.setInterval(kCancelGuardMs);
    // Once shown, Cancel is enabled by this timer alone. If the download ends earlier, the timeout
    // only enables a hidden button, and rebuild disables it again at its next appearance.
    connect(&cancelGuard_, &QTimer::timeout, this, [this] { cancel_->setEnabled(true); });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (confirmDelete(window()))
            manager_->deleteModel();
    });

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    outer->addWidget(rowWidget);
    outer->addWidget(divider);

    connect(manager_, &ModelManager::stateChanged, this, &ModelBanner::rebuild);
    connect(manager_, &ModelManager::downloadProgressChanged, this, &ModelBanner::rebuild);
    rebuild();
}

// The button starts as the banner's child; adding it to the row's layout moves it to the row
// widget. It must still be added there, or it would lie unplaced over the row.
QPushButton* ModelBanner::addButton(const QString& title) {
    auto* b = new QPushButton(title, this);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFont(calloutFont());
    // A little air around the title; the default frame hugs it.
    b->setMinimumWidth(b->sizeHint().width() + 14);
    return b;
}

// Runs once at construction and then on each state or progress signal. Every widget's visibility
// is set both ways on each run, since one set only when shown would stay on from an earlier state.
void ModelBanner::rebuild() {
    using S = ModelState;
    const ModelState state = manager_->state();
    const S::Kind kind = state.kind;

    QIcon icon;
    if (kind == S::notDownloaded)
        icon = themedIcon(QStringLiteral("download"));
    else if (kind == S::ready)
        icon = bundledIcon(QStringLiteral("emblem-ok"));
    else if (kind == S::failed)
        icon = bundledIcon(QStringLiteral("dialog-warning"));
    // Downloading and loading choose no icon: the symbol hides, and the bar or the spinner stands
    // in its place.
    symbol_->setPixmap(icon.isNull() ? QPixmap() : iconPixmap(icon, kSymbolSize, this));
    symbol_->setVisible(!icon.isNull());
    progress_->setVisible(kind == S::downloading);
    spinner_->setVisible(kind == S::loading);

    QString text;
    QColor colour = palette().color(QPalette::WindowText);
    switch (kind) {
    case S::notDownloaded:
        text = QStringLiteral("Erasing needs the LaMa inpainting model (downloaded once, then "
                              "works offline).");
        break;
    case S::downloading: {
        const double fraction = manager_->downloadProgress();
        // QProgressBar ignores a value outside its range, so without the bounds a fraction
        // slightly above 1 would leave the bar at its last position instead of full.
        progress_->setValue(qBound(0, static_cast<int>(fraction * 1000), 1000));
        text = downloadingText(fraction, manager_->downloadedBytes(), manager_->downloadSize());
        break;
    }
    case S::loading:
        text = QStringLiteral("Preparing model…");
        break;
    case S::ready:
        text = QStringLiteral("Inpainting model ready (offline).");
        colour = secondaryTextColor(this);
        break;
    case S::failed:
        text = failedText(state);
        colour = kWarningRed;
        break;
    }
    text_->setText(text);
    // What the library underneath said (ONNX Runtime's words), or where a ready model came
    // from and its SHA-256, for whoever looks closer.
    text_->setToolTip(kind == S::failed || kind == S::ready ? state.detail : QString());
    setTextColor(text_, colour);

    // Asked only when it matters: the row rebuilds on every download progress tick.
    const bool installed = kind == S::failed && QFileInfo::exists(ModelManager::compiledURL());
    setURL_->setVisible(kind == S::notDownloaded || kind == S::failed);
    download_->setVisible(kind == S::notDownloaded);
    // Only the step from hidden to shown starts the guard, so this has to come before the
    // setVisible below. Later progress ticks find Cancel shown and leave the timer alone;
    // restarting it on each tick could keep Cancel disabled for the whole download. isVisibleTo
    // looks at the row's own state, even while the window is hidden.
    if (kind == S::downloading && !cancel_->isVisibleTo(this)) {
        cancel_->setEnabled(false);
        cancelGuard_.start();
    }
    cancel_->setVisible(kind == S::downloading);
    retry_->setVisible(kind == S::failed);
    delete_->setVisible(kind == S::ready || installed);
}

QString ModelBanner::downloadingText(double fraction, qint64 received, qint64 size) {
    const QString done =
        QStringLiteral("Downloading model… %1%").arg(static_cast<int>(fraction * 100));
    if (size <= 0)
        return done;
    const QLocale locale;
    return QStringLiteral("%1 (%2 of %3)")
        .arg(done, locale.formattedDataSize(received, 1, QLocale::DataSizeSIFormat),
             locale.formattedDataSize(size, 1, QLocale::DataSizeSIFormat));
}

QString ModelBanner::failedText(const ModelState& state) {
    if (state.address.isEmpty() || state.message.contains(state.address))
        return state.message;
    // Both values go in with one arg call. Chained calls would search the inserted message too,
    // and a "%2F" in it would have its "%2" replaced by the address.
    return QStringLiteral("%1 Address: %2").arg(state.message, state.address);
}

QString ModelBanner::text() const {
    return text_->text();
}

QStringList ModelBanner::buttonTitles() const {
    QStringList titles;
    // The same order as in the constructor's row, which is what makes the titles run left to
    // right; a button moved there has to move here too.
    for (QPushButton* b : {setURL_, download_, cancel_, retry_, delete_})
        if (b->isVisibleTo(this))
            titles << b->text();
    return titles;
}

} // namespace skivo
