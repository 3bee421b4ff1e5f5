// canvas_bench: drives the real CanvasWidget offscreen with synthetic left-button drags along
// a curve, ~8 view points apart, and times each event from sending it until the paint it
// caused has been processed and flushed. Prints median and p95 per zoom level, on a display
// with one and with two device pixels per point; and the same for right-button (eraser)
// drags taking the painted curve away again.
#include "bench_smoke.h"
#include "canvas/canvas_widget.h"
#include "editor/editor.h"
#include "imaging/image_source.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace skivo;
using skivo::bench::sized;

namespace {

const int kPhotoW = sized(3072, 400);
const int kPhotoH = sized(2304, 300);
const int kEvents = sized(400, 20);
const int kViewW = sized(1280, 640);
const int kViewH = sized(800, 400);
const int kZoomSteps = sized(20, 3);
constexpr double kStep = 8.0;

// A real photograph from the wallpaper collection when there is one, scaled to cover the
// benchmark size and cropped; otherwise a generated picture with photo-like texture.
QImage benchPhoto(QString* origin) {
    QString best;
    qint64 bestSize = 0;
    // A smoke run has no use for a large photo's decode.
    QDirIterator it("/usr/share/wallpapers", {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories);
    while (!bench::smoke() && it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.size() > bestSize) {
            bestSize = info.size();
            best = info.filePath();
        }
    }
    QImage image;
    if (!best.isEmpty() && image.load(best)) {
        *origin = best;
        image = image.scaled(kPhotoW, kPhotoH, Qt::KeepAspectRatioByExpanding,
                             Qt::SmoothTransformation);
        return image.copy((image.width() - kPhotoW) / 2, (image.height() - kPhotoH) / 2, kPhotoW,
                          kPhotoH);
    }
    *origin = "generated";
    image = QImage(kPhotoW, kPhotoH, QImage::Format_RGB32);
    for (int y = 0; y < kPhotoH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kPhotoW; ++x) {
            const double n = std::sin(x * 0.013 + std::cos(y * 0.007) * 3) * 40 +
                             std::sin(x * 0.21) * std::cos(y * 0.17) * 12;
            row[x] = qRgb(std::clamp(int(90 + x * 0.04 + n), 0, 255),
                          std::clamp(int(110 + y * 0.03 + n), 0, 255),
                          std::clamp(int(140 - y * 0.02 + n * 0.5), 0, 255));
        }
    }
    return image;
}

// Counts the paints the widget receives, so the benchmark knows each event was drawn.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    qint64 paintedArea = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                paintedArea += qint64(r.width()) * r.height();
        }
        return false;
    }
};

void send(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent event(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

struct Figures {
    double median, p95, max, mean;
    int paints;
    double meanPaintedArea;
    double firstFrameMs;
};

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(std::ceil(q * v.size())) - 1);
    return v[i];
}

// wholeView: repaint the whole view after every event instead of only what changed, to show
// what the piecewise repaint saves. The right button erases along the curve the left one
// painted.
Figures run(CanvasWidget& canvas, double zoom, PaintCounter& counter, bool wholeView = false,
            Qt::MouseButton button = Qt::LeftButton) {
    QElapsedTimer first;
    first.start();
    canvas.view().show(zoom, QPointF(0, 0)); // another zoom rebuilds the caches
    canvas.update();
    QApplication::processEvents();
    const double firstFrameMs = first.nsecsElapsed() / 1e6;

    // A smooth curve around the view's centre, kStep points between samples.
    const QPointF c(canvas.width() / 2.0, canvas.height() / 2.0);
    std::vector<QPointF> path;
    double t = 0;
    QPointF p = c + QPointF(250, 0);
    path.push_back(p);
    while (int(path.size()) <= kEvents) {
        t += 0.002;
        const QPointF q = c + QPointF(250 * std::cos(t * 3), 180 * std::sin(t * 5));
        if (std::hypot(q.x() - p.x(), q.y() - p.y()) >= kStep) {
            path.push_back(q);
            p = q;
        }
    }
    send(&canvas, QEvent::MouseButtonPress, path[0], button, button);
    QApplication::processEvents();
    std::vector<double> ms;
    const int paintsBefore = counter.paints;
    const qint64 areaBefore = counter.paintedArea;
    QElapsedTimer timer;
    for (size_t i = 1; i < path.size(); ++i) {
        timer.start();
        send(&canvas, QEvent::MouseMove, path[i], Qt::NoButton, button);
        if (wholeView)
            canvas.repaint();
        QApplication::processEvents(); // the update request: paint and flush
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    const int paints = counter.paints - paintsBefore;
    const qint64 area = counter.paintedArea - areaBefore;
    send(&canvas, QEvent::MouseButtonRelease, path.back(), button, Qt::NoButton);
    QApplication::processEvents();
    double sum = 0;
    for (double v : ms)
        sum += v;
    return {percentile(ms, 0.5),
            percentile(ms, 0.95),
            *std::max_element(ms.begin(), ms.end()),
            sum / ms.size(),
            paints,
            paints ? double(area) / paints : 0,
            firstFrameMs};
}

// One pinch step: the zoom changes, so the caches at view scale are rebuilt.
double zoomStepMs(CanvasWidget& canvas, double zoom) {
    canvas.view().show(zoom, QPointF(0, 0));
    canvas.update();
    QApplication::processEvents();
    std::vector<double> ms;
    QElapsedTimer timer;
    const QPointF centre(canvas.width() / 2.0, canvas.height() / 2.0);
    for (int i = 0; i < kZoomSteps; ++i) {
        timer.start();
        canvas.view().zoomBy(i % 2 ? 1 / 1.03 : 1.03, centre);
        QApplication::processEvents();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return percentile(ms, 0.5);
}

// The last line's figures of the three zoom levels; `suffix` names the display.
QString keyFigures(const char* suffix, const Figures& fit, const Figures& zoom4,
                   const Figures& zoom40) {
    QString out;
    for (const auto& [name, f] :
         {std::pair{"fit", fit}, std::pair{"zoom4", zoom4}, std::pair{"zoom40", zoom40}})
        out += QString::asprintf("%s%s_median_ms=%.3f %s%s_p95_ms=%.3f ", name, suffix, f.median,
                                 name, suffix, f.p95);
    return out.trimmed();
}

// The same drags with two device pixels per point: a second run of this program, since the
// scale factor is fixed when the application starts. Its report is shown indented; its last
// line (the figures) is returned.
QString figuresAtDpr2(const QString& program) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {"--dpr2-child"});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return "dpr2_failed=1";
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split('\n');
    for (const QString& line : lines.mid(0, lines.size() - 1))
        std::printf("  dpr 2, %s\n", qPrintable(line));
    return lines.last();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep the benchmark away from the user's own Skivo data and settings.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    initImaging();

    QString origin;
    const QImage photo = benchPhoto(&origin);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpg").write(photo);
    Editor model;
    const auto source = ImageSource::fromBytes(bytes);
    if (!source)
        return 1;
    // The photo decodes off the GUI thread; wait for it.
    QEventLoop loading;
    QObject::connect(&model.io(), &DocumentIO::openFinished, &loading, &QEventLoop::quit);
    model.load(*source);
    loading.exec();
    if (!model.document().current() || model.document().current()->width != kPhotoW) {
        std::fprintf(stderr, "canvas_bench: the photo did not load\n");
        return 1;
    }

    CanvasWidget canvas(&model);
    canvas.resize(kViewW, kViewH);
    canvas.show();
    PaintCounter counter;
    canvas.installEventFilter(&counter);
    QApplication::processEvents();

    std::printf("photo %dx%d (%s), view %dx%d, dpr %.2f, %d drag events %.0f points apart, "
                "brush %.0f px\n",
                kPhotoW, kPhotoH, qPrintable(origin), kViewW, kViewH, canvas.devicePixelRatioF(),
                kEvents, kStep, model.brush().size());
    const Figures fit = run(canvas, 1.0, counter);
    const Figures zoom4 = run(canvas, 4.0, counter);
    const Figures zoom40 = run(canvas, 40.0, counter);
    const QStringList args = app.arguments();
    if (args.contains("--dpr2-child")) {
        for (const auto& [name, f] :
             {std::pair{"fit", fit}, std::pair{"zoom4", zoom4}, std::pair{"zoom40", zoom40}})
            std::printf("%s: median %.3f ms  p95 %.3f ms  max %.3f ms\n", name, f.median, f.p95,
                        f.max);
        std::printf("%s\n", qPrintable(keyFigures("_dpr2", fit, zoom4, zoom40)));
        return 0;
    }
    const Figures fitWhole = run(canvas, 1.0, counter, true);
    const Figures zoom4Whole = run(canvas, 4.0, counter, true);
    const Figures eraserFit = run(canvas, 1.0, counter, false, Qt::RightButton);
    run(canvas, 1.0, counter); // paint again for the next eraser run
    const Figures eraserZoom4 = run(canvas, 4.0, counter, false, Qt::RightButton);
    for (const auto& [name, f] :
         {std::pair{"fit", fit}, std::pair{"zoom4", zoom4}, std::pair{"zoom40", zoom40},
          std::pair{"fit, whole view repainted", fitWhole},
          std::pair{"zoom4, whole view repainted", zoom4Whole}, std::pair{"eraser, fit", eraserFit},
          std::pair{"eraser, zoom4", eraserZoom4}})
        std::printf("%s: median %.3f ms  p95 %.3f ms  max %.3f ms  mean %.3f ms  paints %d  "
                    "mean painted area %.0f px  first full frame %.1f ms\n",
                    name, f.median, f.p95, f.max, f.mean, f.paints, f.meanPaintedArea,
                    f.firstFrameMs);
    std::printf("pinch step (caches rebuilt): fit %.1f ms, zoom 4 %.1f ms (median of %d)\n",
                zoomStepMs(canvas, 1.0), zoomStepMs(canvas, 4.0), kZoomSteps);
    const QString dpr2 = figuresAtDpr2(app.applicationFilePath());
    // canvas_bench --screenshots DIR: what the benchmark painted, for a look.
    const qsizetype shotsAt = args.indexOf("--screenshots");
    if (shotsAt >= 0 && shotsAt + 1 < args.size()) {
        const QDir dir(args[shotsAt + 1]);
        canvas.view().show(1, QPointF(0, 0));
        canvas.update();
        QMouseEvent hover(QEvent::MouseMove, QPointF(700, 300),
                          canvas.mapToGlobal(QPointF(700, 300)), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&canvas, &hover);
        canvas.grab().save(dir.filePath("canvas_fit.png"));
        canvas.view().show(4, canvas.view().pan());
        canvas.update();
        canvas.grab().save(dir.filePath("canvas_zoom4.png"));
        canvas.view().show(1, canvas.view().pan());
        model.setCompare(true);
        canvas.grab().save(dir.filePath("canvas_compare.png"));
        model.setCompare(false);
    }
    std::printf("canvas_bench: %s %s eraser_fit_median_ms=%.3f eraser_zoom4_median_ms=%.3f\n",
                qPrintable(keyFigures("", fit, zoom4, zoom40)), qPrintable(dpr2), eraserFit.median,
                eraserZoom4.median);
    return 0;
}
