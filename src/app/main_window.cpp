#include "app/main_window.h"

#include "app/bottom_bar.h"
#include "app/canvas_area.h"
#include "canvas/canvas_widget.h"
#include "app/commands.h"
#include "app/dialog_focus_return.h"
#include "editor/editor.h"
#include "app/file_panels.h"
#include "app/icons.h"
#include "app/model_banner.h"
#include "app/recent_menu.h"
#include "app/unsaved_work_guard.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace skivo {

MainWindow::MainWindow(Editor* editor, QWidget* parent) : QMainWindow(parent), editor_(editor) {
    setWindowIcon(appIcon());
    setUnifiedTitleAndToolBarOnMac(true);

    guard_ = new UnsavedWorkGuard(editor_, this);
    new DialogFocusReturn(this);
    auto* content = new QWidget(this);
    content->setMinimumSize(kMinimumContent);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    banner_ = new ModelBanner(&editor_->lama(), content);
    area_ = new CanvasArea(editor_, guard_, content);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    bottom_ = new BottomBar(editor_, content);

    stack->addWidget(banner_);
    stack->addWidget(area_, 1);
    stack->addWidget(divider);
    stack->addWidget(bottom_);
    setCentralWidget(content);

    commands_ = new Commands(editor_, this, area_->canvas(), guard_);
    addRecentMenu();
    connect(area_->canvas(), &CanvasWidget::viewScaleChanged, this, [this] {
        const auto g = area_->canvas()->geometry();
        const auto& picture = editor_->document().current();
        bottom_->showView(g ? std::optional(g->scale) : std::nullopt,
                          editor_->document().photoSize(),
                          picture ? QSize(int(picture->width), int(picture->height)) : QSize());
    });
    // The canvas takes the keys first: Space pans, the brackets size the brush.
    area_->canvas()->setFocus();
    connect(area_, &CanvasArea::openRequested, commands_->action(Command::open), &QAction::trigger);
    connect(&editor_->document(), &Document::changed, this, &MainWindow::refreshTitle);
    refreshTitle();
    fitFirstSize(content);
}

// 1180 x 800 where the screen has room, else all of its free area (a laptop's 1366 x 768, a
// 1080p screen at 150 %): the window is never larger than the screen, and the canvas gives up
// height before the bars do.
void MainWindow::fitFirstSize(QWidget* content) {
    const QScreen* shown = screen();
    if (!shown)
        return;
    const QRect free = shown->availableGeometry();
    const QSize room = free.size() - kFrameAllowance;
    const QSize chrome = minimumSizeHint() - content->minimumSize();
    const QSize fits = room - chrome - QSize(0, kBarSecondRow);
    content->setMinimumSize(
        std::clamp(fits.width(), kSmallestContent.width(), kMinimumContent.width()),
        std::clamp(fits.height(), kSmallestContent.height(), kMinimumContent.height()));
    const QSize size = kFirstSize.boundedTo(room).expandedTo(minimumSizeHint());
    resize(size);
    // The frame's corner, centred with the frame counted in.
    const QSize framed = size + kFrameAllowance;
    move(free.x() + std::max(0, (free.width() - framed.width()) / 2),
         free.y() + std::max(0, (free.height() - framed.height()) / 2));
}

// File > Open Recent, right under Open.
void MainWindow::addRecentMenu() {
    QAction* open = commands_->action(Command::open);
    for (QObject* owner : open->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(owner)) {
            const QList<QAction*> items = menu->actions();
            menu->insertMenu(items.value(items.indexOf(open) + 1),
                             new RecentMenu(editor_, guard_, menu));
        }
}

QString MainWindow::titleFor(const QString& documentName) {
    if (documentName.isEmpty())
        return QStringLiteral("Skivo");
    // A literal "[*]" in a file name would read as the mark: it is doubled to stay text.
    QString name = documentName;
    // "a[*]b" becomes "a[*][*]b", which Qt shows as "a[*]b".
    name.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    return QStringLiteral("%1[*] - Skivo").arg(name);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Full screen may also end through the window manager.
    if (event->type() == QEvent::WindowStateChange) {
        QAction* full = commands_->action(Command::fullScreen);
        // setChecked would otherwise emit toggled, as if the user had switched the action, while
        // this only mirrors a state the window already has.
        const QSignalBlocker block(full);
        full->setChecked(isFullScreen());
    }
}

void MainWindow::refreshTitle() {
    setWindowTitle(
        titleFor(editor_->document().hasPicture() ? editor_->document().name() : QString()));
    setWindowModified(editor_->document().hasPicture() && editor_->document().isModified());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeApproved_ || !UnsavedWorkGuard::hasWorkToLose(editor_->document())) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    guard_->proceedWhenSafe(UnsavedWorkGuard::Next::closing, [this] {
        closeApproved_ = true;
        // Closed again once this close event is over.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
}

} // namespace skivo
