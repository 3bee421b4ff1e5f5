// The download address: which stored values are used, and what the prompt's Save stores.
#include "model/lama_source.h"
#include "model_test_env.h"
#include "model/settings_guard.h"

#include <QSettings>
#include <sys/stat.h>

namespace source = skivo::LamaSource;
namespace t = skivo::test;

namespace {

// Builds a new object on each call, so it follows the paths set by QSettings::setPath at that
// time. QSettings cannot be copied; returning it like this relies on C++17 constructing it
// directly in the caller.
QSettings store() {
    return QSettings(QStringLiteral("Skivo"), QStringLiteral("Skivo"));
}

const QString kDefault = QString::fromLatin1(source::kDefaultURL);
// Stands for a missing key, in the test tables and in stored(). An empty string is a different
// case: the key exists and its value is empty.
const QString kNone = QStringLiteral("<none>");

// Sets up the stored state without going through saveAddress(), so values that saveAddress() would
// refuse can be put there too.
void putStored(const QString& value) {
    QSettings settings = store();
    if (value == kNone)
        settings.remove(source::kSettingsKey);
    else
        settings.setValue(source::kSettingsKey, value);
    // Writes the change out now, before the code under test reads the settings through an object
    // of its own.
    settings.sync();
}

QString stored() {
    return store().value(source::kSettingsKey, kNone).toString();
}

} // namespace

class LamaSourceTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { t::resetHome(); }

    // Qt Test runs the functions in the order they are declared, so this one comes first and shows
    // whether the tests below write to the private home and not to the user's settings.
    void settingsLiveInThePrivateHome() {
        putStored("https://example.org/x.onnx");
        QVERIFY(
            QFileInfo(store().fileName()).absoluteFilePath().startsWith(t::isolatedHome().config));
    }

    void defaultIsAnHttpsAddress() {
        QVERIFY(source::isHttpsAddress(kDefault));
        // The test before stored another address, so this also needs init() to have cleared it.
        QCOMPARE(source::url().toString(), kDefault);
    }

    // A stored value that is not acceptable gives the default address, with no error for the
    // caller.
    void url_data() {
        QTest::addColumn<QString>("storedValue");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing stored") << kNone << kDefault;
        QTest::newRow("valid https") << "https://models.example.org/lama.zip"
                                     << "https://models.example.org/lama.zip";
        QTest::newRow("with a port and query") << "https://127.0.0.1:8443/m.onnx?v=2"
                                               << "https://127.0.0.1:8443/m.onnx?v=2";
        QTest::newRow("plain http") << "http://models.example.org/lama.onnx" << kDefault;
        // QUrl turns schemes into lower case when it parses, so a check of QUrl::scheme() alone
        // would let this row and the next through; the text itself has to be looked at.
        QTest::newRow("upper-case scheme") << "HTTPS://models.example.org/lama.onnx" << kDefault;
        QTest::newRow("mixed-case scheme") << "Https://models.example.org/lama.onnx" << kDefault;
        QTest::newRow("other scheme") << "ftp://models.example.org/lama.onnx" << kDefault;
        QTest::newRow("no scheme") << "models.example.org/lama.onnx" << kDefault;
        QTest::newRow("garbage") << "https://exa mple.org/%zz" << kDefault;
        // The host would stand between the second and the third slash, and is empty here.
        QTest::newRow("no host") << "https:///x.onnx" << kDefault;
        // Stored values are taken as they are; trimming belongs to what is typed in the prompt, as
        // the saveAddress rows show.
        QTest::newRow("spaces around are not trimmed")
            << " https://models.example.org/lama.onnx " << kDefault;
        QTest::newRow("empty") << "" << kDefault;
    }
    void url() {
        QFETCH(QString, storedValue);
        QFETCH(QString, expected);
        putStored(storedValue);
        QCOMPARE(source::url().toString(), expected);
    }

    // What the address prompt says under its field: nothing for what Save keeps.
    void addressProblem_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("problem");
        const QString notWeb = "This is not a web address.";
        const QString notHttps = "The address must start with https://.";
        QTest::newRow("empty: the default") << ""
                                            << "";
        QTest::newRow("spaces: the default") << " \t "
                                             << "";
        QTest::newRow("https with a host") << " https://a.example/m.onnx "
                                           << "";
        QTest::newRow("http") << "http://a.example/m.onnx" << notHttps;
        QTest::newRow("ftp") << "ftp://a.example/m.onnx" << notHttps;
        QTest::newRow("upper-case scheme") << "HTTPS://a.example/m.onnx" << notHttps;
        QTest::newRow("no scheme") << "a.example/m.onnx" << notWeb;
        QTest::newRow("garbage") << "https://exa mple.org/%zz" << notWeb;
        // With a single slash, "/m.onnx" is the path and there is no host.
        QTest::newRow("no host") << "https:/m.onnx"
                                 << "The address needs a server name after \"https://\".";
    }
    void addressProblem() {
        QFETCH(QString, typed);
        QFETCH(QString, problem);
        QCOMPARE(source::addressProblem(typed), problem);
    }

    // The address exactly as given (no trimming), as downloads and skivo-cli see it.
    void checkAddress_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("with a host") << "https://models.example.org/lama.onnx"
                                     << "";
        QTest::newRow("an IP address and a port") << "https://127.0.0.1:8443/m.onnx"
                                                  << "";
        QTest::newRow("nothing after the scheme")
            << "https://"
            << "The address needs a server name after \"https://\".";
        // Here "foo" is parsed as a path, so the scheme is right but the host is missing.
        QTest::newRow("no slashes") << "https:foo"
                                    << "The address needs a server name after \"https://\".";
        QTest::newRow("three slashes") << "https:///x.onnx"
                                       << "The address needs a server name after \"https://\".";
        QTest::newRow("http") << "http://models.example.org/lama.onnx"
                              << "The address must start with https://.";
        // An error here but not in addressProblem(), where an empty field means the default
        // address.
        QTest::newRow("empty") << ""
                               << "This is not a web address.";
    }
    void checkAddress() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const skivo::Expected<QUrl> checked = source::checkAddress(text);
        QCOMPARE(checked ? QString() : checked.error().message, message);
        // The yes-or-no check must agree with the detailed one: true exactly for the rows whose
        // message is empty.
        QCOMPARE(source::isHttpsAddress(text), message.isEmpty());
        // An accepted address comes back character for character, with nothing normalized on the
        // way.
        if (checked)
            QCOMPARE(checked->toString(), text);
    }

    // The changed column is the expected return value. It is false both when the address is
    // refused and when the stored value is already the same, so the after column is needed to tell
    // what happened.
    void saveAddress_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("changed");
        const QString old = QStringLiteral("https://old.example.org/a.onnx");
        QTest::newRow("valid https") << kNone << "https://new.example.org/b.onnx"
                                     << "https://new.example.org/b.onnx" << true;
        QTest::newRow("trimmed") << old << " \t https://new.example.org/b.onnx\n"
                                 << "https://new.example.org/b.onnx" << true;
        // url() gives the same address whether the default is stored or the key is missing; the
        // stored() check is what tells this row from an empty save.
        QTest::newRow("the pre-filled default is stored") << kNone << kDefault << kDefault << true;
        QTest::newRow("same address again") << old << old << old << false;
        QTest::newRow("empty removes") << old << "" << kNone << true;
        QTest::newRow("spaces and newlines remove") << old << "  \n\t " << kNone << true;
        // There is no key to remove, so this is no change, unlike the two rows above.
        QTest::newRow("empty with nothing stored") << kNone << "" << kNone << false;
        QTest::newRow("http refused") << old << "http://new.example.org/b.onnx" << old << false;
        QTest::newRow("upper-case scheme refused")
            << old << "HTTPS://new.example.org/b.onnx" << old << false;
        QTest::newRow("no scheme refused") << old << "new.example.org/b.onnx" << old << false;
        QTest::newRow("garbage refused") << kNone << "https://exa mple.org/%zz" << kNone << false;
        QTest::newRow("no host refused") << old << "https:/b.onnx" << old << false;
        QTest::newRow("no host at all refused") << old << "https://" << old << false;
    }
    void saveAddress() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(bool, changed);
        putStored(before);
        QCOMPARE(source::saveAddress(typed), changed);
        QCOMPARE(stored(), after);
        QCOMPARE(source::url().toString(), after == kNone ? kDefault : after);
    }

    // A settings file that is not a regular file (a pipe would hang the first read) is set
    // aside for the run, with a sentence naming it: the defaults are used, a save keeps
    // nothing, and the pipe or folder is left as it was. The user's, then the
    // organization's file; nothing is set aside when both are regular or absent.
    void settingsFileThatIsNoFileIsSetAside_data() {
        QTest::addColumn<QString>("file"); // under the config folder
        QTest::addColumn<bool>("pipe");    // else a folder
        QTest::newRow("the application's, a pipe") << "Skivo/Skivo.conf" << true;
        QTest::newRow("the organization's, a pipe") << "Skivo.conf" << true;
        QTest::newRow("the application's, a folder") << "Skivo/Skivo.conf" << false;
    }
    void settingsFileThatIsNoFileIsSetAside() {
        QFETCH(QString, file);
        QFETCH(bool, pipe);
        // The starting point: with regular or absent files the guard returns an empty string. A
        // pipe or folder left by an earlier row would fail here.
        QCOMPARE(skivo::guardSettingsFiles(), QString());
        const QString path = t::isolatedHome().config + "/" + file;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile::remove(path); // the settings an earlier test stored
        // mkfifo fails when the name is already taken, which is why the path is cleared first.
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkpath(path));

        QCOMPARE(skivo::guardSettingsFiles(),
                 path + " isn't a regular file, so Skivo doesn't read it. Skivo starts with its "
                        "default settings and keeps none.");
        QCOMPARE(source::url().toString(), kDefault);
        // The result is true although nothing is kept: the address is valid and differs from what
        // could be read. The next line shows that it was not stored.
        QVERIFY(source::saveAddress("https://example.com/lama.onnx"));
        QCOMPARE(source::url().toString(), kDefault);
        const QFileInfo after(path);
        // A pipe is neither a file nor a folder, but so is a path that is gone, hence the exists()
        // check.
        QVERIFY(pipe ? !after.isFile() && !after.isDir() && after.exists() : after.isDir());

        // Back to the private home's settings for the tests that follow.
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            // setPath applies to the whole process, but just to QSettings objects made afterwards;
            // store() makes a new one each time and so picks it up.
            QSettings::setPath(format, QSettings::UserScope, t::isolatedHome().config);
            QSettings::setPath(format, QSettings::SystemScope, "/etc/xdg");
        }
        // Removes the pipe or folder so that the next row's first guard call finds nothing to set
        // aside.
        QVERIFY(pipe ? QFile::remove(path) : QDir(path).removeRecursively());
    }
};

SKIVO_TEST_MAIN(QCoreApplication, LamaSourceTest)
#include "lama_source_test.moc"
