// The document's derived facts against an oracle: sequences of strokes, erases (kept, failed,
// cancelled), clearing, undo, redo, revert, save and export run on a real editor with a
// real network, and after every step canUndo, canRedo, edited, modified, the mask's paint
// and the pass count are what a plain model of the history says.
#include "editor_test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

using namespace skivo;
using namespace skivo::test;

namespace {

// The history as the oracle keeps it: which picture a state shows (0 is the photo as
// opened, each kept erase makes a new one), the passes it holds and whether it is painted.
struct State {
    int picture = 0;
    int passes = 0;
    bool painted = false;
};

struct Oracle {
    State present;
    std::deque<State> undo, redo;
    int saved = 0;
    int nextPicture = 1;

    void record() {
        undo.push_back(present);
        if (undo.size() > size_t(Document::maxUndo))
            undo.pop_front();
        redo.clear();
    }
    static void move(std::deque<State>& from, std::deque<State>& to, State& present) {
        if (from.empty())
            return;
        to.push_back(present);
        present = from.back();
        from.pop_back();
    }
};

} // namespace

class DocumentTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY(QTemporaryDir().isValid()); }

    void derivedFactsFollowTheHistory_data() {
        QTest::addColumn<QString>("network");
        // s stroke, e erase, c erase then cancel, m clear the mask, u undo, R redo, v revert,
        // S save as PNG, x export.
        QTest::addColumn<QString>("steps");
        QTest::newRow("erase, undo, redo") << kConstantNetwork << "s e u R";
        QTest::newRow("two erases, undo both") << kConstantNetwork << "s e s e u u";
        QTest::newRow("undo all, redo all") << kConstantNetwork << "s e s e u u u u R R R R";
        QTest::newRow("revert and undo it") << kConstantNetwork << "s e s e v u R";
        QTest::newRow("export, then undo away") << kConstantNetwork << "s e x u R s e u";
        QTest::newRow("save, erase, revert") << kConstantNetwork << "s e S s e v S u";
        QTest::newRow("cancelled keeps the redo step") << kConstantNetwork << "s e s u s c R";
        QTest::newRow("clear and undo") << kConstantNetwork << "s m u e u m";
        QTest::newRow("stroke after undo drops redo") << kConstantNetwork << "s e u s R e";
        QTest::newRow("failed keeps the history") << kShortOutputNetwork << "s s u e R u e";
        QTest::newRow("failed, revert refused") << kShortOutputNetwork << "s e v m x";
        QTest::newRow("a full history") << kConstantNetwork
                                        << "s e s e s e s e s e s e s e s e s e s e s e u u R";
    }

    void derivedFactsFollowTheHistory() {
        QFETCH(QString, network);
        QFETCH(QString, steps);
        REQUIRE_NETWORK(model, network);
        const bool erasesWork = network == kConstantNetwork;
        QVERIFY(loadImage(*model, makePhoto(64, 48)));
        QTemporaryDir dir;
        Oracle o;
        int x = 4;
        for (const QString& step : steps.split(' ')) {
            const QChar op = step.front();
            if (op == 's') {
                QVERIFY(paintStroke(*model, {double(x), 20}, 3));
                x = x % 56 + 4;
                o.record();
                o.present.painted = true;
            } else if (op == 'e') {
                QCOMPARE(eraseAndWait(*model), o.present.painted);
                if (o.present.painted && erasesWork) {
                    o.record();
                    o.present = {o.nextPicture++, o.present.passes + 1, false};
                }
            } else if (op == 'c') {
                QSignalSpy finished(&model->eraser(), &EraseOperation::finished);
                model->erase();
                QVERIFY(model->activity().isBusy());
                model->cancelErase();
                QVERIFY(finished.wait(60000) || !finished.isEmpty());
            } else if (op == 'm') {
                model->clearMask();
                if (o.present.painted) {
                    o.record();
                    o.present.painted = false;
                }
            } else if (op == 'u') {
                model->undo();
                Oracle::move(o.undo, o.redo, o.present);
            } else if (op == 'R') {
                model->redo();
                Oracle::move(o.redo, o.undo, o.present);
            } else if (op == 'v') {
                model->revertToOriginal();
                if (o.present.picture != 0) {
                    o.record();
                    o.present = State{};
                }
            } else if (op == 'S') {
                QVERIFY(saveAndWait(*model, dir.filePath("saved.png")));
                o.saved = o.present.picture;
            } else if (op == 'x') {
                QVERIFY(exportAndWait(*model, dir.filePath("exported.jpg")));
                o.saved = o.present.picture;
            }
            const Document& d = model->document();
            const QByteArray where = "after " + step.toLatin1();
            QVERIFY2(!model->activity().isBusy(), where);
            QVERIFY2(d.canUndo() == !o.undo.empty(), where);
            QVERIFY2(d.canRedo() == !o.redo.empty(), where);
            QVERIFY2(d.history().undoSteps().size() == o.undo.size(), where);
            QVERIFY2(d.history().redoSteps().size() == o.redo.size(), where);
            QVERIFY2(d.isEdited() == (o.present.picture != 0), where);
            QVERIFY2(d.isModified() == (o.present.picture != o.saved), where);
            QVERIFY2(d.passCount() == o.present.passes, where);
            QVERIFY2(d.erasePasses().size() == size_t(o.present.passes), where);
            QVERIFY2(d.maskHasPaint() == o.present.painted, where);
        }
    }
};

SKIVO_TEST_MAIN(QGuiApplication, DocumentTest)
#include "document_test.moc"
