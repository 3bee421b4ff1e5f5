// How Skivo presents itself to the desktop: the desktop entry offers it for every image type
// its Open dialog reads, and Help > About names the versions and where the model is kept.
#include "app/about_box.h"
#include "app_test_support.h"
#include "app/file_panels.h"
#include "model/model_manager.h"

#include <QDir>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTest>

using namespace skivo;
using namespace skivo::test;

namespace {

// The MimeType= list of the source tree's desktop entry.
QStringList listedTypes() {
    const QByteArray entry = readFile(
        QDir(qEnvironmentVariable("SKIVO_SOURCE_DIR")).filePath("src/app/skivo/skivo.desktop"));
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(';', Qt::SkipEmptyParts);
    return {};
}

// The suffixes of the Open dialog's image filter.
QStringList openSuffixes() {
    const QString images = openFilter().section(QStringLiteral(";;"), 0, 0);
    QStringList suffixes;
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).globalMatch(images))
        suffixes << m.captured(1);
    return suffixes;
}

} // namespace

class DesktopIntegrationTest : public QObject {
    Q_OBJECT

  private slots:
    void everyOpenableTypeIsListed() {
        const QStringList listed = listedTypes();
        QVERIFY(!listed.isEmpty());
        const QMimeDatabase db;
        for (const QString& suffix : openSuffixes()) {
            const QMimeType type =
                db.mimeTypeForFile("photo." + suffix, QMimeDatabase::MatchExtension);
            // Unknown to this system's MIME database, or text it gives to another program
            // (a .v file is Verilog source to it).
            if (type.isDefault() || type.inherits("text/plain"))
                continue;
            bool found = listed.contains(type.name());
            for (const QString& alias : type.aliases())
                found = found || listed.contains(alias);
            QVERIFY2(found, qPrintable(suffix + " is " + type.name()));
        }
    }

    void everyListedTypeIsOneTheDialogOpens() {
        const QStringList suffixes = openSuffixes();
        const QMimeDatabase db;
        for (const QString& name : listedTypes()) {
            const QMimeType type = db.mimeTypeForName(name);
            if (!type.isValid())
                continue; // unknown here, known elsewhere
            bool opens = false;
            for (const QString& suffix : type.suffixes())
                opens = opens || suffixes.contains(suffix, Qt::CaseInsensitive);
            QVERIFY2(opens, qPrintable(name));
        }
    }

    void aboutNamesTheVersionsAndTheModel() {
        const QString text = aboutText();
        QVERIFY2(text.contains(QRegularExpression("Skivo \\d+\\.\\d+\\.\\d+")), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression("ONNX Runtime 1\\.\\d+\\.\\d+")),
                 qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(ModelManager::compiledURL())),
                 qPrintable(text));
        // The credits and licences of what erases.
        for (const char* credit :
             {"LaMa", "Suvorov et al.",
              "Resolution-robust Large Mask Inpainting with Fourier Convolutions", "WACV 2022",
              "Apache License 2.0", "ONNX Runtime © Microsoft", "MIT License"})
            QVERIFY2(text.contains(QString::fromUtf8(credit)), credit);
        bool shown = false;
        whenDialogShown([&](QWidget* dialog) {
            saveScreenshot(dialog, "offscreen-about.png");
            dialog->close();
            return shown = true;
        });
        showAbout(nullptr);
        QVERIFY(shown);
    }
};

SKIVO_TEST_MAIN(QApplication, DesktopIntegrationTest)
#include "desktop_integration_test.moc"
