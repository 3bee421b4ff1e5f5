#include "commands.h"

#include "file_panels.h"
#include "icons.h"
#include "model_observer.h"
#include "skivo_model.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

namespace skivo {

Commands::Commands(SkivoModel* model, QMainWindow* window)
    : QObject(window), model_(model), window_(window) {
    buildMenus(window->menuBar());
    buildToolbar();
    observeModel(model_, this, [this] { refresh(); });
    refresh();
}

QAction* Commands::action(const QString& title, std::function<void()> run) {
    auto* a = new QAction(title, window_);
    if (run)
        connect(a, &QAction::triggered, this, std::move(run));
    return a;
}

void Commands::buildMenus(QMenuBar* bar) {
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    menu_.open = action(QStringLiteral("Open…"), [this] { openPanel(model_, window_); });
    menu_.open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    menu_.save = action(QStringLiteral("Save as PNG…"), [this] { savePanel(model_, window_); });
    menu_.save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    menu_.quit = new QAction(QStringLiteral("Quit"), window_);
    menu_.quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    menu_.quit->setMenuRole(QAction::QuitRole);
    connect(menu_.quit, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);
    file->addAction(menu_.open);
    file->addAction(menu_.save);
    file->addSeparator();
    file->addAction(menu_.quit);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    menu_.undo = action(QStringLiteral("Undo"), [this] { model_->undo(); });
    menu_.undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    menu_.redo = action(QStringLiteral("Redo"), [this] { model_->redo(); });
    menu_.redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit->addAction(menu_.undo);
    edit->addAction(menu_.redo);

    QMenu* image = bar->addMenu(QStringLiteral("&Image"));
    menu_.erase = action(QStringLiteral("Erase Masked Area"), [this] { model_->erase(); });
    menu_.erase->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    menu_.clearMask = action(QStringLiteral("Clear Mask"), [this] { model_->clearMask(); });
    menu_.clearMask->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    menu_.revert =
        action(QStringLiteral("Revert to Original"), [this] { model_->revertToOriginal(); });
    menu_.zoomIn = action(QStringLiteral("Zoom In"), [this] { model_->zoomIn(); });
    menu_.zoomIn->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    menu_.zoomOut = action(QStringLiteral("Zoom Out"), [this] { model_->zoomOut(); });
    menu_.zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    menu_.fit = action(QStringLiteral("Fit to Window"), [this] { model_->fitToWindow(); });
    menu_.fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    image->addAction(menu_.erase);
    image->addAction(menu_.clearMask);
    image->addAction(menu_.revert);
    image->addSeparator();
    image->addAction(menu_.zoomIn);
    image->addAction(menu_.zoomOut);
    image->addAction(menu_.fit);
}

void Commands::buildToolbar() {
    toolBar_ = new QToolBar(QStringLiteral("Toolbar"), window_);
    toolBar_->setObjectName("mainToolbar");
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(22, 22));
    toolBar_->toggleViewAction()->setVisible(false);
    window_->setContextMenuPolicy(Qt::NoContextMenu);
    window_->addToolBar(Qt::TopToolBarArea, toolBar_);

    auto tool = [this](const QString& title, const char* icon, const QString& help,
                       std::function<void()> run) {
        QAction* a = action(title, std::move(run));
        a->setIcon(themedIcon(QString::fromLatin1(icon)));
        a->setToolTip(help.isEmpty() ? title : help);
        toolBar_->addAction(a);
        return a;
    };
    tools_.open = tool("Open", "document-open", "Open an image (Ctrl+O)",
                       [this] { openPanel(model_, window_); });
    tools_.undo = tool("Undo", "edit-undo", "Undo (Ctrl+Z)", [this] { model_->undo(); });
    tools_.redo = tool("Redo", "edit-redo", "Redo (Ctrl+Shift+Z)", [this] { model_->redo(); });
    tools_.compare = tool("Compare", "view-split-left-right", "Before / after comparison", nullptr);
    tools_.compare->setCheckable(true);
    connect(tools_.compare, &QAction::toggled, this, [this](bool on) {
        if (on != model_->compare())
            model_->setCompare(on);
    });
    tools_.zoomOut = tool("Zoom Out", "zoom-out", QString(), [this] { model_->zoomOut(); });
    tools_.fit =
        tool("Fit", "zoom-fit-best", "Fit to window (Ctrl+0)", [this] { model_->fitToWindow(); });
    tools_.zoomIn = tool("Zoom In", "zoom-in", QString(), [this] { model_->zoomIn(); });
    tools_.save = tool("Save PNG", "document-save", "Save as PNG (Ctrl+S)",
                       [this] { savePanel(model_, window_); });
    tools_.copy = tool("Copy", "edit-copy", "Copy the result to the clipboard",
                       [this] { model_->copyImage(); });
    tools_.erase = tool("Erase", "tools-wizard", "Erase the masked area (Ctrl+Return)",
                        [this] { model_->erase(); });
}

void Commands::refresh() {
    const bool busy = model_->isBusy();
    const bool image = model_->hasImage();
    const bool undo = model_->canUndo() && !busy;
    const bool redo = model_->canRedo() && !busy;
    const bool paint = model_->maskHasPaint() && !busy;

    menu_.undo->setEnabled(undo);
    menu_.redo->setEnabled(redo);
    menu_.save->setEnabled(image);
    menu_.erase->setEnabled(paint);
    menu_.clearMask->setEnabled(paint);
    menu_.revert->setEnabled(model_->edited() && !busy);

    tools_.undo->setEnabled(undo);
    tools_.redo->setEnabled(redo);
    tools_.compare->setEnabled(model_->edited());
    {
        const QSignalBlocker block(tools_.compare);
        tools_.compare->setChecked(model_->compare());
    }
    for (QAction* a : {tools_.zoomOut, tools_.fit, tools_.zoomIn, tools_.save, tools_.copy})
        a->setEnabled(image);
    tools_.erase->setEnabled(paint);
}

} // namespace skivo
