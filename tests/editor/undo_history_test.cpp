// UndoHistory on its own: sequences of operations against the stacks they leave, with "the
// two stacks together hold at most 20" checked after every operation.
#include "isolated_test_main.h"
#include "editor/undo_history.h"

#include <QCoreApplication>
#include <QList>
#include <QTest>

using namespace skivo;

namespace {

// A one-pixel state told apart by its tag, made by `tag` erase passes (the last one's crop
// starts at column `tag`).
UndoHistory::Snapshot state(int tag) {
    ErasePasses passes;
    for (int i = 1; i <= tag; ++i)
        passes.push_back(
            {Inpainter::Crop{i, 0, 1, 1}, SharedBytes(3, uint8_t(i)), SharedBytes(1, uint8_t(i))});
    return {PixelImage{1, 1, SharedBytes(4, uint8_t(tag))}, SharedBytes(1, uint8_t(tag)),
            std::move(passes)};
}

// Whether the step's passes are those of the state its tag names.
bool passesMatchTag(const UndoHistory::Snapshot& s) {
    const int tag = s.mask[0];
    return s.passes.size() == size_t(tag) && (tag == 0 || s.passes.back().crop.x == tag);
}

QList<int> tags(const std::vector<UndoHistory::Snapshot>& steps) {
    QList<int> out;
    for (const UndoHistory::Snapshot& s : steps)
        out << s.mask[0];
    return out;
}

QList<int> range(int first, int last) {
    QList<int> out;
    for (int i = first; first <= last ? i <= last : i >= last; i += first <= last ? 1 : -1)
        out << i;
    return out;
}

} // namespace

class UndoHistoryTest : public QObject {
    Q_OBJECT

  private slots:
    // Operations, space separated, each optionally repeated ("20r"): r = record the present
    // and change it; u = undo; R = redo; c = clear.
    void sequences_data() {
        QTest::addColumn<QString>("operations");
        QTest::addColumn<QList<int>>("undoSteps");
        QTest::addColumn<QList<int>>("redoSteps");
        QTest::addColumn<int>("present");

        QTest::newRow("records") << "r r r" << QList<int>{0, 1, 2} << QList<int>{} << 3;
        QTest::newRow("undo") << "r r u" << QList<int>{0} << QList<int>{2} << 1;
        QTest::newRow("undo, redo") << "r r u R" << QList<int>{0, 1} << QList<int>{} << 2;
        QTest::newRow("undo with nothing to undo") << "r u u" << QList<int>{} << QList<int>{1} << 0;
        QTest::newRow("redo with nothing to redo") << "r R" << QList<int>{0} << QList<int>{} << 1;
        QTest::newRow("record after undo empties redo")
            << "r r u r" << QList<int>{0, 1} << QList<int>{} << 3;
        QTest::newRow("21 records keep 20") << "21r" << range(1, 20) << QList<int>{} << 21;
        QTest::newRow("20 undos") << "20r 20u" << QList<int>{} << range(20, 1) << 0;
        QTest::newRow("undo, redo, undo") << "r r 2u R u" << QList<int>{} << range(2, 1) << 0;
        QTest::newRow("clear") << "r r u c" << QList<int>{} << QList<int>{} << 1;
    }

    void sequences() {
        QFETCH(QString, operations);
        QFETCH(QList<int>, undoSteps);
        QFETCH(QList<int>, redoSteps);
        QFETCH(int, present);

        UndoHistory history;
        int now = 0;  // the tag of the present state
        int next = 1; // the tag of the next new state
        for (const QString& token : operations.split(QLatin1Char(' '))) {
            const int times = token.size() > 1 ? token.chopped(1).toInt() : 1;
            const QChar op = token.back();
            for (int i = 0; i < times; ++i) {
                if (op == QLatin1Char('r')) {
                    history.record(state(now));
                    now = next++;
                } else if (op == QLatin1Char('u') || op == QLatin1Char('R')) {
                    std::optional<UndoHistory::Snapshot> step = op == QLatin1Char('u')
                                                                    ? history.undo(state(now))
                                                                    : history.redo(state(now));
                    if (step) {
                        QVERIFY(passesMatchTag(*step));
                        now = step->mask[0];
                    }
                } else if (op == QLatin1Char('c')) {
                    history.clear();
                } else {
                    QFAIL("unknown operation");
                }
                QVERIFY(history.undoSteps().size() + history.redoSteps().size() <=
                        size_t(UndoHistory::maxSteps));
                QCOMPARE(history.canUndo(), !history.undoSteps().empty());
                QCOMPARE(history.canRedo(), !history.redoSteps().empty());
            }
        }
        for (const auto* steps : {&history.undoSteps(), &history.redoSteps()})
            for (const UndoHistory::Snapshot& step : *steps)
                QVERIFY(passesMatchTag(step));
        QCOMPARE(tags(history.undoSteps()), undoSteps);
        QCOMPARE(tags(history.redoSteps()), redoSteps);
        QCOMPARE(now, present);
    }

    // Steps are the recorded values themselves: moving one copies no bytes.
    void stepsShareTheirBytes() {
        UndoHistory history;
        const UndoHistory::Snapshot before = state(1);
        history.record(before);
        const UndoHistory::Snapshot present = state(2);
        std::optional<UndoHistory::Snapshot> step = history.undo(present);
        QVERIFY(step);
        QVERIFY(step->image.data.sharesStorageWith(before.image.data));
        QVERIFY(step->mask.sharesStorageWith(before.mask));
        QVERIFY(
            step->passes.front().prediction.sharesStorageWith(before.passes.front().prediction));
        QVERIFY(history.redoSteps().back().mask.sharesStorageWith(present.mask));
    }
};

SKIVO_TEST_MAIN(QCoreApplication, UndoHistoryTest)
#include "undo_history_test.moc"
