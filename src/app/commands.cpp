#include "app/commands.h"

#include "app/about_box.h"
#include "canvas/canvas_widget.h"
#include "app/drop_intake.h"
#include "editor/editor.h"
#include "app/export_panel.h"
#include "app/file_panels.h"
#include "app/icons.h"
#include "app/overlay_style_dialog.h"
#include "app/shortcuts_dialog.h"
#include "app/unsaved_work_guard.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <algorithm>
#include <optional>

namespace skivo {

namespace {

using Rule = bool (*)(const Editor&);

bool always(const Editor&) {
    return true;
}
// The toolbar's view buttons wait for a photo (the menu items work without one).
bool withImage(const Editor& e) {
    return e.document().hasPicture();
}
bool erasesPaint(const Editor& e) {
    return e.brush().erases();
}
// One of the editor's rules, as the table holds it.
template <bool (Editor::*can)() const> bool rule(const Editor& e) {
    return (e.*can)();
}

// How many times the photo as taken is the size of the working picture: Actual Size shows
// one photo pixel per view point, so a reduced working picture shows enlarged.
double photoPixelsPerPicturePixel(const Editor& e) {
    const auto& picture = e.document().current();
    const QSize photo = e.document().photoSize();
    if (!picture || picture->width == 0 || photo.isEmpty())
        return 1.0;
    return double(photo.width()) / double(picture->width);
}

// The menus, top to bottom; nothing stands for a separator.
struct MenuLayout {
    const char* title;
    // Each command named here needs a row in the table, since the menus look its action up.
    std::vector<std::optional<Command>> items;
};
const std::vector<MenuLayout>& menuLayout() {
    static const std::vector<MenuLayout> menus = {
        {"&File",
         {Command::open, Command::save, Command::exportPhoto, std::nullopt, Command::quit}},
        {"&Edit", {Command::undo, Command::redo, std::nullopt, Command::copy, Command::paste}},
        {"&View",
         {Command::compare, std::nullopt, Command::zoomIn, Command::zoomOut, Command::fit,
          Command::actualSize, std::nullopt, Command::maskOverlay, std::nullopt,
          Command::fullScreen}},
        {"&Image", {Command::erase, Command::clearMask, Command::revert}},
        {"&Help", {Command::shortcuts, Command::about}},
    };
    return menus;
}

// The toolbar, left to right.
constexpr Command kToolbarLayout[] = {Command::open,    Command::undo,    Command::redo,
                                      Command::compare, Command::zoomOut, Command::fit,
                                      Command::zoomIn,  Command::save,    Command::exportPhoto,
                                      Command::copy,    Command::erase};

// Lets a bare key such as Escape and a combination such as Ctrl+O be written alike in the table,
// as both convert to QKeyCombination.
QKeySequence keys(QKeyCombination combination) {
    return QKeySequence(combination);
}

} // namespace

// One command's description, read only while the constructor runs. A row sets either run or
// toggle, and makeAction() connects just one of them. Fields left out keep their defaults, so a
// row without a rule is enabled at all times.
struct Commands::Row {
    Command command{};
    QString text{};      // the menu item; empty: on the toolbar only
    QString toolTitle{}; // the toolbar button's title (the action's iconText); empty: menu only
    QList<QKeySequence> shortcuts{};
    const char* icon = nullptr; // theme name of the toolbar button's icon
    QString toolTip{};          // the toolbar button's tooltip; empty: its title
    Rule enabled = always;
    // The toolbar button's rule where it differs from the menu item's; the button is then an
    // action of its own (without shortcuts).
    Rule toolEnabled = nullptr;
    std::function<void()> run{};
    // A toggle: the editor state it shows and how it sets it.
    Rule checked = nullptr;
    // Receives the new checked state. A row may have a toggle without a checked rule; refresh()
    // then leaves its tick alone.
    std::function<void(bool)> toggle{};
};

std::vector<Commands::Row> Commands::table() {
    Editor* m = editor_;
    QMainWindow* w = window_;
    CanvasWidget* c = canvas_;
    UnsavedWorkGuard* g = guard_;
    return {
        {.command = Command::open,
         .text = "&Open…",
         .toolTitle = "Open",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_O)},
         .icon = "document-open",
         .toolTip = "Open an image (Ctrl+O)",
         .run =
             [m, w, g] {
                 g->proceedWhenSafe(UnsavedWorkGuard::Next::opening, [m, w] { openPanel(m, w); });
             }},
        {.command = Command::save,
         .text = "&Save as PNG…",
         .toolTitle = "Save PNG",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_S)},
         .icon = "document-save",
         .toolTip = "Save as PNG (Ctrl+S)",
         .enabled = rule<&Editor::canSave>,
         .run = [m, w] { savePanel(m, w); }},
        // The photo at its full size with the erase passes, in a format of the user's choice.
        {.command = Command::exportPhoto,
         .text = "&Export…",
         .toolTitle = "Export",
         .shortcuts = {keys(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
         .icon = "document-export",
         .toolTip = "Export the photo at its full size (Ctrl+Shift+E)",
         .enabled = rule<&Editor::canExport>,
         .run = [m, w] { exportPanel(m, w); }},
        {.command = Command::quit,
         .text = "&Quit",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_Q)},
         // The last window closing ends the application.
         .run = [w] { w->close(); }},
        {.command = Command::undo,
         .text = "&Undo",
         .toolTitle = "Undo",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_Z)},
         .icon = "edit-undo",
         .toolTip = "Undo (Ctrl+Z)",
         .enabled = rule<&Editor::canUndo>,
         .run = [m] { m->undo(); }},
        {.command = Command::redo,
         .text = "&Redo",
         .toolTitle = "Redo",
         .shortcuts = {keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
         .icon = "edit-redo",
         .toolTip = "Redo (Ctrl+Shift+Z)",
         .enabled = rule<&Editor::canRedo>,
         .run = [m] { m->redo(); }},
        {.command = Command::erase,
         .text = "&Erase Masked Area",
         .toolTitle = "Erase",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_Return), keys(Qt::CTRL | Qt::Key_Enter)},
         .icon = "tools-wizard",
         .toolTip = "Erase the masked area (Ctrl+Return)",
         .enabled = rule<&Editor::canErase>,
         .run = [m] { m->erase(); }},
        {.command = Command::cancelErase,
         .text = "Cancel Erase",
         .shortcuts = {keys(Qt::Key_Escape)},
         .enabled = rule<&Editor::canCancelErase>,
         .run = [m] { m->cancelErase(); }},
        {.command = Command::clearMask,
         .text = "&Clear Mask",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_Backspace)},
         .enabled = rule<&Editor::canClearMask>,
         .run = [m] { m->clearMask(); }},
        {.command = Command::revert,
         .text = "&Revert to Original",
         .enabled = rule<&Editor::canRevert>,
         .run = [m] { m->revertToOriginal(); }},
        // The view commands work before a photo is open (they set the next photo's view);
        // only the toolbar's buttons wait for one.
        {.command = Command::zoomIn,
         .text = "Zoom &In",
         .toolTitle = "Zoom In",
         // The plain key as image viewers have it, too.
         .shortcuts = {keys(Qt::CTRL | Qt::Key_Plus), keys(Qt::CTRL | Qt::Key_Equal),
                       keys(Qt::Key_Plus)},
         .icon = "zoom-in",
         .toolEnabled = withImage,
         .run = [c] { c->view().zoomIn(); }},
        {.command = Command::zoomOut,
         .text = "Zoom &Out",
         .toolTitle = "Zoom Out",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_Minus), keys(Qt::Key_Minus)},
         .icon = "zoom-out",
         .toolEnabled = withImage,
         .run = [c] { c->view().zoomOut(); }},
        {.command = Command::fit,
         .text = "&Fit to Window",
         .toolTitle = "Fit",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_0), keys(Qt::Key_F)},
         .icon = "zoom-fit-best",
         .toolTip = "Fit to window (Ctrl+0)",
         .toolEnabled = withImage,
         .run = [c] { c->view().fit(); }},
        {.command = Command::actualSize,
         .text = "&Actual Size",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_1), keys(Qt::Key_1)},
         .run = [m, c] { c->view().actualSize(photoPixelsPerPicturePixel(*m)); }},
        // The colour and opacity of the painted mask, for photos where the red is hard to see.
        {.command = Command::maskOverlay,
         .text = "&Mask Overlay…",
         .run =
             [m, c, w] {
                 OverlayStyleDialog dialog(m, c, w);
                 dialog.exec();
             }},
        {.command = Command::fullScreen,
         .text = "F&ull Screen",
         .shortcuts = {keys(Qt::Key_F11)},
         .toggle =
             [w](bool on) {
                 w->setWindowState(on ? w->windowState() | Qt::WindowFullScreen
                                      : w->windowState() & ~Qt::WindowFullScreen);
             }},
        // Escape leaves compare, unless an erase runs: then it cancels that first.
        {.command = Command::leaveCompare,
         .text = "Leave Compare",
         .shortcuts = {keys(Qt::Key_Escape)},
         .enabled = rule<&Editor::canLeaveCompare>,
         .run = [m] { m->setCompare(false); }},
        {.command = Command::compare,
         .text = "&Compare Before / After",
         .toolTitle = "Compare",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_B)},
         .icon = "view-split-left-right",
         .toolTip = "Before / after comparison",
         .enabled = rule<&Editor::canCompare>,
         .checked = rule<&Editor::compare>,
         .toggle =
             [m](bool on) {
                 if (on != m->compare())
                     m->setCompare(on);
             }},
        {.command = Command::copy,
         .text = "&Copy",
         .toolTitle = "Copy",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_C)},
         .icon = "edit-copy",
         .toolTip = "Copy the result to the clipboard",
         .enabled = rule<&Editor::canCopy>,
         .run = [m] { m->copyImage(); }},
        // Opens the clipboard's image as a drop of it would (a load refuses while busy).
        {.command = Command::paste,
         .text = "&Paste",
         .shortcuts = {keys(Qt::CTRL | Qt::Key_V)},
         .run = [m, g] { pasteClipboard(m, g); }},
        {.command = Command::shortcuts,
         .text = "&Keyboard Shortcuts",
         .run =
             [this, w] {
                 ShortcutsDialog dialog(shortcutList(), w);
                 dialog.exec();
             }},
        {.command = Command::about, .text = "&About Skivo", .run = [w] { showAbout(w); }},
        // The bottom bar's Paint / Erase paint toggle, from the keyboard.
        {.command = Command::eraserMode,
         .text = "Erase Paint",
         .shortcuts = {keys(Qt::Key_E)},
         .enabled = rule<&Editor::canChangeBrush>,
         .checked = erasesPaint,
         .toggle = [m](bool on) { m->brush().setErases(on); }},
    };
}

Commands::Commands(Editor* editor, QMainWindow* window, CanvasWidget* canvas,
                   UnsavedWorkGuard* guard)
    : QObject(window), editor_(editor), window_(window), canvas_(canvas), guard_(guard) {
    OverlayStyleDialog::restore();
    // Once a photo is open (not on every change of the document: strokes send many).
    connect(&editor_->io(), &DocumentIO::openFinished, this, [this](bool opened) {
        if (opened)
            OverlayStyleDialog::suitPhoto(*editor_);
    });
    for (const Row& row : table()) {
        commands_.push_back(row.command);
        QAction* a = makeAction(row, row.text.isEmpty() ? row.toolTitle : row.text);
        a->setShortcuts(row.shortcuts);
        bound_.push_back({a, row.enabled, row.checked});
        QAction* tool = a;
        if (row.toolEnabled) {
            tool = makeAction(row, row.toolTitle);
            bound_.push_back({tool, row.toolEnabled, row.checked});
        }
        actions_.push_back(a);
        toolActions_.push_back(tool);
    }
    buildMenus();
    buildToolbar();
    // Commands with a shortcut only (Escape cancels an erase) belong to the window.
    for (QAction* a : actions_)
        if (a->associatedObjects().isEmpty())
            window_->addAction(a);
    // What the rules read.
    connect(&editor_->brush(), &Brush::changed, this, &Commands::refresh);
    connect(&editor_->document(), &Document::changed, this, &Commands::refresh);
    connect(&editor_->activity(), &Activity::changed, this, &Commands::refresh);
    connect(editor_, &Editor::compareChanged, this, &Commands::refresh);
    refresh();
}

QAction* Commands::makeAction(const Row& row, const QString& text) {
    auto* a = new QAction(text, window_);
    if (!row.toolTitle.isEmpty()) {
        a->setIconText(row.toolTitle);
        a->setIcon(themedIcon(QString::fromLatin1(row.icon)));
        a->setIconVisibleInMenu(false); // the menus show no icons
        a->setToolTip(row.toolTip.isEmpty() ? row.toolTitle : row.toolTip);
    }
    if (row.command == Command::quit)
        a->setMenuRole(QAction::QuitRole);
    // Each command is the user's next action: an old message has had its say (the command
    // may set a new one).
    connect(a, &QAction::triggered, this, [this] {
        if (editor_->activity().message())
            editor_->activity().setMessage(std::nullopt);
    });
    if (row.toggle) {
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, row.toggle);
    } else {
        connect(a, &QAction::triggered, this, row.run);
    }
    return a;
}

size_t Commands::indexOf(Command command) const {
    // A command without a row yields commands_.size(), one past the end, and the callers index
    // with the result unchecked. Every Command value that is looked up therefore needs a row. With
    // the present table, open gives 0 and undo gives 4.
    return size_t(std::find(commands_.begin(), commands_.end(), command) - commands_.begin());
}

QAction* Commands::action(Command command) const {
    return actions_[indexOf(command)];
}

QList<QPair<QString, QString>> Commands::shortcutList() const {
    QList<QPair<QString, QString>> rows;
    for (const QAction* a : actions_) {
        if (a->shortcuts().isEmpty())
            continue;
        QStringList keys;
        for (const QKeySequence& k : a->shortcuts())
            keys << k.toString(QKeySequence::NativeText);
        QString name = a->text();
        name.remove(QLatin1Char('&')).remove(QChar(0x2026));
        rows.append({name, keys.join(QStringLiteral(", "))});
    }
    return rows;
}

void Commands::buildMenus() {
    QMenuBar* bar = window_->menuBar();
    for (const MenuLayout& layout : menuLayout()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(layout.title));
        for (const std::optional<Command>& item : layout.items) {
            if (item)
                menu->addAction(action(*item));
            else
                menu->addSeparator();
        }
    }
}

void Commands::buildToolbar() {
    toolBar_ = new QToolBar(QStringLiteral("Toolbar"), window_);
    // QMainWindow identifies a toolbar by its object name when it saves and restores its state.
    toolBar_->setObjectName("mainToolbar");
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(22, 22));
    // Together with the window's NoContextMenu below, this removes the usual ways to hide the
    // toolbar: its toggle entry and the window's own context menu that lists it.
    toolBar_->toggleViewAction()->setVisible(false);
    window_->setContextMenuPolicy(Qt::NoContextMenu);
    window_->addToolBar(Qt::TopToolBarArea, toolBar_);
    // Uses toolActions_, not action(), so the zoom and fit buttons get the actions that wait for a
    // photo.
    for (Command command : kToolbarLayout)
        toolBar_->addAction(toolActions_[indexOf(command)]);
}

void Commands::refresh() {
    for (const Bound& b : bound_) {
        b.action->setEnabled(b.enabled(*editor_));
        if (b.checked) {
            const QSignalBlocker block(b.action);
            b.action->setChecked(b.checked(*editor_));
        }
    }
}

} // namespace skivo
