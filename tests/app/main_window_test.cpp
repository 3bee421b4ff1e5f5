// The main window: what is enabled at start, with a photo, with paint, during and after an
// erase; the menus and toolbar as shown; the bottom bar's readouts, Paint / Erase paint toggle
// and status; the overlays.
#include "app_test_support.h"
#include "app/bottom_bar.h"
#include "app/busy_overlay.h"
#include "app/canvas_area.h"
#include "canvas/canvas_widget.h"
#include "app/commands.h"
#include "app/drop_highlight.h"
#include "app/file_panels.h"
#include "app/main_window.h"
#include "app/placeholder.h"
#include "pool_blocker.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <map>
#include <memory>

using namespace skivo;
using namespace skivo::test;

namespace {

// Drives a real window and its model through public calls, clicks and keys, then compares what the
// widgets show. The phases are steps on one path: windowAt() starts at an empty window and loads,
// paints and erases until the phase asked for is reached, so a later phase has passed through the
// earlier ones. allActions() finds commands by their visible titles, and enabledNames() turns
// their state into a sorted list that the tests compare whole. Erases run in the background, so
// tests wait for a signal or hold the thread pool with PoolBlocker to look at the busy state.
enum class Phase { start, loaded, painted, busy, erased };

// The menu item titled `text` (in any menu, access letters aside) and the toolbar button
// titled `title`.
QAction* menuItem(const MainWindow& window, const QString& text) {
    // Goes one level deep through the menus in bar order, and the first match wins. The '&' that
    // marks an access letter is removed first, so that "&Undo" is found as "Undo".
    for (QAction* menu : window.menuBar()->actions())
        for (QAction* a : menu->menu()->actions())
            if (QString(a->text()).remove('&') == text)
                return a;
    // Null for a title that isn't there; enabledNames() reports it instead of using the pointer.
    return nullptr;
}
QAction* toolButton(const Commands& c, const QString& title) {
    // Compares iconText(), the short title shown under the icon, which can differ from the
    // action's menu text: "Save PNG" here, "Save as PNG…" in the menu.
    for (QAction* a : c.toolBar()->actions())
        if (a->iconText() == title)
            return a;
    return nullptr;
}

// Every command of menus and toolbar by a short name, found as the user sees them.
std::map<QString, QAction*> allActions(const MainWindow& window) {
    const Commands& c = *window.commands();
    // A command found in a menu and on the toolbar gets an entry for each, because the two needn't
    // be enabled together: menu.zoomIn works without a photo, tool.zoomIn doesn't. Values are null
    // where a title wasn't found.
    return {{"menu.undo", menuItem(window, "Undo")},
            {"menu.redo", menuItem(window, "Redo")},
            {"menu.open", menuItem(window, "Open…")},
            {"menu.save", menuItem(window, "Save as PNG…")},
            {"menu.export", menuItem(window, "Export…")},
            {"menu.erase", menuItem(window, "Erase Masked Area")},
            {"menu.clear", menuItem(window, "Clear Mask")},
            {"menu.revert", menuItem(window, "Revert to Original")},
            {"menu.zoomIn", menuItem(window, "Zoom In")},
            {"menu.zoomOut", menuItem(window, "Zoom Out")},
            {"menu.fit", menuItem(window, "Fit to Window")},
            {"tool.open", toolButton(c, "Open")},
            {"tool.undo", toolButton(c, "Undo")},
            {"tool.redo", toolButton(c, "Redo")},
            {"tool.compare", toolButton(c, "Compare")},
            {"tool.zoomOut", toolButton(c, "Zoom Out")},
            {"tool.fit", toolButton(c, "Fit")},
            {"tool.zoomIn", toolButton(c, "Zoom In")},
            {"tool.save", toolButton(c, "Save PNG")},
            {"tool.export", toolButton(c, "Export")},
            {"tool.copy", toolButton(c, "Copy")},
            {"tool.erase", toolButton(c, "Erase")}};
}

// The names of all enabled entries. An action that wasn't found adds a name such as "missing
// menu.undo", which no expected list contains, so a changed title shows up in the failure text
// rather than as a crash.
QStringList enabledNames(const MainWindow& window) {
    QStringList names;
    for (const auto& [name, action] : allActions(window))
        if (!action)
            names << "missing " + name;
        else if (action->isEnabled())
            names << name;
    // The map already yields its keys in order; sorting also puts the "missing" names in place.
    // Expected lists must be sorted the same way before they are compared.
    names.sort();
    return names;
}

} // namespace

// Each test builds its own Window, so paint, undo steps and messages don't carry over from one row
// to the next. The network installed in initTestCase() is what they have in common.
class MainWindowTest : public QObject {
    Q_OBJECT

    bool networkReady_ = false;

    // A window whose model has reached `phase`.
    std::unique_ptr<Window> windowAt(Phase phase) {
        // Each step returns as soon as its phase is reached, and null means a step failed, so
        // callers must check the pointer before using it.
        auto w = std::make_unique<Window>();
        // Done for every phase, start included, so that what the tests compare doesn't depend on
        // how far loading has got.
        waitUntilReady(w->model.lama());
        if (phase == Phase::start)
            return w;
        if (!loadImage(w->model, makePhoto(640, 480)))
            return nullptr;
        if (phase == Phase::loaded)
            return w;
        // A dot in the middle of the 640 x 480 photo. eraserToggle() relies on this spot when it
        // moves the pointer over the paint.
        if (!paintStroke(w->model, {320, 240}, 40))
            return nullptr;
        if (phase == Phase::painted)
            return w;
        w->model.erase();
        // erase() returns while the work is still going on. A model that isn't busy at this point
        // has started no erase, and waiting for the end of one would be pointless.
        if (!w->model.activity().isBusy())
            return nullptr;
        if (phase == Phase::busy)
            return w;
        QSignalSpy finished(&w->model.eraser(), &EraseOperation::finished);
        // wait() runs the event loop until the signal arrives or 60 seconds pass. The pass count
        // then tells an erase that changed the picture from one that ended without a result.
        if (!finished.wait(60000) || w->model.document().passCount() != 1)
            return nullptr;
        return w;
    }

  private slots:
    // Runs once before the tests. If it fails, Qt Test skips all of them, so a network that can't
    // be installed gives one clear error instead of a failure in every erase.
    void initTestCase() {
        const QString error = installNetwork("lama_identity.onnx");
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void enablingRules_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QStringList>("enabled");
        // The menu's zoom commands are on even without a photo, while the toolbar's zoom buttons
        // belong to the next list.
        const QStringList always = {"menu.open", "menu.zoomIn", "menu.zoomOut", "menu.fit",
                                    "tool.open"};
        const QStringList withImage = {"menu.save",   "menu.export", "tool.zoomOut", "tool.fit",
                                       "tool.zoomIn", "tool.save",   "tool.export",  "tool.copy"};
        QTest::newRow("start, no photo") << Phase::start << always;
        QTest::newRow("photo loaded") << Phase::loaded << always + withImage;
        QTest::newRow("mask painted")
            << Phase::painted
            << always + withImage +
                   QStringList{"menu.undo", "tool.undo", "menu.erase", "tool.erase", "menu.clear"};
        // Busy: undo, redo, erase, clear and revert wait; open, save, export, copy and zoom stay.
        QTest::newRow("erase running") << Phase::busy << always + withImage;
        // The erase has used up the mask, so erase and clear are off again, while undo, revert and
        // compare now have something to go back to. Redo is in none of the rows because nothing
        // has been undone.
        QTest::newRow("after the erase")
            << Phase::erased
            << always + withImage +
                   QStringList{"menu.undo", "tool.undo", "menu.revert", "tool.compare"};
    }

    void enablingRules() {
        QFETCH(Phase, phase);
        QFETCH(QStringList, enabled);
        auto w = windowAt(phase);
        QVERIFY(w);
        // The rows join their lists group by group, so they need sorting to match enabledNames().
        // The comparison is exact: a command enabled by mistake fails just as a disabled one does.
        enabled.sort();
        QCOMPARE(enabledNames(w->window), enabled);

        const bool busy = phase == Phase::busy;
        const bool barEnabled = phase != Phase::start && !busy;
        QCOMPARE(w->window.bottomBar()->isEnabled(), barEnabled);
        // A widget counts as disabled while its parent is, so at start and when busy the bar alone
        // turns this button off. With a photo but no paint the bar is on, and the button has to be
        // off by itself.
        QCOMPARE(w->window.bottomBar()->clearButton()->isEnabled(), phase == Phase::painted);
        // The window hasn't been shown yet, so isVisible() would be false for everything in it.
        // isVisibleTo() asks whether the widget would show if the window did.
        QCOMPARE(w->window.canvasArea()->placeholder()->isVisibleTo(&w->window),
                 phase == Phase::start);
        QCOMPARE(w->window.canvasArea()->busyOverlay()->isVisibleTo(&w->window), busy);
        if (busy) {
            w->window.show();
            saveScreenshot(&w->window, "offscreen-busy.png");
            // Let the job finish before the window goes away.
            QSignalSpy finished(&w->model.eraser(), &EraseOperation::finished);
            QVERIFY(finished.wait(60000));
            QVERIFY(!w->window.canvasArea()->busyOverlay()->isVisibleTo(&w->window));
            // Being idle again isn't enough to enable Erase: the mask is gone, and new paint is
            // needed first.
            QCOMPARE(enabledNames(w->window).contains("tool.erase"), false);
        }
    }

    // Checks both directions: triggering the action sets the model, and setting the model moves
    // the action's check mark. It starts after an erase because Compare is disabled before one,
    // and trigger() does nothing on a disabled action.
    void compareToggleFollowsTheModel() {
        auto w = windowAt(Phase::erased);
        QVERIFY(w);
        QAction* compare = w->window.commands()->action(Command::compare);
        QVERIFY(compare->isCheckable());
        compare->trigger();
        QVERIFY(w->model.compare());
        w->model.setCompare(false);
        QVERIFY(!compare->isChecked());
        w->model.setCompare(true);
        QVERIFY(compare->isChecked());
    }

    void menusAndShortcuts() {
        Window w;
        const QList<QAction*> menus = w.window.menuBar()->actions();
        QStringList titles;
        for (QAction* m : menus)
            titles << m->text().remove('&');
        QCOMPARE(titles, (QStringList{"File", "Edit", "View", "Image", "Help"}));

        // Lists a menu as "title shortcut" in its order, with "-" for a separator. An item without
        // a shortcut keeps the space, hence "Open Recent " with a blank at the end.
        auto items = [&](int index) {
            QStringList out;
            for (QAction* a : menus[index]->menu()->actions())
                out << (a->isSeparator() ? QString("-")
                                         : a->text().remove('&') + " " + a->shortcut().toString());
            return out;
        };
        QCOMPARE(items(0), (QStringList{"Open… Ctrl+O", "Open Recent ", "Save as PNG… Ctrl+S",
                                        "Export… Ctrl+Shift+E", "-", "Quit Ctrl+Q"}));
        QCOMPARE(items(1), (QStringList{"Undo Ctrl+Z", "Redo Ctrl+Shift+Z", "-", "Copy Ctrl+C",
                                        "Paste Ctrl+V"}));
        QCOMPARE(items(2),
                 (QStringList{"Compare Before / After Ctrl+B", "-", "Zoom In Ctrl++",
                              "Zoom Out Ctrl+-", "Fit to Window Ctrl+0", "Actual Size Ctrl+1", "-",
                              "Mask Overlay… ", "-", "Full Screen F11"}));
        QCOMPARE(items(3), (QStringList{"Erase Masked Area Ctrl+Return",
                                        "Clear Mask Ctrl+Backspace", "Revert to Original "}));
        QCOMPARE(items(4), (QStringList{"Keyboard Shortcuts ", "About Skivo "}));
        // shortcut() in the lists above gives only the first key sequence, Ctrl++. The second one
        // has to be looked up in the full list.
        QVERIFY(w.window.commands()
                    ->action(Command::zoomIn)
                    ->shortcuts()
                    .contains(QKeySequence("Ctrl+=")));
    }

    void toolbarControls() {
        Window w;
        QToolBar* bar = w.window.commands()->toolBar();
        QStringList shown;
        for (QAction* a : bar->actions()) {
            // An icon whose image can't be loaded gives a null pixmap, which would leave a button
            // with nothing but its text.
            QVERIFY2(!a->icon().pixmap(22).isNull(), qPrintable(a->text()));
            // The shortcuts are the menu items'; the buttons carry none of their own.
            auto* button = qobject_cast<QAbstractButton*>(bar->widgetForAction(a));
            // If two owners in one window claim the same keys, Qt treats the shortcut as ambiguous
            // and triggers neither of them.
            QVERIFY2(button && button->shortcut().isEmpty(), qPrintable(a->iconText()));
            shown << a->iconText() + " | " + a->toolTip();
        }
        QCOMPARE(shown,
                 (QStringList{"Open | Open an image (Ctrl+O)", "Undo | Undo (Ctrl+Z)",
                              "Redo | Redo (Ctrl+Shift+Z)", "Compare | Before / after comparison",
                              "Zoom Out | Zoom Out", "Fit | Fit to window (Ctrl+0)",
                              "Zoom In | Zoom In", "Save PNG | Save as PNG (Ctrl+S)",
                              "Export | Export the photo at its full size (Ctrl+Shift+E)",
                              "Copy | Copy the result to the clipboard",
                              "Erase | Erase the masked area (Ctrl+Return)"}));
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }

    void windowFrame() {
        Window w;
        QCOMPARE(w.window.windowTitle(), QString("Skivo"));
        // The minimum is set on the central widget, so the menu bar and toolbar come on top of it
        // and don't take from the canvas.
        QCOMPARE(w.window.centralWidget()->minimumSize(), QSize(860, 560));
        QVERIFY(!w.window.windowIcon().isNull());
        QVERIFY(w.window.canvasArea()->dropHighlight()->testAttribute(
            Qt::WA_TransparentForMouseEvents));
    }

    void zoomCommandsWorkWithoutPhoto() {
        Window w;
        // A reference to the live view state, so the checks below read the values after each
        // command without fetching it again.
        const ViewState& view = w.window.canvasArea()->canvas()->view();
        w.window.commands()->action(Command::zoomIn)->trigger();
        QCOMPARE(view.zoom(), 1.25);
        w.window.commands()->action(Command::zoomOut)->trigger();
        QCOMPARE(view.zoom(), 1.0);
        // The view is moved away first; otherwise the pan would be zero already and Fit could pass
        // without doing anything.
        w.window.canvasArea()->canvas()->view().panBy({10, 20});
        w.window.commands()->action(Command::fit)->trigger();
        QCOMPARE(view.pan(), QPointF(0, 0));
    }

    void readouts_data() {
        QTest::addColumn<double>("brushSize");
        QTest::addColumn<double>("feather");
        QTest::addColumn<QString>("brushText");
        QTest::addColumn<QString>("featherText");
        QTest::newRow("defaults") << 48.0 << 0.35 << "48 px"
                                  << "35%";
        // Readouts cut off the fraction and don't round: 56.47 reads 56, and 0.999 * 100 = 99.9
        // reads 99%, so 100% appears only at the very end of the range.
        QTest::newRow("integer part") << 56.47 << 0.999 << "56 px"
                                      << "99%";
        // 0.29 * 100 is just below 29 in double.
        QTest::newRow("0.29 reads 28%") << 2.0 << 0.29 << "2 px"
                                        << "28%";
        QTest::newRow("ends") << 400.0 << 1.0 << "400 px"
                              << "100%";
        QTest::newRow("no feather") << 399.99 << 0.0 << "399 px"
                                    << "0%";
    }

    void readouts() {
        QFETCH(double, brushSize);
        QFETCH(double, feather);
        QFETCH(QString, brushText);
        QFETCH(QString, featherText);
        Window w;
        w.model.brush().setSize(brushSize);
        w.model.brush().setFeather(feather);
        QCOMPARE(w.window.bottomBar()->brushReadout()->text(), brushText);
        QCOMPARE(w.window.bottomBar()->featherReadout()->text(), featherText);
        // Showing a value never writes a rounded one back.
        QCOMPARE(w.model.brush().size(), brushSize);
        QCOMPARE(w.model.brush().feather(), feather);
    }

    void slidersSetTheModelContinuously() {
        Window w;
        BottomBar* bar = w.window.bottomBar();
        QCOMPARE(bar->brushSlider()->width(), 150);
        QCOMPARE(bar->featherSlider()->width(), 130);
        // The slider holds whole numbers, so the size is stored in steps of a hundredth of a
        // pixel: position 5648 means 56.48 px, and the range from 2 to 400 px runs from 200 to
        // 40000.
        QCOMPARE(bar->brushSlider()->minimum(), 2 * BottomBar::kBrushSteps);
        QCOMPARE(bar->brushSlider()->maximum(), 400 * BottomBar::kBrushSteps);
        QSignalSpy brushSpy(&w.model.brush(), &Brush::changed);
        bar->brushSlider()->setValue(5647);
        bar->brushSlider()->setValue(5648);
        // Both positions read "56 px", yet each one reaches the model, so a slow drag isn't
        // reduced to whole pixels.
        QCOMPARE(brushSpy.count(), 2);
        QCOMPARE(w.model.brush().size(), 56.48);
        QCOMPARE(bar->brushReadout()->text(), QString("56 px"));
        // Feather has a thousand steps: 290 sets 0.29, which reads 28% by the same cut as in
        // readouts().
        bar->featherSlider()->setValue(290);
        QCOMPARE(w.model.brush().feather(), 0.29);
        QCOMPARE(bar->featherReadout()->text(), QString("28%"));
        // The model's own changes (bracket keys) move the slider.
        w.model.brush().setSize(120);
        QCOMPARE(bar->brushSlider()->value(), 120 * BottomBar::kBrushSteps);
    }

    void eraserToggle() {
        auto w = windowAt(Phase::painted);
        QVERIFY(w);
        BottomBar* bar = w->window.bottomBar();
        QAction* toggle = w->window.commands()->action(Command::eraserMode);
        QCOMPARE(toggle->shortcut(), QKeySequence(Qt::Key_E));
        QVERIFY(toggle->isEnabled());
        QVERIFY(bar->paintButton()->isChecked() && !bar->eraserButton()->isChecked());
        w->window.resize(1000, 700);
        w->window.show();
        w->window.activateWindow();
        // Window shortcuts are delivered only to the active window, so the E key below would do
        // nothing without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&w->window));

        // E from anywhere in the window switches, and the bar shows it.
        QTest::keyClick(&w->window, Qt::Key_E);
        QVERIFY(w->model.brush().erases());
        QVERIFY(toggle->isChecked());
        QVERIFY(bar->eraserButton()->isChecked() && !bar->paintButton()->isChecked());
        // The ring over the painted dot, in Erase-paint mode.
        CanvasWidget* canvas = w->window.canvasArea()->canvas();
        // Turns the image point of the painted dot into canvas coordinates, which depend on the
        // window's size and the zoom. The event is sent straight to the canvas with no button
        // held, so it is a hover and paints nothing.
        const QPointF centre = canvas->geometry()->toView({320, 240});
        QMouseEvent hover(QEvent::MouseMove, centre, canvas->mapToGlobal(centre), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &hover);
        saveScreenshot(&w->window, "offscreen-eraser-mode.png");
        QTest::keyClick(&w->window, Qt::Key_E);
        QVERIFY(!w->model.brush().erases());
        QVERIFY(bar->paintButton()->isChecked());

        // The bar's halves set the mode; a second click on the lit half keeps it.
        bar->eraserButton()->click();
        QVERIFY(w->model.brush().erases());
        bar->eraserButton()->click();
        QVERIFY(w->model.brush().erases());
        bar->paintButton()->click();
        QVERIFY(!w->model.brush().erases());

        // While an erase runs the toggle waits, as the rest of the bar does.
        w->model.erase();
        QVERIFY(w->model.activity().isBusy());
        QVERIFY(!toggle->isEnabled());
        // A disabled action doesn't answer its shortcut, so the mode stays on Paint, as set just
        // before the erase.
        QTest::keyClick(&w->window, Qt::Key_E);
        QVERIFY(!w->model.brush().erases());
        QSignalSpy finished(&w->model.eraser(), &EraseOperation::finished);
        QVERIFY(finished.wait(60000));
        QVERIFY(toggle->isEnabled());
    }

    void statusText() {
        auto w = windowAt(Phase::erased);
        QVERIFY(w);
        QLabel* status = w->window.bottomBar()->status();
        QCOMPARE(status->text(), QString("1 erase pass"));
        // New paint is needed because the first erase has used up the mask, and without a mask
        // there is nothing to erase.
        QVERIFY(paintStroke(w->model, {100, 100}, 30));
        QSignalSpy finished(&w->model.eraser(), &EraseOperation::finished);
        w->model.erase();
        QVERIFY(finished.wait(60000));
        QCOMPARE(status->text(), QString("2 erase passes"));

        // A message hides the count and is red.
        w->model.activity().setMessage(QString("Saving failed."));
        QCOMPARE(status->text(), QString("Saving failed."));
        QCOMPARE(status->palette().color(QPalette::WindowText).red() > 200, true);
        // Clearing the message brings the count back, so the count was only covered and not lost.
        w->model.activity().setMessage(std::nullopt);
        QCOMPARE(status->text(), QString("2 erase passes"));

        // The count is that of the picture shown: undo, redo and revert change it.
        w->model.undo();
        // The undo steps so far are stroke, erase, stroke, erase. The first undo takes back the
        // second erase, which leaves one pass. The next one removes only a stroke and keeps the
        // count, and the third takes back the first erase and leaves none.
        QCOMPARE(status->text(), QString("1 erase pass"));
        w->model.undo(); // the stroke
        w->model.undo(); // the first erase
        QCOMPARE(status->text(), QString());
        // Three steps forward: the first erase, the second stroke, the second erase. The stroke
        // adds no pass, so the count ends at 2.
        w->model.redo();
        w->model.redo();
        w->model.redo();
        QCOMPARE(status->text(), QString("2 erase passes"));
        // Reverting is a single step that can itself be undone: one undo brings back both passes
        // together.
        w->model.revertToOriginal();
        QCOMPARE(status->text(), QString());
        w->model.undo();
        QCOMPARE(status->text(), QString("2 erase passes"));

        // A new photo: no passes, nothing shown.
        QVERIFY(loadImage(w->model, makePhoto(300, 200)));
        QCOMPARE(status->text(), QString());
    }

    void passesWording_data() {
        QTest::addColumn<qint64>("passes");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << qint64(1) << "1 erase pass";
        QTest::newRow("two") << qint64(2) << "2 erase passes";
        // Only 1 takes the singular; a number that merely ends in 1 doesn't.
        QTest::newRow("eleven") << qint64(11) << "11 erase passes";
    }

    void passesWording() {
        QFETCH(qint64, passes);
        QFETCH(QString, text);
        QCOMPARE(BottomBar::passesText(passes), text);
    }

    // The "work" value selects the call busyCard() makes, and the row's name goes into its
    // screenshot's file name. Saving, copying and exporting each hold back their own command only,
    // so another kind of output stays available meanwhile.
    void busyCard_data() {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cancelShown");
        QTest::addColumn<QStringList>("alsoHeldBack"); // beyond undo, erase and clear
        QTest::newRow("opening") << "open"
                                 << "Opening…" << false << QStringList();
        QTest::newRow("saving") << "save"
                                << "Saving…" << false << QStringList{"menu.save", "tool.save"};
        QTest::newRow("copying") << "copy"
                                 << "Copying…" << false << QStringList{"tool.copy"};
        QTest::newRow("exporting")
            << "export"
            << "Exporting…" << false << QStringList{"menu.export", "tool.export"};
        QTest::newRow("erasing") << "erase"
                                 << "Erasing…" << true << QStringList();
        // Starts an erase and presses Cancel while it is held. The button stays in view but can't
        // be pressed twice.
        QTest::newRow("cancelling") << "cancel"
                                    << "Cancelling…" << true << QStringList();
    }

    // While work waits on its pool thread (held here), the card says what runs, its bar
    // moves without a figure, the commands that would change the picture wait, and the canvas
    // still follows the pointer. The card's Cancel button stops an erase.
    void busyCard() {
        QFETCH(QString, work);
        QFETCH(QString, text);
        QFETCH(bool, cancelShown);
        QFETCH(QStringList, alsoHeldBack);
        auto w = windowAt(Phase::painted);
        QVERIFY(w);
        w->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w->window));
        CanvasArea* area = w->window.canvasArea();
        BusyOverlay* card = area->busyOverlay();
        QTemporaryDir dir;
        // Taken before any work starts. The expected list is this one minus the commands held
        // back, so the test doesn't repeat the full table of enablingRules().
        const QStringList enabledBefore = enabledNames(w->window);

        // Has to be in place before the work starts; otherwise a quick job could be over before
        // the card is looked at.
        PoolBlocker pool;
        if (work == "open")
            w->model.load(*ImageSource::fromBytes(encode(makePhoto(320, 200), "png")));
        else if (work == "save")
            w->model.savePNG(dir.filePath("Skivo.png"));
        else if (work == "copy")
            w->model.copyImage();
        else if (work == "export")
            w->model.exportPhoto(dir.filePath("Skivo-edited.png"), {});
        else
            w->model.erase();
        if (work == "cancel") {
            // Asked relative to the card, so it holds even if the card itself isn't up yet. The
            // check on the next lines polls until it is.
            QVERIFY(card->cancelButton()->isVisibleTo(card));
            QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
        }
        QTRY_VERIFY(card->isVisibleTo(&w->window));
        QCOMPARE(card->label()->text(), text);
        QCOMPARE(card->progressBar()->maximum(), 0); // indeterminate: the bar moves
        QCOMPARE(card->cancelButton()->isVisibleTo(card), cancelShown);
        // Button and Escape action share one rule: on while an erase can still be stopped, off
        // once that has been asked for and during any other work.
        QCOMPARE(card->cancelButton()->isEnabled(), work == "erase");
        QCOMPARE(w->window.commands()->action(Command::cancelErase)->isEnabled(), work == "erase");
        QCOMPARE(w->window.commands()->action(Command::cancelErase)->shortcut(),
                 QKeySequence(Qt::Key_Escape));
        QStringList heldBack = alsoHeldBack + QStringList{"menu.undo", "tool.undo", "menu.erase",
                                                          "tool.erase", "menu.clear"};
        QStringList expected = enabledBefore;
        for (const QString& name : heldBack)
            expected.removeAll(name);
        QCOMPARE(enabledNames(w->window), expected);
        QVERIFY(!w->window.bottomBar()->isEnabled());

        // The ring follows the pointer on the canvas beside the card.
        for (const QPoint beside : {QPoint(40, 40), QPoint(90, 60)}) {
            QTest::mouseMove(area->canvas(), beside);
            // Polled, since the move reaches the canvas through the event loop. The second point
            // shows that the position keeps being updated and isn't just set once.
            QTRY_COMPARE(area->canvas()->mousePoint(), std::optional<QPointF>(QPointF(beside)));
        }
        saveScreenshot(&w->window, "offscreen-busy-" + QString(QTest::currentDataTag()) + ".png");

        // Must come before the wait: as long as the pool is held, the work can't end and the model
        // stays busy until the timeout.
        pool.release();
        QTRY_VERIFY_WITH_TIMEOUT(!w->model.activity().isBusy(), 60000);
        QVERIFY(!card->isVisibleTo(&w->window));
        // Only the erase that ran to its end counts as a pass. The cancelled one leaves the count
        // at 0 and, as checked next, isn't reported as an error.
        QCOMPARE(w->model.document().passCount(), qint64(work == "erase" ? 1 : 0));
        QVERIFY(!w->model.activity().message());
    }

    // After an erase has finished, the next one's bar shows a figure: an estimate from the
    // time the last one took, which stops short of full (the first erase's bar has none, as
    // busyCard shows).
    void eraseBarEstimate() {
        // Starts from a finished erase because the estimate needs an earlier duration, and a fresh
        // window has none.
        auto w = windowAt(Phase::erased);
        QVERIFY(w);
        w->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w->window));
        QVERIFY(paintStroke(w->model, {200, 150}, 40));
        BusyOverlay* card = w->window.canvasArea()->busyOverlay();

        PoolBlocker pool;
        w->model.erase();
        QTRY_VERIFY(card->isVisibleTo(&w->window));
        QProgressBar* bar = card->progressBar();
        // A maximum above zero makes the bar show a share of the work; with 0, as in busyCard(),
        // Qt draws it as indeterminate.
        QCOMPARE(bar->maximum(), BusyOverlay::kBarSteps);
        // The held erase is overdue by now: the bar reaches its ceiling and waits there.
        const int ceiling = qRound(EraseEstimate::kCeiling * BusyOverlay::kBarSteps);
        // The pool is still held, so the value can only have come from elapsed time. It must
        // settle exactly at the ceiling, which is given as a fraction and turned into bar steps
        // here.
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), ceiling, 60000);
        saveScreenshot(&w->window, "offscreen-busy-estimate.png");

        pool.release();
        QTRY_VERIFY_WITH_TIMEOUT(!w->model.activity().isBusy(), 60000);
        QVERIFY(!card->isVisibleTo(&w->window));
        QCOMPARE(w->model.document().passCount(), qint64(2));
    }

    // The bar confirms a save with the file's name, and a failed one says why beside the
    // sentence (elided to its width, whole in the tooltip).
    void saveOutcomeInTheBar_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("status");
        QTest::newRow("saved") << "Skivo.png"
                               << "Saved Skivo.png" << QString();
        // The folders in this path don't exist in the fresh temporary directory, so the file can't
        // be created. Their length also makes the detail text too long for its label.
        QTest::newRow("failed") << "no/such/folder/with/a/rather/long/name/Skivo.png" << QString()
                                << QString("Couldn't create the PNG file.");
    }

    void saveOutcomeInTheBar() {
        QFETCH(QString, target);
        QFETCH(QString, notice);
        QFETCH(QString, status);
        auto w = windowAt(Phase::loaded);
        QVERIFY(w);
        w->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w->window));
        QTemporaryDir dir;
        const QString path = dir.filePath(target);
        // The outcome isn't checked here because one row is meant to fail; the bar's labels below
        // tell the two apart.
        saveAndWait(w->model, path);
        BottomBar* bar = w->window.bottomBar();
        // A row has either a notice or a status, so an empty text also means that the label, or
        // the detail beside the status, must be hidden.
        QCOMPARE(bar->notice()->isVisibleTo(bar), !notice.isEmpty());
        QCOMPARE(bar->notice()->text(), notice);
        QCOMPARE(bar->status()->text(), status);
        QCOMPARE(bar->detail()->isVisibleTo(bar), !status.isEmpty());
        if (!status.isEmpty()) {
            // The tooltip carries the whole path followed by the reason, while the label itself
            // has to stay within its width, with 8 pixels of allowance.
            QVERIFY(bar->detail()->toolTip().startsWith(path + ": "));
            QVERIFY(bar->detail()->width() <= BottomBar::kDetailWidth + 8);
        }
        saveScreenshot(&w->window, "offscreen-save-" + QString(QTest::currentDataTag()) + ".png");
    }

    // Without a photo the bar is disabled, and Qt would draw its labels in the greyed Disabled
    // colours. The message keeps its colour only if both palette groups hold the same one.
    void messageWithoutPhotoStaysRed() {
        Window w;
        openAndWait(w.model, "/nonexistent/photo.png");
        QLabel* status = w.window.bottomBar()->status();
        QCOMPARE(status->text(), QString("/nonexistent/photo.png doesn't exist."));
        QVERIFY(!w.window.bottomBar()->isEnabled());
        QCOMPARE(status->palette().color(QPalette::Disabled, QPalette::WindowText),
                 status->palette().color(QPalette::Active, QPalette::WindowText));
    }
};

// Widgets need a QApplication. The .moc file included below holds the meta-object code of the
// class, which is declared in this .cpp and has no header of its own.
SKIVO_TEST_MAIN(QApplication, MainWindowTest)
#include "main_window_test.moc"
