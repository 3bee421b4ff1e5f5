// Times decodeImage (libvips thumbnail to 3072 pixels, sRGB, PixelImage) on a 4000 x 3000
// JPEG and a 6000 x 4000 PNG against QImageReader asked for the same size with its
// orientation applied, and against QImageReader's bare full-size decode as the floor.
// The files are made from a real photograph when one is installed, else from a pattern.
#include "bench_smoke.h"
#include "imaging/image_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace skivo;
using skivo::bench::sized;

namespace {

// Tried from the top, and the first one that loads is used for every size. The largest comes
// first, so the big test pictures need the least enlarging.
const char* const kPhotos[] = {
    "/usr/share/wallpapers/SafeLanding/contents/images/5120x2880.jpg",
    "/usr/share/wallpapers/ColorfulCups/contents/images/2560x1600.jpg",
    "/usr/share/wallpapers/Path/contents/images/2560x1600.jpg",
};

// A photo scaled to the size, or a noisy gradient when no photo is installed.
QImage picture(QSize size, QString* origin) {
    for (const char* path : kPhotos) {
        if (bench::smoke())
            break; // a smoke run has no use for a large photo's decode
        // A missing or unreadable file gives a null QImage rather than an error, which is how the
        // loop moves on to the next path.
        QImage photo(path);
        if (!photo.isNull()) {
            *origin = path;
            // The aspect ratio is given up so that the result has exactly the requested size,
            // which main prints as the file's dimensions: a 5120x2880 photo is squeezed to
            // 4000x3000.
            return photo.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB888);
        }
    }
    *origin = "a generated gradient with noise";
    QImage img(size, QImage::Format_RGB888);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < size.height(); ++y) {
        // Rows are fetched one by one because QImage pads each to a multiple of 4 bytes: at a
        // width of 614, 1842 bytes of pixels take up 1844.
        uchar* row = img.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(rng->bounded(24));
            // The clamp matters near the right and bottom edges: 254 from the gradient plus 23 of
            // noise is 277, which would wrap round to a dark 21 as a uchar.
            row[3 * x] = uchar(std::min(255, x * 255 / size.width() + n));
            row[3 * x + 1] = uchar(std::min(255, y * 255 / size.height() + n));
            row[3 * x + 2] = uchar(std::min(255, 128 + n));
        }
    }
    return img;
}

// Returns the median wall time of the rounds in milliseconds, or -1 as soon as one round fails. It
// needs at least one round, since the median is read from the list unchecked.
double medianMs(int rounds, const std::function<bool()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work()) {
            std::fprintf(stderr, "decode failed\n");
            return -1;
        }
        // Read after work() has returned, so the time includes freeing the decoded picture as well
        // as making it.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Figures {
    double skivo, reader, floor;
};

// Each of the three measurements starts again from the path in every round, so no decoder or
// decoded picture is carried over from one round to the next.
Figures timeFile(const QString& path, int rounds) {
    Figures f{};
    f.skivo = medianMs(rounds, [&] {
        auto source = ImageSource::fromFile(path);
        return source && decodeImage(*source).ok();
    });
    f.reader = medianMs(rounds, [&] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // The longer side is brought down to the bound and never up: 6000x4000 gives 3072 / 6000 =
        // 0.512 and so 3072x2048, while a 400x300 smoke picture keeps its size.
        const double scale =
            std::min(1.0, double(kMaxDecodedSide) / std::max(full.width(), full.height()));
        // Has to be set before read(), which lets the JPEG reader shrink while decoding instead of
        // afterwards.
        reader.setScaledSize(QSize(qRound(full.width() * scale), qRound(full.height() * scale)));
        return !reader.read().isNull();
    });
    f.floor = medianMs(rounds, [&] {
        QImageReader reader(path);
        return !reader.read().isNull();
    });
    return f;
}

// For PNG the quality only trades file size against compression effort, as the pixels stay
// lossless; for JPEG it sets the loss.
bool save(const QImage& img, const QString& path, const char* format, int quality) {
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    return writer.write(img);
}

} // namespace

int main(int argc, char** argv) {
    // QImageReader needs a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    initImaging();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    QString origin;
    // A smoke run decodes tenth-size pictures, below the decode bound.
    const int scale = sized(1, 10);
    const QSize jpegSize(4000 / scale, 3000 / scale), pngSize(6000 / scale, 4000 / scale);
    const QSize largeSize(6144 / scale, 4608 / scale); // libjpeg can shrink it by 2
    const QString jpeg = dir.filePath("photo.jpg");
    const QString png = dir.filePath("photo.png");
    const QString large = dir.filePath("photo-large.jpg");
    if (!save(picture(jpegSize, &origin), jpeg, "jpeg", 90) ||
        !save(picture(pngSize, &origin), png, "png", 50) ||
        !save(picture(largeSize, &origin), large, "jpeg", 90)) {
        std::fprintf(stderr, "could not write the test files\n");
        return 1;
    }
    std::printf("pictures from %s\n", qPrintable(origin));
    std::printf("threads: libvips may use several cores, QImageReader uses one\n");

    const Figures j = timeFile(jpeg, sized(7, 1));
    const Figures p = timeFile(png, sized(5, 1));
    const Figures l = timeFile(large, sized(5, 1));
    std::printf("JPEG %dx%d -> at most %d: skivo %.1f ms, QImageReader scaled %.1f ms, "
                "full-size decode %.1f ms\n",
                jpegSize.width(), jpegSize.height(), kMaxDecodedSide, j.skivo, j.reader, j.floor);
    std::printf("PNG %dx%d -> at most %d: skivo %.1f ms, QImageReader scaled %.1f ms, "
                "full-size decode %.1f ms\n",
                pngSize.width(), pngSize.height(), kMaxDecodedSide, p.skivo, p.reader, p.floor);
    std::printf("JPEG %dx%d -> at most %d (shrink on load): skivo %.1f ms, QImageReader "
                "scaled %.1f ms, full-size decode %.1f ms\n",
                largeSize.width(), largeSize.height(), kMaxDecodedSide, l.skivo, l.reader, l.floor);
    // Ratios of medians, where below 1 means decodeImage was faster: 60 ms against 80 ms prints
    // 0.75. The shrink-on-load JPEG has no ratio here, only its times in the line before.
    std::printf("intake: jpeg_vs_qimagereader=%.2f png_vs_qimagereader=%.2f jpeg_vs_floor=%.2f "
                "png_vs_floor=%.2f\n",
                j.skivo / j.reader, p.skivo / p.reader, j.skivo / j.floor, p.skivo / p.floor);
}
