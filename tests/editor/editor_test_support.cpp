#include "editor_test_support.h"

#include "image_source.h"
#include "model_manager.h"
#include "model_runtime.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace skivo::test {

int runIsolated(int argc, char** argv, const std::function<int()>& body) {
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char* sub : {"data", "config", "tmp"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("TMPDIR", QFile::encodeName(home.filePath("tmp")));
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        initImaging();
        result = body();
    }
    return result;
}

QImage makePhoto(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int r = (x * 255) / std::max(1, width - 1);
            const int g = (y * 255) / std::max(1, height - 1);
            const int b = int(127 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07));
            row[x] = qRgb(r, g, b);
        }
    }
    return image;
}

QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

bool loadImage(SkivoModel& model, const QImage& image) {
    std::optional<ImageSource> source = ImageSource::fromBytes(encode(image, "png"));
    if (!source)
        return false;
    model.load(*source);
    return model.hasImage() && !model.message() && model.current() &&
           model.current()->width == image.width() && model.current()->height == image.height();
}

QString installNetwork(const QString& fixtureName) {
    const QString source = qEnvironmentVariable("SKIVO_FIXTURES") + "/" + fixtureName;
    if (!QFileInfo::exists(source))
        return "missing fixture " + source;
    const QString target = ModelManager::compiledURL();
    QDir().mkpath(QFileInfo(target).path());
    QFile::remove(target);
    if (!fixtureName.endsWith(".onnx"))
        return QFile::copy(source, target) ? QString() : "cannot copy " + source;
    try {
        runtime::compileToOrt(source, target);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

void installBrokenNetwork() {
    const QString target = ModelManager::compiledURL();
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("this is not a network");
}

void removeNetwork() {
    QFile::remove(ModelManager::compiledURL());
}

bool paintStroke(SkivoModel& model, QPointF centre, double radius) {
    if (!model.beginStroke())
        return false;
    model.mask()->stamp(centre.x(), centre.y(), radius, model.feather());
    return true;
}

DocumentRecord DocumentRecord::of(const SkivoModel& model) {
    DocumentRecord r;
    r.undoCount = model.undoStack().size();
    r.redoCount = model.redoStack().size();
    r.current = model.current();
    if (model.mask())
        r.gray = model.mask()->gray();
    r.currentImageKey = model.currentQImage().cacheKey();
    r.hasImage = model.hasImage();
    r.isBusy = model.isBusy();
    r.canUndo = model.canUndo();
    r.canRedo = model.canRedo();
    r.compare = model.compare();
    r.maskHasPaint = model.maskHasPaint();
    r.edited = model.edited();
    r.passes = model.passes();
    r.progress = model.progress();
    r.message = model.message();
    r.zoom = model.zoom;
    r.pan = model.pan;
    r.compareSplit = model.compareSplit;
    return r;
}

void verifyUnchanged(const DocumentRecord& before, const DocumentRecord& after) {
    QCOMPARE(after.undoCount, before.undoCount);
    QCOMPARE(after.redoCount, before.redoCount);
    QCOMPARE(after.current.has_value(), before.current.has_value());
    if (before.current)
        QVERIFY(after.current->data == before.current->data);
    QVERIFY(after.gray == before.gray);
    QCOMPARE(after.currentImageKey, before.currentImageKey);
    QCOMPARE(after.hasImage, before.hasImage);
    QCOMPARE(after.isBusy, before.isBusy);
    QCOMPARE(after.canUndo, before.canUndo);
    QCOMPARE(after.canRedo, before.canRedo);
    QCOMPARE(after.compare, before.compare);
    QCOMPARE(after.maskHasPaint, before.maskHasPaint);
    QCOMPARE(after.edited, before.edited);
    QCOMPARE(after.passes, before.passes);
    QCOMPARE(after.progress, before.progress);
    QCOMPARE(after.message, before.message);
    QCOMPARE(after.zoom, before.zoom);
    QCOMPARE(after.pan, before.pan);
    QCOMPARE(after.compareSplit, before.compareSplit);
}

} // namespace skivo::test
