// The download-address prompt: its parts, and what Save and Cancel leave in the settings.
#include "app_test_support.h"
#include "model/lama_source.h"
#include "app/url_prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace skivo;
using namespace skivo::test;

namespace {
const QString kKey = LamaSource::kSettingsKey;
const QString kDefault = LamaSource::kDefaultURL;
const QString kSaved = "https://models.example.org/lama.onnx";
} // namespace

// The prompts and the checks meet only in QSettings under kKey: a prompt fills its field from
// there, Save writes or removes the key, and a new QSettings object reads the outcome.
class UrlPromptTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function and each data row. The key outlives a prompt, so
    // an address stored by one row would otherwise pre-fill the next.
    void init() { QSettings().remove(kKey); }

    void parts() {
        UrlPrompt prompt;
        QCOMPARE(prompt.field()->size(), QSize(420, 24));
        QCOMPARE(prompt.field()->text(), kDefault);
        QCOMPARE(prompt.saveButton()->text(), QString("Save"));
        QCOMPARE(prompt.cancelButton()->text(), QString("Cancel"));
        QVERIFY(prompt.saveButton()->isDefault());
        QVERIFY(prompt.isModal());

        // The setting is written before the second prompt is constructed, and that prompt is never
        // shown, so its field must be filled during construction.
        QSettings().setValue(kKey, kSaved);
        UrlPrompt again;
        QCOMPARE(again.field()->text(), kSaved);
    }

    void answers_data() {
        QTest::addColumn<QString>("before"); // empty: no setting
        QTest::addColumn<QString>("typed");  // null: the pre-filled text left as it is
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("after"); // empty: no setting
        // The reason shown under the field; Save is then disabled and the dialog stays open.
        QTest::addColumn<QString>("problem");
        const QString notHttps = "The address must start with https://.";
        // The default is written out as a real setting, so the key exists afterwards even though
        // the effective address is the same as before.
        QTest::newRow("save unedited stores the default")
            << "" << QString() << true << kDefault << "";
        QTest::newRow("empty removes") << kSaved << "" << true << ""
                                       << "";
        // Text that is blank after trimming counts as empty: it removes the saved address and is
        // not refused as a malformed one.
        QTest::newRow("spaces and newlines remove") << kSaved << "  \n\t " << true << ""
                                                    << "";
        QTest::newRow("trimmed https is stored") << ""
                                                 << "  https://a.example/m.onnx \n"
                                                 << true << "https://a.example/m.onnx"
                                                 << "";
        QTest::newRow("http is refused")
            << kSaved << "http://a.example/m.onnx" << true << kSaved << notHttps;
        QTest::newRow("upper-case scheme is refused")
            << kSaved << "HTTPS://a.example/m.onnx" << true << kSaved << notHttps;
        QTest::newRow("no scheme is refused") << ""
                                              << "a.example/m.onnx" << true << ""
                                              << "This is not a web address.";
        QTest::newRow("cancel changes nothing")
            << kSaved << "https://other.example/m.onnx" << false << kSaved << "";
        QTest::newRow("cancel keeps no setting") << ""
                                                 << "" << false << ""
                                                 << "";
    }

    void answers() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(bool, save);
        QFETCH(QString, after);
        QFETCH(QString, problem);
        // An empty string stored here would still make contains() true, so the rows without a
        // setting must leave the key absent.
        if (!before.isEmpty())
            QSettings().setValue(kKey, before);

        UrlPrompt prompt;
        prompt.show();
        // Null and empty differ here: QString() leaves the pre-filled text alone, while "" clears
        // the field.
        if (!typed.isNull())
            prompt.field()->setText(typed);
        // Checked before any click, because the text is judged as it changes and not when Save is
        // pressed.
        QCOMPARE(prompt.problemLabel()->text(), problem);
        QCOMPARE(prompt.saveButton()->isEnabled(), problem.isEmpty());
        (save ? prompt.saveButton() : prompt.cancelButton())->click();
        if (problem.isEmpty()) {
            // Only rows without a problem end the dialog; in the refused rows click() on the
            // disabled Save does nothing.
            QCOMPARE(prompt.result(), save ? int(QDialog::Accepted) : int(QDialog::Rejected));
        } else {
            // Neither Save nor Enter closes it; the text stays for the user to mend.
            QTest::keyClick(prompt.field(), Qt::Key_Return);
            QVERIFY(prompt.isVisible());
            QCOMPARE(prompt.field()->text(), typed);
            if (QByteArray(QTest::currentDataTag()) == "http is refused")
                saveScreenshot(&prompt, "url-prompt-http-refused.png");
        }

        QSettings settings;
        // contains() tells a removed key from one stored with an empty value, which
        // value().toString() alone would not.
        QCOMPARE(settings.contains(kKey), !after.isEmpty());
        if (!after.isEmpty())
            QCOMPARE(settings.value(kKey).toString(), after);
        // Reopening shows the effective address.
        UrlPrompt reopened;
        QCOMPARE(reopened.field()->text(), after.isEmpty() ? kDefault : after);
    }

    void enterSaves() {
        UrlPrompt prompt;
        prompt.show();
        prompt.field()->setText("https://enter.example/m.onnx");
        // No button is clicked: Return in the field has to reach Save, the default button.
        QTest::keyClick(prompt.field(), Qt::Key_Return);
        QCOMPARE(QSettings().value(kKey).toString(), QString("https://enter.example/m.onnx"));
    }
};

SKIVO_TEST_MAIN(QApplication, UrlPromptTest)
#include "url_prompt_test.moc"
