// How often the window's views refresh: per brush step, per stroke and per erase. A refresh
// is one change signal reaching one receiver (a view, or the editor's own rule that leaves
// compare without an edit), so each signal the state owners emit counts once for every
// connection it had when the count began. The figures are printed; the checks bound them.
#include "app_test_support.h"
#include "app/canvas_area.h"
#include "canvas/canvas_widget.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

using namespace skivo;
using namespace skivo::test;

namespace {

// QObject::receivers() is the one way to ask how many connections a signal has.
struct ReceiverCount : QObject {
    static int of(const QObject* object, const QMetaMethod& signal) {
        const QByteArray name = "2" + signal.methodSignature(); // SIGNAL() spelling
        return static_cast<const ReceiverCount*>(object)->receivers(name.constData());
    }
};

// Every signal of the watched objects, with the connections it had before the count began.
class RefreshCount {
  public:
    explicit RefreshCount(const std::vector<QObject*>& objects) {
        for (QObject* object : objects) {
            const QMetaObject* meta = object->metaObject();
            for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
                const QMetaMethod m = meta->method(i);
                if (m.methodType() != QMetaMethod::Signal)
                    continue;
                const int views = ReceiverCount::of(object, m);
                if (views > 0)
                    spies_.push_back({std::make_unique<QSignalSpy>(object, m), views});
            }
        }
    }
    int refreshes() const {
        int n = 0;
        for (const Watched& w : spies_)
            n += int(w.spy->count()) * w.views;
        return n;
    }

  private:
    struct Watched {
        std::unique_ptr<QSignalSpy> spy;
        int views;
    };
    std::vector<Watched> spies_;
};

std::vector<QObject*> stateOwners(Window& w) {
    return {&w.model,
            &w.model.brush(),
            &w.model.document(),
            &w.model.activity(),
            &w.model.eraser(),
            &w.model.io(),
            &w.window.canvasArea()->canvas()->view()};
}

} // namespace

class ViewRefreshTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        const QString error = installNetwork("lama_identity.onnx");
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void refreshesPerStep() {
        Window w;
        QVERIFY(waitUntilReady(w.model.lama()));
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(loadImage(w.model, makePhoto(120, 90)));
        CanvasWidget* canvas = w.window.canvasArea()->canvas();
        const QPoint centre = canvas->rect().center();

        int brushStep = 0;
        {
            RefreshCount count(stateOwners(w));
            QTest::keyClick(canvas, Qt::Key_BracketRight);
            brushStep = count.refreshes();
        }
        int stroke = 0;
        {
            RefreshCount count(stateOwners(w));
            QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, centre);
            for (int i = 1; i <= 10; ++i)
                QTest::mouseMove(canvas, centre + QPoint(2 * i, i));
            QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, centre + QPoint(20, 10));
            stroke = count.refreshes();
        }
        QVERIFY(w.model.document().maskHasPaint());
        int erase = 0;
        {
            RefreshCount count(stateOwners(w));
            QSignalSpy finished(&w.model.eraser(), &EraseOperation::finished);
            w.model.erase();
            QVERIFY(finished.wait(60000));
            QCOMPARE(w.model.document().passCount(), 1);
            erase = count.refreshes();
        }
        qInfo("view refreshes: brush step %d, stroke %d, erase %d", brushStep, stroke, erase);
        // Each view hears only of what it shows: a brush step reaches the bottom bar, the
        // canvas and the eraser toggle. When every view re-read everything on every change
        // the figures were 5, 20 and 95.
        QCOMPARE(brushStep, 3);
        QVERIFY2(stroke <= 12, qPrintable(QString::number(stroke)));
        QVERIFY2(erase <= 24, qPrintable(QString::number(erase)));
    }
};

SKIVO_TEST_MAIN(QApplication, ViewRefreshTest)
#include "view_refresh_test.moc"
