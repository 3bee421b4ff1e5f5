// Memory held by the undo history on a 3072 x 2304 photo: after 20 strokes, after 20 rounds
// of stroke + erase, and after 20 erase steps in a row (the worst case: one picture per
// step). Reports the bytes of the distinct buffers the snapshots hold and the process RSS,
// beside the bound of one picture and one mask per step.
//
//   history_memory [FIXTURE_DIR]   (default: the build's generated fixtures)
#include "bench_smoke.h"
#include "editor/editor.h"
#include "imaging/image_source.h"
#include "model/model_manager.h"
#include "inpaint/model_runtime.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <set>

using namespace skivo;
using skivo::bench::sized;

namespace {

const int kWidth = sized(3072, 320);
const int kHeight = sized(2304, 240);
// A full history, or a few steps in a smoke run.
const int kSteps = sized(Document::maxUndo, 3);
constexpr double kMiB = 1024.0 * 1024.0;

double rssMiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Gives freed heap back to the system so that RSS shows what is held now.
double settledRssMiB() {
    malloc_trim(0);
    return rssMiB();
}

// Bytes of the distinct buffers referenced by the snapshots of both stacks.
double snapshotMiB(const Editor& model, int* pictures) {
    std::set<const void*> seen;
    double bytes = 0;
    *pictures = 0;
    auto count = [&](const SharedBytes& b, bool picture) {
        const void* key = b.storage().get();
        if (!key || !seen.insert(key).second)
            return;
        bytes += double(b.size());
        if (picture)
            ++*pictures;
    };
    for (const auto* stack :
         {&model.document().history().undoSteps(), &model.document().history().redoSteps()})
        for (const Document::Snapshot& s : *stack) {
            count(s.image.data, true);
            count(s.mask, false);
        }
    return bytes / kMiB;
}

QByteArray photoJpeg() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = qRgb(x * 255 / kWidth, y * 255 / kHeight,
                          int(127 + 100 * std::sin(x * 0.01) * std::cos(y * 0.013)));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpg").write(image);
    return bytes;
}

bool waitIdle(Editor& model) {
    while (model.activity().isBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return !model.activity().message();
}

QPointF spot(int i) {
    const double scale = kWidth / 3072.0;
    return QPointF((200 + (i % 5) * 600) * scale, (250 + (i / 5) * 550) * scale);
}

struct Figures {
    double snapshotMb = 0;
    double rssMb = 0;
    int pictures = 0;
    size_t steps = 0;
};

Figures measure(const Editor& model) {
    Figures f;
    f.snapshotMb = snapshotMiB(model, &f.pictures);
    f.rssMb = settledRssMiB();
    f.steps = model.document().history().undoSteps().size();
    return f;
}

void print(QTextStream& out, const char* phase, const Figures& f) {
    out << phase << ": steps=" << f.steps << " distinct_pictures=" << f.pictures
        << " snapshot_mb=" << QString::number(f.snapshotMb, 'f', 1)
        << " rss_mb=" << QString::number(f.rssMb, 'f', 1) << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home; // the bench installs its network here, never in the real home
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("TMPDIR", QFile::encodeName(home.path()));
    QDir(home.path()).mkpath("runtime");
    QFile::setPermissions(home.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath("runtime")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    initImaging();
    QTextStream out(stdout);

    const QString fixtures =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromUtf8(SKIVO_FIXTURE_DIR);
    const QString network = fixtures + "/lama_constant.onnx";
    if (!QFileInfo::exists(network)) {
        fprintf(stderr, "history_memory: missing %s\n", qPrintable(network));
        return 1;
    }
    QDir().mkpath(QFileInfo(ModelManager::compiledURL()).path());
    if (const Expected<Done> compiled = runtime::compileToOrt(network, ModelManager::compiledURL());
        !compiled) {
        fprintf(stderr, "history_memory: %s\n", qPrintable(compiled.error().message));
        return 1;
    }

    Editor model;
    while (model.lama().state().kind == ModelState::loading)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (model.lama().state().kind != ModelState::ready) {
        fprintf(stderr, "history_memory: network not ready\n");
        return 1;
    }
    const QByteArray jpeg = photoJpeg();
    const std::optional<ImageSource> source = ImageSource::fromBytes(jpeg);
    // The decode runs off the GUI thread: the photo is there once the open has finished.
    auto loadPhoto = [&] {
        if (!model.canOpen())
            return false;
        QEventLoop opening;
        bool opened = false;
        QObject::connect(&model.io(), &DocumentIO::openFinished, &opening, [&](bool ok) {
            opened = ok;
            opening.quit();
        });
        model.load(*source);
        opening.exec();
        return opened && model.document().current()->width == kWidth;
    };
    if (!loadPhoto()) {
        fprintf(stderr, "history_memory: photo did not load\n");
        return 1;
    }
    const double radius = model.brush().size() / 2 * 4; // a broad brush: 96 pixels
    out << "sizes in MiB; photo " << kWidth << "x" << kHeight << ", picture "
        << 4.0 * kWidth * kHeight / kMiB << " MiB, mask " << 1.0 * kWidth * kHeight / kMiB
        << " MiB\n";
    out << "loaded: rss_mb=" << QString::number(settledRssMiB(), 'f', 1) << "\n";

    // Strokes: every step shares the one picture and keeps its own mask.
    for (int i = 0; i < kSteps; ++i) {
        model.beginStroke();
        model.document().mask()->stamp(spot(i).x(), spot(i).y(), radius, model.brush().feather());
        model.endStroke();
    }
    const Figures strokes = measure(model);
    print(out, qPrintable(QString("%1 strokes").arg(kSteps)), strokes);

    // Rounds of stroke + erase, as a user works.
    loadPhoto();
    for (int i = 0; i < kSteps; ++i) {
        model.beginStroke();
        model.document().mask()->stamp(spot(i).x(), spot(i).y(), radius, model.brush().feather());
        model.endStroke();
        model.erase();
        if (!waitIdle(model)) {
            fprintf(stderr, "history_memory: %s\n", qPrintable(model.activity().messageText()));
            return 1;
        }
    }
    const Figures rounds = measure(model);
    print(out, qPrintable(QString("%1 x (stroke + erase)").arg(kSteps)), rounds);

    // Erase steps in a row: each keeps the picture it replaced.
    loadPhoto();
    for (int i = 0; i < kSteps; ++i) {
        model.document().mask()->stamp(spot(i).x(), spot(i).y(), radius, model.brush().feather());
        model.endStroke(); // paint with no step of its own: each erase records one
        model.erase();
        if (!waitIdle(model)) {
            fprintf(stderr, "history_memory: %s\n", qPrintable(model.activity().messageText()));
            return 1;
        }
    }
    const Figures erases = measure(model);
    print(out, qPrintable(QString("%1 erases").arg(kSteps)), erases);

    const double bound = kSteps * (4.0 * kWidth * kHeight + 1.0 * kWidth * kHeight) / kMiB;
    auto mb = [](double v) { return QString::number(v, 'f', 1); };
    out << "history_memory: strokes_snapshot_mb=" << mb(strokes.snapshotMb)
        << " strokes_rss_mb=" << mb(strokes.rssMb)
        << " erases_snapshot_mb=" << mb(erases.snapshotMb) << " erases_rss_mb=" << mb(erases.rssMb)
        << " rounds_snapshot_mb=" << mb(rounds.snapshotMb) << " rounds_rss_mb=" << mb(rounds.rssMb)
        << " bound_mb=" << mb(bound) << "\n";
    return 0;
}
