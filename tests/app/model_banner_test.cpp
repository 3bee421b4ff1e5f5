// The model banner shows one row per state of a real manager: its text, colour, leading
// element and buttons, and the buttons act on the manager.
#include "app_test_support.h"
#include "clamped_label.h"
#include "model_banner.h"
#include "model_manager.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace skivo;
using namespace skivo::test;

namespace {

const QString kNotDownloaded =
    "Erasing needs the LaMa inpainting model (downloaded once, then works offline).";

// An https address on this machine where nothing listens: the download fails quickly.
QUrl deadAddress() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QString("https://127.0.0.1:%1/LaMa.onnx").arg(port));
}

QPushButton* button(ModelBanner& banner, const QString& title) {
    for (QPushButton* b : banner.findChildren<QPushButton*>())
        if (b->text() == title && b->isVisibleTo(&banner))
            return b;
    return nullptr;
}

bool isRed(const QWidget* w) {
    const QColor c = w->palette().color(QPalette::WindowText);
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

} // namespace

class ModelBannerTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { removeNetwork(); }

    void notDownloadedThenDownloadingThenFailed() {
        ModelManager manager;
        ModelBanner banner(&manager);
        QCOMPARE(manager.state().kind, ModelState::notDownloaded);
        QCOMPARE(banner.text(), kNotDownloaded);
        QCOMPARE(banner.buttonTitles(), (QStringList{"Set URL…", "Download model"}));
        QVERIFY(banner.symbol()->isVisibleTo(&banner));
        QVERIFY(!banner.progressBar()->isVisibleTo(&banner));

        manager.downloadFrom(deadAddress());
        QCOMPARE(manager.state().kind, ModelState::downloading);
        QCOMPARE(banner.text(), QString("Downloading model… 0%"));
        QCOMPARE(banner.buttonTitles(), QStringList{"Cancel"});
        QVERIFY(banner.progressBar()->isVisibleTo(&banner));
        QCOMPARE(banner.progressBar()->width(), 220);
        QCOMPARE(banner.progressBar()->value(), 0);
        QVERIFY(!banner.symbol()->isVisibleTo(&banner));
        banner.resize(900, banner.sizeHint().height());
        saveScreenshot(&banner, "offscreen-banner-downloading.png");

        // Nothing is installed, so the failed row offers no delete.
        QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind, ModelState::failed, 60000);
        QCOMPARE(banner.text(), manager.state().message);
        QVERIFY(!banner.text().isEmpty());
        QCOMPARE(banner.buttonTitles(), (QStringList{"Set URL…", "Try again"}));
        QVERIFY(banner.symbol()->isVisibleTo(&banner));
        QVERIFY(isRed(banner.findChild<ClampedLabel*>("bannerText")));
        saveScreenshot(&banner, "offscreen-banner-failed.png");

        // "Try again" starts a new download.
        button(banner, "Try again")->click();
        QCOMPARE(manager.state().kind, ModelState::downloading);
        QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind, ModelState::failed, 60000);
    }

    void cancelEndsTheDownload() {
        ModelManager manager;
        ModelBanner banner(&manager);
        manager.downloadFrom(deadAddress());
        QVERIFY(button(banner, "Cancel"));
        button(banner, "Cancel")->click();
        QTRY_VERIFY_WITH_TIMEOUT(manager.state().kind != ModelState::downloading, 60000);
        QVERIFY(!banner.buttonTitles().contains("Cancel"));
    }

    void loadingThenReadyThenDeleted() {
        const QString error = installNetwork("lama_identity.onnx");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        ModelManager manager;
        ModelBanner banner(&manager);
        QCOMPARE(manager.state().kind, ModelState::loading);
        QCOMPARE(banner.text(), QString("Preparing model…"));
        QCOMPARE(banner.buttonTitles(), QStringList());
        QVERIFY(banner.spinner()->isVisibleTo(&banner));
        QCOMPARE(banner.spinner()->maximum(), 0); // indeterminate
        banner.resize(900, banner.sizeHint().height());
        saveScreenshot(&banner, "offscreen-banner-loading.png");

        QVERIFY(waitUntilReady(manager));
        QCOMPARE(banner.text(), QString("Inpainting model ready (offline)."));
        QCOMPARE(banner.buttonTitles(), QStringList{"Delete model"});
        QVERIFY(banner.symbol()->isVisibleTo(&banner));
        QVERIFY(!banner.spinner()->isVisibleTo(&banner));
        QVERIFY(!isRed(banner.findChild<ClampedLabel*>("bannerText")));

        // Asked first: Cancel keeps the model, and so does Enter (Cancel is the default).
        QString question;
        answerNextDialog("Cancel", [&](QWidget* dialog) {
            question = dialog->findChild<QLabel*>("qt_msgbox_label")->text();
            saveScreenshot(dialog, "offscreen-delete-model-question.png");
        });
        button(banner, "Delete model")->click();
        QCOMPARE(question, QString("Delete the downloaded model?"));
        QCOMPARE(manager.state().kind, ModelState::ready);
        QVERIFY(QFile::exists(ModelManager::compiledURL()));
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                QTest::keyClick(dialog, Qt::Key_Return);
        });
        button(banner, "Delete model")->click();
        QCOMPARE(manager.state().kind, ModelState::ready);

        answerNextDialog("Delete model");
        button(banner, "Delete model")->click();
        QCOMPARE(manager.state().kind, ModelState::notDownloaded);
        QCOMPARE(banner.text(), kNotDownloaded);
        QVERIFY(!QFile::exists(ModelManager::compiledURL()));
    }

    void failedWithAnInstalledNetworkOffersDelete_data() {
        QTest::addColumn<bool>("elsewhere"); // else: bytes that aren't a network
        QTest::newRow("broken network") << false;
        QTest::newRow("compiled for another processor") << true;
    }
    void failedWithAnInstalledNetworkOffersDelete() {
        QFETCH(bool, elsewhere);
        if (elsewhere) {
            QDir().mkpath(QFileInfo(ModelManager::compiledURL()).path());
            QCOMPARE(compileFixtureFor("lama_conv.onnx", ModelManager::compiledURL(),
                                       anotherProcessor()),
                     QString());
        } else {
            installBrokenNetwork();
        }
        ModelManager manager;
        ModelBanner banner(&manager);
        QVERIFY(!waitUntilReady(manager));
        QCOMPARE(manager.state().kind, ModelState::failed);
        QCOMPARE(banner.text(), manager.state().message);
        QCOMPARE(banner.buttonTitles(), (QStringList{"Set URL…", "Try again", "Delete model"}));
        if (elsewhere) {
            QCOMPARE(banner.text(), QStringLiteral("The model couldn't be loaded: The model was "
                                                   "compiled for another processor. You can "
                                                   "delete it and download it again."));
            // The tooltip names both processors.
            QVERIFY(banner.findChild<ClampedLabel*>("bannerText")->toolTip().contains("avx10.2"));
            banner.resize(900, banner.heightForWidth(900));
            saveScreenshot(&banner, "offscreen-banner-another-processor.png");
        }
    }

    void failureTextKeepsThreeLines() {
        ClampedLabel label(3);
        label.resize(200, 100);
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QString("word%1 ").arg(i);
        label.setText(text.trimmed());
        const QStringList lines = label.visibleLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QVERIFY(label.heightForWidth(200) == 3 * QFontMetrics(label.font()).lineSpacing());

        label.setText("Short failure.");
        QCOMPARE(label.visibleLines(), QStringList{"Short failure."});
    }
};

SKIVO_TEST_MAIN(QApplication, ModelBannerTest)
#include "model_banner_test.moc"
