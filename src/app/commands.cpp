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

QAction* Commands::action(const QString& title, void (Commands::*run)()) {
    auto* a = new QAction(title, window_);
    connect(a, &QAction::triggered, this, run);
    return a;
}

void Commands::buildMenus(QMenuBar* bar) {
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    menu_.open = action(QStringLiteral("Open…"), &Commands::runOpen);
    menu_.open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    menu_.save = action(QStringLiteral("Save as PNG…"), &Commands::runSave);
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
    menu_.undo = action(QStringLiteral("Undo"), &Commands::runUndo);
    menu_.undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    menu_.redo = action(QStringLiteral("Redo"), &Commands::runRedo);
    menu_.redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit->addAction(menu_.undo);
    edit->addAction(menu_.redo);

    QMenu* image = bar->addMenu(QStringLiteral("&Image"));
    menu_.erase = action(QStringLiteral("Erase Masked Area"), &Commands::runErase);
    menu_.erase->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    menu_.clearMask = action(QStringLiteral("Clear Mask"), &Commands::runClearMask);
    menu_.clearMask->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    menu_.revert = action(QStringLiteral("Revert to Original"), &Commands::runRevert);
    menu_.zoomIn = action(QStringLiteral("Zoom In"), &Commands::runZoomIn);
    menu_.zoomIn->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    menu_.zoomOut = action(QStringLiteral("Zoom Out"), &Commands::runZoomOut);
    menu_.zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    menu_.fit = action(QStringLiteral("Fit to Window"), &Commands::runFit);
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
                       void (Commands::*run)()) {
        QAction* a = run ? action(title, run) : new QAction(title, window_);
        a->setIcon(themedIcon(QString::fromLatin1(icon)));
        a->setToolTip(help.isEmpty() ? title : help);
        toolBar_->addAction(a);
        return a;
    };
    tools_.open = tool("Open", "document-open", "Open an image (Ctrl+O)", &Commands::runOpen);
    tools_.undo = tool("Undo", "edit-undo", "Undo (Ctrl+Z)", &Commands::runUndo);
    tools_.redo = tool("Redo", "edit-redo", "Redo (Ctrl+Shift+Z)", &Commands::runRedo);
    tools_.compare = tool("Compare", "view-split-left-right", "Before / after comparison", nullptr);
    tools_.compare->setCheckable(true);
    connect(tools_.compare, &QAction::toggled, this, [this](bool on) {
        if (on != model_->compare())
            model_->setCompare(on);
    });
    tools_.zoomOut = tool("Zoom Out", "zoom-out", QString(), &Commands::runZoomOut);
    tools_.fit = tool("Fit", "zoom-fit-best", "Fit to window (Ctrl+0)", &Commands::runFit);
    tools_.zoomIn = tool("Zoom In", "zoom-in", QString(), &Commands::runZoomIn);
    tools_.save = tool("Save PNG", "document-save", "Save as PNG (Ctrl+S)", &Commands::runSave);
    tools_.copy = tool("Copy", "edit-copy", "Copy the result to the clipboard", &Commands::runCopy);
    tools_.erase =
        tool("Erase", "tools-wizard", "Erase the masked area (Ctrl+Return)", &Commands::runErase);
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

void Commands::runOpen() {
    openPanel(model_, window_);
}
void Commands::runSave() {
    savePanel(model_, window_);
}
void Commands::runCopy() {
    model_->copyImage();
}
void Commands::runUndo() {
    model_->undo();
}
void Commands::runRedo() {
    model_->redo();
}
void Commands::runErase() {
    model_->erase();
}
void Commands::runClearMask() {
    model_->clearMask();
}
void Commands::runRevert() {
    model_->revertToOriginal();
}
void Commands::runZoomIn() {
    model_->zoomIn();
}
void Commands::runZoomOut() {
    model_->zoomOut();
}
void Commands::runFit() {
    model_->fitToWindow();
}

} // namespace skivo
