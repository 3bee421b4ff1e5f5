// Full-size export against libvips' own decode + encode of the same photo, its peak memory,
// and skivo-cli's folder batch against its predictions.
//
// A 48-megapixel JPEG (quality 92) is made from the largest JPEG wallpaper under
// /usr/share/wallpapers, scaled up. Three erase passes are made on its working picture with
// the model; in a process of its own (no model in it), the export (render at full size +
// JPEG at quality 92) is timed three times against libvips decoding and encoding the same
// file at the same quality, and its peak resident memory is read. The batch: 8
// working-size photos (other wallpapers) with masks through skivo-cli erase DIR DIR -o DIR,
// against the network's time in that batch (its --verbose: on a busy machine the same 8
// predictions made in this process, also shown, can take longer or shorter); skivo-cli's
// start and model load (a batch of no files) are taken off the batch's time.
//
//   export_bench MODEL   (bench/export/run.sh generates the LaMa-sized model)
#include "bench_io.h"
#include "bench_smoke.h"
#include "inpaint/full_size_render.h"
#include "imaging/image_source.h"
#include "imaging/image_writer.h"
#include "inpaint/inpainter.h"
#include "inpaint/lama_io.h"
#include "imaging/mask_decode.h"
#include "inpaint/model_runtime.h"
#include "imaging/vips_wrap.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using skivo::bench::sized;
const double kMegapixels = sized(48e6, 2e6);
constexpr int kQuality = 92;
const int kRuns = sized(3, 1);
const int kBatchFiles = sized(8, 2);

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "export_bench: %s\n", what.toLocal8Bit().constData());
    std::exit(1);
}

template <class T> T orFail(skivo::Expected<T> value, const char* step) {
    if (!value)
        fail(QStringLiteral("%1: %2 %3").arg(step, value.error().message, value.error().detail));
    return std::move(value).value();
}

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The wallpapers' images, largest first ("…/contents/images/5120x2880.jpg"), one per
// wallpaper.
struct Wallpaper {
    QString path;
    qint64 pixels = 0;
};
std::vector<Wallpaper> wallpapers(const QString& suffix) {
    std::vector<Wallpaper> all;
    const QRegularExpression size(QStringLiteral("^(\\d+)x(\\d+)$"));
    QDirIterator it(QStringLiteral("/usr/share/wallpapers"), {"*." + suffix}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        const QRegularExpressionMatch m = size.match(file.completeBaseName());
        if (m.hasMatch() && file.path().endsWith(QLatin1String("/contents/images")))
            all.push_back(
                {file.filePath(), m.captured(1).toLongLong() * m.captured(2).toLongLong()});
    }
    std::sort(all.begin(), all.end(), [](const Wallpaper& a, const Wallpaper& b) {
        return a.pixels != b.pixels ? a.pixels > b.pixels : a.path < b.path;
    });
    std::vector<Wallpaper> one; // the largest of each wallpaper
    QStringList seen;
    for (const Wallpaper& w : all) {
        const QString name = w.path.section(QLatin1Char('/'), 4, 4);
        if (!seen.contains(name)) {
            seen << name;
            one.push_back(w);
        }
    }
    return one;
}

skivo::vips::Image load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read " + path);
    return skivo::vips::loadPage0(file.readAll(), false);
}

// A soft-edged box over a width x height mask, as a brush leaves it.
void addBox(std::vector<uint8_t>& mask, int64_t width, QRect box) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const int edge =
                std::min({x - box.left(), box.right() - x, y - box.top(), box.bottom() - y});
            mask[size_t(y * width + x)] = uint8_t(std::min(255, 40 + edge * 40));
        }
}

void writeMask(const QString& path, int width, int height, QRect box) {
    std::vector<uint8_t> mask(size_t(width) * size_t(height), 0);
    addBox(mask, width, box);
    const skivo::vips::Image image =
        skivo::vips::fromMemory(mask.data(), mask.size(), width, height, 1);
    if (!image || !skivo::vips::photo::savePng(image->get(), path))
        fail("cannot write the mask " + path);
}

// One run of skivo-cli: its wall time, and the network's time it reports (--verbose).
struct CliRun {
    double seconds = 0;
    double predict = 0;
};
CliRun runCli(const QStringList& args) {
    QProcess cli;
    const auto start = Clock::now();
    cli.start(QStringLiteral(SKIVO_CLI), args + QStringList{"--verbose"});
    if (!cli.waitForFinished(-1) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        fail("skivo-cli failed: " + QString::fromLocal8Bit(cli.readAllStandardError()));
    CliRun run{seconds(start), 0};
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("predict: ([0-9.]+) s"))
                                          .match(QString::fromUtf8(cli.readAllStandardOutput()));
    run.predict = m.hasMatch() ? m.captured(1).toDouble() : 0;
    return run;
}

// The passes, for the export's own process: the working size, then each pass's crop,
// prediction and coverage.
void savePasses(const QString& path, const skivo::FullSizeJob& job) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write " + path);
    const auto put = [&](const void* data, size_t size) {
        if (file.write(static_cast<const char*>(data), qint64(size)) != qint64(size))
            fail("cannot write " + path);
    };
    const int64_t header[3] = {job.workingWidth, job.workingHeight, int64_t(job.passes.size())};
    put(header, sizeof header);
    for (const skivo::ErasePass& pass : job.passes) {
        const int64_t crop[4] = {pass.crop.x, pass.crop.y, pass.crop.width, pass.crop.height};
        put(crop, sizeof crop);
        put(pass.prediction.data(), pass.prediction.size());
        put(pass.coverage.data(), pass.coverage.size());
    }
}

skivo::FullSizeJob loadPasses(const QString& path, const skivo::ImageSource& photo) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read " + path);
    const auto get = [&](void* data, size_t size) {
        if (file.read(static_cast<char*>(data), qint64(size)) != qint64(size))
            fail("cannot read " + path);
    };
    int64_t header[3] = {};
    get(header, sizeof header);
    skivo::FullSizeJob job{photo, header[0], header[1], {}, std::nullopt};
    for (int64_t i = 0; i < header[2]; ++i) {
        int64_t crop[4] = {};
        get(crop, sizeof crop);
        skivo::ErasePass pass{
            {crop[0], crop[1], crop[2], crop[3]},
            skivo::SharedBytes(size_t(skivo::kNetworkSide) * skivo::kNetworkSide * 3),
            skivo::SharedBytes(size_t(crop[2] * crop[3]))};
        get(pass.prediction.mutableData(), pass.prediction.size());
        get(pass.coverage.mutableData(), pass.coverage.size());
        job.passes.push_back(std::move(pass));
    }
    return job;
}

// export_bench --export PHOTO PASSES: in a process of its own, so that its peak memory is
// the export's and not the model's: the export three times, then libvips' decode + encode
// three times. Prints "export_s= copy_s= base_mb= peak_mb=".
int exportAlone(const QString& photoPath, const QString& passesPath) {
    const skivo::ImageSource source = orFail(skivo::ImageSource::fromFile(photoPath), "photo");
    const skivo::FullSizeJob job = loadPasses(passesPath, source);
    QTemporaryDir work;
    const double baseMb = 1000.0 * skivo::bench::residentGb();
    std::vector<double> exports, renders;
    const QString exported = work.filePath(QStringLiteral("exported.jpg"));
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        // renderFullSize's share alone (it decodes the photo), then the export as skivo-cli and
        // the window make it.
        orFail(skivo::renderFullSize(job), "render");
        renders.push_back(seconds(start));
        const auto exportStart = Clock::now();
        orFail(skivo::exportFullSize(job, exported, {skivo::ImageFormat::jpeg, kQuality}),
               "export");
        exports.push_back(seconds(exportStart));
    }
    const double peakMb = 1000.0 * skivo::bench::peakResidentGb();

    std::vector<double> copies;
    const QString copied = work.filePath(QStringLiteral("copied.jpg"));
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        const skivo::vips::Image decoded = skivo::vips::loadPage0(source.bytes(), true);
        if (!decoded || !skivo::vips::photo::saveJpeg(decoded->get(), copied, kQuality))
            fail("vips copy failed");
        copies.push_back(seconds(start));
    }
    std::printf("export_s=%.4f render_s=%.4f copy_s=%.4f base_mb=%.1f peak_mb=%.1f\n",
                median(exports), median(renders), median(copies), baseMb, peakMb);
    return 0;
}

// A key=value of a line.
double valueOf(const QString& line, const QString& key) {
    const QRegularExpressionMatch m =
        QRegularExpression(key + QStringLiteral("=([0-9.]+)")).match(line);
    if (!m.hasMatch())
        fail("no " + key + " in: " + line);
    return m.captured(1).toDouble();
}

} // namespace

int main(int argc, char** argv) {
    skivo::initImaging();
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--export")
        return exportAlone(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc != 2)
        fail("usage: export_bench MODEL");
    const QString modelPath = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir work;
    if (!work.isValid())
        fail("no temporary folder");

    // The large photo (48 megapixels).
    const std::vector<Wallpaper> jpegs = wallpapers(QStringLiteral("jpg"));
    if (jpegs.empty())
        fail("no wallpapers under /usr/share/wallpapers (scripts/bootstrap --bench)");
    const QString photoPath = work.filePath(QStringLiteral("photo.jpg"));
    {
        const skivo::vips::Image original = load(jpegs.front().path);
        if (!original)
            fail("cannot decode " + jpegs.front().path);
        const skivo::vips::Shape s = skivo::vips::shapeOf(original->get());
        const double scale = std::sqrt(kMegapixels / (double(s.width) * s.height));
        const skivo::vips::Image big = skivo::vips::bicubicOnto(
            original->get(), int(std::lround(s.width * scale)), int(std::lround(s.height * scale)));
        if (!big || !skivo::vips::photo::saveJpeg(big->get(), photoPath, kQuality))
            fail("cannot make the large photo");
    }
    const skivo::ImageSource source = orFail(skivo::ImageSource::fromFile(photoPath), "photo");
    const QSize full = orFail(skivo::uprightSize(source), "photo size");
    const double decodedMb = double(full.width()) * full.height() * 3 / 1e6;
    std::printf("photo: %s scaled to %d x %d (%.1f MP), %.1f MB as a file\n",
                qPrintable(jpegs.front().path), full.width(), full.height(),
                full.width() * double(full.height()) / 1e6, QFileInfo(photoPath).size() / 1e6);
    std::printf("decoded_mb=%.1f\n", decodedMb);

    // Three passes on the working picture.
    skivo::FullSizeJob job{source, 0, 0, {}, std::nullopt};
    std::vector<double> predicts;
    std::vector<QString> batchImages;
    {
        skivo::runtime::ModelHandle model = orFail(skivo::runtime::load(modelPath), "model");
        skivo::PixelImage picture = orFail(skivo::decodeImage(source), "working picture");
        job.workingWidth = picture.width;
        job.workingHeight = picture.height;
        const int64_t w = picture.width;
        const int64_t h = picture.height;
        for (const QRect box :
             {QRect(int(w / 8), int(h / 6), 300, 200), QRect(int(w / 2), int(h / 2), 520, 300),
              QRect(int(w * 3 / 4), int(h / 5), 200, 420)}) {
            std::vector<uint8_t> mask(size_t(w * h), 0);
            addBox(mask, w, box);
            skivo::Inpainter::Result result =
                orFail(skivo::Inpainter::run(picture, skivo::SharedBytes(std::move(mask)), *model),
                       "erase pass");
            if (!result.pass)
                fail("a pass painted nothing");
            job.passes.push_back(*result.pass);
            picture = result.picture;
        }

        // The batch's photos at working size, and their predictions here.
        const QString images = work.filePath(QStringLiteral("batch/images"));
        const QString masks = work.filePath(QStringLiteral("batch/masks"));
        QDir().mkpath(images);
        QDir().mkpath(masks);
        std::vector<Wallpaper> others = wallpapers(QStringLiteral("jpg"));
        for (const Wallpaper& png : wallpapers(QStringLiteral("png")))
            others.push_back(png);
        for (size_t i = 1; i < others.size() && int(batchImages.size()) < kBatchFiles; ++i) {
            QFile file(others[i].path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const skivo::vips::Image small = skivo::vips::thumbnailBuffer(
                bytes.constData(), size_t(bytes.size()), int(skivo::kMaxDecodedSide));
            if (!small)
                continue;
            const skivo::vips::Shape s = skivo::vips::shapeOf(small->get());
            if (s.bands != 3)
                continue;
            const QString name = QStringLiteral("photo-%1").arg(batchImages.size() + 1);
            const QString imagePath = images + "/" + name + ".jpg";
            if (!skivo::vips::photo::saveJpeg(small->get(), imagePath, kQuality))
                fail("cannot write " + imagePath);
            writeMask(masks + "/" + name + ".png", s.width, s.height,
                      QRect(s.width / 3, s.height / 3, s.width / 6, s.height / 6));
            batchImages.push_back(imagePath);

            const skivo::ImageSource one =
                orFail(skivo::ImageSource::fromFile(imagePath), "batch photo");
            const skivo::ImageSource oneMask =
                orFail(skivo::ImageSource::fromFile(masks + "/" + name + ".png"), "batch mask");
            skivo::PixelImage p = orFail(skivo::decodeImage(one), "batch decode");
            skivo::Coverage c = orFail(skivo::decodeCoverage(oneMask), "batch mask decode");
            skivo::Inpainter::Timings timings;
            orFail(
                skivo::Inpainter::run(p, skivo::SharedBytes(std::move(c.bytes)), *model, &timings),
                "batch prediction");
            predicts.push_back(timings.predict);
        }
        if (int(batchImages.size()) < kBatchFiles)
            fail(QStringLiteral("fewer than %1 wallpapers for the batch").arg(kBatchFiles + 1));
    } // the model and the working pictures go

    // The export and libvips' copy, in a process of their own.
    const QString passes = work.filePath(QStringLiteral("passes.bin"));
    savePasses(passes, job);
    QProcess alone;
    alone.start(QCoreApplication::applicationFilePath(), {"--export", photoPath, passes});
    if (!alone.waitForFinished(-1) || alone.exitCode() != 0)
        fail("the export failed: " + QString::fromLocal8Bit(alone.readAllStandardError()));
    const QString figures = QString::fromUtf8(alone.readAllStandardOutput()).trimmed();
    const double exportS = valueOf(figures, "export_s");
    const double copyS = valueOf(figures, "copy_s");
    const double renderS = valueOf(figures, "render_s");
    const double baseMb = valueOf(figures, "base_mb");
    const double peakMb = valueOf(figures, "peak_mb");

    // The batch, and skivo-cli's start and model load alone (a folder of no files).
    const QString out = work.filePath(QStringLiteral("batch/out"));
    const QString empty = work.filePath(QStringLiteral("batch/empty"));
    QDir().mkpath(empty);
    const QString masks = work.filePath(QStringLiteral("batch/masks"));
    const CliRun startAndLoad = runCli({"erase", empty, masks, "-o", out, "--model", modelPath});
    const CliRun batch = runCli({"erase", work.filePath(QStringLiteral("batch/images")), masks,
                                 "-o", out, "--model", modelPath});
    double predictSum = 0;
    for (double p : predicts)
        predictSum += p;

    std::printf("export (render + JPEG %d): %.3f s median of %d, of which renderFullSize's call "
                "%.3f s\n",
                kQuality, exportS, kRuns, renderS);
    std::printf("vips decode + encode (JPEG %d): %.3f s median of %d\n", kQuality, copyS, kRuns);
    std::printf("the export's process: %.1f MB resident before the export, %.1f MB at its peak\n",
                baseMb, peakMb);
    std::printf("batch of %d: %.3f s, of which the network %.3f s; skivo-cli start + model "
                "load: %.3f s; the same %d predictions in this process: %.3f s\n",
                kBatchFiles, batch.seconds, batch.predict, startAndLoad.seconds, kBatchFiles,
                predictSum);
    std::printf("targets: vs_vips_copy <= 1.5, peak_rss_mb < %.0f (3x decoded), "
                "batch_vs_predicts <= 1.1\n",
                3 * decodedMb);
    std::printf("export: vs_vips_copy=%.3f peak_rss_mb=%.0f batch_vs_predicts=%.3f\n",
                exportS / copyS, peakMb, (batch.seconds - startAndLoad.seconds) / batch.predict);
    return 0;
}
