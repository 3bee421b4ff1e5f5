// The model banner shows one row per state of a real manager: its text, colour, leading
// element and buttons, and the buttons act on the manager.
#include "app_test_support.h"
#include "app/clamped_label.h"
#include "model/lama_source.h"
#include "app/model_banner.h"
#include "model/model_manager.h"
#include "app/url_prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace skivo;
using namespace skivo::test;

namespace {

// Three tests compare the banner's text with this whole sentence: before a download, after the
// address has changed and after the model was deleted. New wording in the banner has to be
// repeated here.
const QString kNotDownloaded =
    "Erasing needs the LaMa inpainting model (downloaded once, then works offline).";

// An https address on this machine where nothing listens: the download fails quickly.
QUrl deadAddress() {
    // Listening without a port number lets the system pick a free one, and closing the server
    // leaves that port with no listener.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    // Read before close(), because a server that isn't listening reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QString("https://127.0.0.1:%1/LaMa.onnx").arg(port));
}

// Matches the exact title among the buttons the banner would show now, and gives null if there is
// none. The callers click the result directly, so ask only for a title that the current state
// offers.
QPushButton* button(ModelBanner& banner, const QString& title) {
    for (QPushButton* b : banner.findChildren<QPushButton*>())
        if (b->text() == title && b->isVisibleTo(&banner))
            return b;
    return nullptr;
}

// Reads the colour from the palette, so it sees what is drawn only while the label is coloured
// that way. Red must be strong and the other two weak: (200, 40, 40) counts as red, but white
// doesn't, as its green and blue are 255.
bool isRed(const QWidget* w) {
    const QColor c = w->palette().color(QPalette::WindowText);
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

} // namespace

// In these tests the manager is declared before the banner that points to it. Locals are destroyed
// in reverse order, so the manager outlives its banner.
class ModelBannerTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function and each data row, so a network installed by an
    // earlier one doesn't decide the state in which the next manager starts.
    void init() { removeNetwork(); }

    void notDownloadedThenDownloadingThenFailed() {
        ModelManager manager;
        ModelBanner banner(&manager);
        QCOMPARE(manager.state().kind, ModelState::notDownloaded);
        QCOMPARE(banner.text(), kNotDownloaded);
        QCOMPARE(banner.buttonTitles(), (QStringList{"Set URL…", "Download model"}));
        // The banner itself isn't shown in this test, so isVisible() would be false for its
        // children. isVisibleTo() tells whether they would appear if it were.
        QVERIFY(banner.symbol()->isVisibleTo(&banner));
        QVERIFY(!banner.progressBar()->isVisibleTo(&banner));

        // No events are processed between this call and the checks below, so both the manager's
        // state and the banner's row must change before it returns.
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

        // Nothing is installed, so the failed row offers no delete. It names the address
        // and says what went wrong in plain words, with Qt's own in the tooltip.
        QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind, ModelState::failed, 60000);
        // A copy, so the address and detail compared below stay those of this failure whatever the
        // manager does next.
        const ModelState failed = manager.state();
        QCOMPARE(banner.text(), QString("The download failed: the server refused the connection. "
                                        "Address: %1")
                                    .arg(failed.address));
        // The port differs from run to run, so only the start of the address is fixed.
        QVERIFY(failed.address.startsWith("https://127.0.0.1:"));
        QCOMPARE(banner.findChild<ClampedLabel*>("bannerText")->toolTip(), failed.detail);
        // The tooltip check above would also pass with both texts empty.
        QVERIFY(!failed.detail.isEmpty());
        QCOMPARE(banner.buttonTitles(), (QStringList{"Set URL…", "Try again"}));
        QVERIFY(banner.symbol()->isVisibleTo(&banner));
        QVERIFY(isRed(banner.findChild<ClampedLabel*>("bannerText")));
        saveScreenshot(&banner, "offscreen-banner-failed.png");

        // "Try again" starts a new download.
        button(banner, "Try again")->click();
        QCOMPARE(manager.state().kind, ModelState::downloading);
        // The retry goes to the same dead address and has to fail again. Waiting for that also
        // ends the download before the manager is destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind, ModelState::failed, 60000);
    }

    // Cancel comes up where Download model was and ignores presses at first, so the second
    // click of a double click on Download model keeps the download; then it ends it.
    void cancelEndsTheDownload() {
        QTcpServer silent; // takes the connection and never answers the handshake
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        ModelManager manager;
        ModelBanner banner(&manager);
        banner.resize(900, banner.sizeHint().height());
        // Mouse events and isVisible() need a banner that is really on screen. Tests that use
        // click() can do without.
        banner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        manager.downloadFrom(
            QUrl(QString("https://127.0.0.1:%1/LaMa.onnx").arg(silent.serverPort())));
        QPushButton* cancel = banner.cancelButton();
        QVERIFY(cancel->isVisible());
        QVERIFY(!cancel->isEnabled());
        // A disabled button ignores the mouse, so this click must leave the download running.
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(manager.state().kind, ModelState::downloading);
        // The wait keeps processing events, which lets the button become enabled, and it ends as
        // soon as that happens. The 60 seconds are only the upper limit.
        QTRY_VERIFY_WITH_TIMEOUT(cancel->isEnabled(), 60000);
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Cancelling leads back to notDownloaded and not to failed, and it does so within the
        // click.
        QCOMPARE(manager.state().kind, ModelState::notDownloaded);
        QVERIFY(!banner.buttonTitles().contains("Cancel"));
    }

    // A failure belongs to its address: saving another one in Set URL… clears it; the same
    // address keeps it.
    void failureClearsWhenTheAddressChanges() {
        ModelManager manager;
        ModelBanner banner(&manager);
        const QUrl dead = deadAddress();
        // download() takes no address, unlike downloadFrom(), so the dead one has to be saved
        // first.
        QVERIFY(LamaSource::saveAddress(dead.toString()));
        manager.download();
        QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind, ModelState::failed, 60000);
        // The order matters: the same address comes first, while the failure still stands, and the
        // other one then clears it. The other way round, no failure would be left for the same
        // address to keep.
        for (const QString& typed : {dead.toString(), QString("https://example.org/LaMa.onnx")}) {
            // Set up before the click, because the state is checked right after click() returns,
            // so the dialog must be answered while that call is still running.
            whenDialogShown([&](QWidget* dialog) {
                auto* prompt = qobject_cast<UrlPrompt*>(dialog);
                if (!prompt)
                    return false;
                prompt->field()->setText(typed);
                prompt->saveButton()->click();
                return true;
            });
            button(banner, "Set URL…")->click();
            QCOMPARE(manager.state().kind,
                     typed == dead.toString() ? ModelState::failed : ModelState::notDownloaded);
        }
        QCOMPARE(banner.text(), kNotDownloaded);
    }

    void downloadingText_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        // A size of 0 stands for an unknown length, and the amounts in brackets are then left out.
        QTest::newRow("length not known")
            << 0.0 << qint64(0) << qint64(0) << "Downloading model… 0%";
        QTest::newRow("started") << 0.0 << qint64(0) << qint64(208'044'816)
                                 << "Downloading model… 0% (0 bytes of 208.0 MB)";
        // Megabytes are counted in millions of bytes: 93'620'167 gives 93.6 MB and 208'044'816
        // gives 208.0 MB.
        QTest::newRow("under way") << 0.45 << qint64(93'620'167) << qint64(208'044'816)
                                   << "Downloading model… 45% (93.6 MB of 208.0 MB)";
    }
    void downloadingText() {
        QFETCH(double, fraction);
        QFETCH(qint64, received);
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(ModelBanner::downloadingText(fraction, received, size), text);
    }

    void loadingThenReadyThenDeleted() {
        // Returns an empty text on success. The network must be in place before the manager is
        // made, since the manager is expected to be loading as soon as it exists.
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
            // This is the object name Qt gives the text label inside a QMessageBox, so the lookup
            // works only while the question is one.
            question = dialog->findChild<QLabel*>("qt_msgbox_label")->text();
            saveScreenshot(dialog, "offscreen-delete-model-question.png");
        });
        button(banner, "Delete model")->click();
        QCOMPARE(question, QString("Delete the downloaded model?"));
        QCOMPARE(manager.state().kind, ModelState::ready);
        // The file is checked as well as the state, as the state alone doesn't show that the model
        // is still on disk.
        QVERIFY(QFile::exists(ModelManager::compiledURL()));
        // Queued before the click, so it runs in the event loop of the dialog that the click
        // opens. Return then presses the dialog's default button.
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
            // The compiler fixture writes straight to the final path, so its folder has to exist
            // first.
            QDir().mkpath(QFileInfo(ModelManager::compiledURL()).path());
            // Compared with an empty text and not just tested, so a failed compilation prints its
            // message.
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
        // With a file installed, the failed row has a third button that the failed download above
        // doesn't get.
        QCOMPARE(banner.buttonTitles(), (QStringList{"Set URL…", "Try again", "Delete model"}));
        if (elsewhere) {
            QCOMPARE(banner.text(), QStringLiteral("The model couldn't be loaded: The model was "
                                                   "compiled for another processor. You can "
                                                   "delete it and download it again."));
            // The tooltip names both processors.
            QVERIFY(banner.findChild<ClampedLabel*>("bannerText")->toolTip().contains("avx10.2"));
            // The failure text is long enough to wrap, so the height is asked for at the width
            // used.
            banner.resize(900, banner.heightForWidth(900));
            saveScreenshot(&banner, "offscreen-banner-another-processor.png");
        }
    }

    void failureTextKeepsThreeLines() {
        ClampedLabel label(3);
        label.resize(200, 100);
        QString text;
        // Forty words are far more than three lines of 200 pixels hold, so the text has to be cut.
        for (int i = 0; i < 40; ++i)
            text += QString("word%1 ").arg(i);
        label.setText(text.trimmed());
        const QStringList lines = label.visibleLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        // The height stops at exactly three lines, however long the text is.
        QVERIFY(label.heightForWidth(200) == 3 * QFontMetrics(label.font()).lineSpacing());

        // The same label is used again, so its lines must be worked out anew and the ellipsis must
        // go.
        label.setText("Short failure.");
        QCOMPARE(label.visibleLines(), QStringList{"Short failure."});
    }
};

SKIVO_TEST_MAIN(QApplication, ModelBannerTest)
#include "model_banner_test.moc"
