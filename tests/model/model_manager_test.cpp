// The model manager without a network: construction, loading, deletion, the state value and
// the installation of local files and real zip archives.
#include "inpaint/lama.h"
#include "model/model_manager.h"
#include "model_test_env.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThreadPool>
#include <sys/stat.h>

using skivo::ModelManager;
using skivo::ModelState;
namespace t = skivo::test;

namespace {

// A local file is called "the file" here, whereas a download's message says "the downloaded file".
const QString kInstallPrefix = QStringLiteral("The file isn't a valid ONNX model: ");
const QString kNoModel = QStringLiteral("The archive doesn't contain an ONNX model.");
// A failed load puts the reason between these two parts. The suffix starts with the space that
// separates it from the reason.
const QString kLoadPrefix = QStringLiteral("The model couldn't be loaded: ");
const QString kLoadSuffix = QStringLiteral(" You can delete it and download it again.");

// What installing a file ends in: ready, or failed with a message starting with prefix.
struct Outcome {
    ModelState::Kind kind;
    QString prefix;
};

} // namespace

Q_DECLARE_METATYPE(ModelState::Kind)

class ModelManagerTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { t::resetHome(); }
    // Runs after each data row as well, so the row that left something behind is the one that
    // fails.
    void cleanup() {
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(t::skivoLeftovers(), QStringList());
    }

    void storesTheModelInThePrivateDataFolder() {
        QCOMPARE(ModelManager::compiledURL(), t::isolatedHome().data + "/Skivo/LaMa.ort");
        // Asking for the path must not create the folder.
        QVERIFY(!QFileInfo::exists(t::isolatedHome().data + "/Skivo"));
    }

    void stateEquality_data() {
        QTest::addColumn<ModelState>("a");
        QTest::addColumn<ModelState>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same plain case")
            << ModelState{ModelState::ready, {}} << ModelState{ModelState::ready, {}} << true;
        // The text counts only for failures; two loading states are equal with "x" and with
        // nothing.
        QTest::newRow("plain cases ignore the text")
            << ModelState{ModelState::loading, "x"} << ModelState{ModelState::loading, {}} << true;
        QTest::newRow("different plain cases") << ModelState{ModelState::notDownloaded, {}}
                                               << ModelState{ModelState::downloading, {}} << false;
        QTest::newRow("failures with one message")
            << ModelState::failure("boom") << ModelState::failure("boom") << true;
        QTest::newRow("failures with two messages")
            << ModelState::failure("boom") << ModelState::failure("bang") << false;
        // Both texts are empty, so the kind alone has to tell them apart.
        QTest::newRow("failure against a plain case")
            << ModelState::failure({}) << ModelState{ModelState::notDownloaded, {}} << false;
    }
    void stateEquality() {
        QFETCH(ModelState, a);
        QFETCH(ModelState, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Compared both ways round, because an operator that looks at the kind of just one side
        // could give two answers.
        QCOMPARE(b == a, equal);
    }

    void constructionWithoutModelStartsNothing() {
        ModelManager manager;
        QSignalSpy changes(&manager, &ModelManager::stateChanged);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // argument in two.
        QCOMPARE(manager.state(), (ModelState{ModelState::notDownloaded, {}}));
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        // Gives a queued signal the time to arrive, since a late one would go unnoticed in the
        // count right after construction.
        QTest::qWait(50);
        QCOMPARE(changes.count(), 0);
        QVERIFY(!manager.model());
    }

    // This function runs once, before init() prepares the first row, so it can name paths but not
    // create the files; the test itself puts them in place.
    void constructionLoadsTheInstalledModel_data() {
        QTest::addColumn<QString>("fixture"); // empty: garbage bytes
        QTest::addColumn<bool>("elsewhere");  // compiled for another processor
        QTest::addColumn<QString>("message"); // empty: ready
        QTest::newRow("LaMa network") << "lama_identity.onnx" << false << QString();
        QTest::newRow("dynamic sides") << "lama_dynamic.onnx" << false << QString();
        QTest::newRow("no mask input")
            << "bind_two_rgb.onnx" << false
            << kLoadPrefix + "Unexpected model inputs (need an image and a mask)." + kLoadSuffix;
        // The reason is the runtime's own wording, so the prefix alone is given and the test
        // checks separately that something stands between prefix and suffix.
        QTest::newRow("not a model") << QString() << false << kLoadPrefix;
        QTest::newRow("compiled for another processor")
            << "lama_conv.onnx" << true
            << kLoadPrefix + "The model was compiled for another processor." + kLoadSuffix;
        // Never opened: a pipe would hang the load for good, a folder holds no model.
        const QString notRegular = " isn't a regular file, so Skivo doesn't read it.";
        // "PIPE" and "FOLDER" aren't fixture names; the test recognises them and makes a named
        // pipe or a folder at the installed path.
        QTest::newRow("named pipe")
            << "PIPE" << false << kLoadPrefix + ModelManager::compiledURL() + notRegular;
        QTest::newRow("folder") << "FOLDER" << false
                                << kLoadPrefix + ModelManager::compiledURL() + notRegular;
    }
    void constructionLoadsTheInstalledModel() {
        QFETCH(QString, fixture);
        QFETCH(bool, elsewhere);
        QFETCH(QString, message);
        QDir().mkpath(t::isolatedHome().data + "/Skivo");
        // mkfifo() is a system call that takes bytes, so the path has to be encoded the way Qt
        // encodes file names.
        const QByteArray installed = QFile::encodeName(ModelManager::compiledURL());
        // The special names have to be ruled out before the last two branches, which take whatever
        // is left as the name of a fixture to compile.
        if (fixture.isEmpty())
            QVERIFY(t::writeFile(ModelManager::compiledURL(), "<html>not a model</html>"));
        else if (fixture == "PIPE")
            QCOMPARE(::mkfifo(installed.constData(), 0600), 0);
        else if (fixture == "FOLDER")
            QVERIFY(QDir().mkpath(ModelManager::compiledURL()));
        else if (elsewhere)
            QCOMPARE(
                t::compileFixtureFor(fixture, ModelManager::compiledURL(), t::anotherProcessor()),
                QString());
        else
            QCOMPARE(t::compileFixture(fixture, ModelManager::compiledURL()), QString());

        ModelManager manager;
        // The constructor starts the load by itself when something lies at the installed path, and
        // the state says so before the event loop runs.
        QCOMPARE(manager.state().kind, ModelState::loading);
        QVERIFY(t::waitUntilSettled(manager));
        if (message.isEmpty()) {
            QCOMPARE(manager.state(), (ModelState{ModelState::ready, {}}));
            QVERIFY(manager.model());
        } else {
            QCOMPARE(manager.state().kind, ModelState::failed);
            QVERIFY2(manager.state().message.startsWith(message),
                     qPrintable(manager.state().message));
            // Checked apart from the start, because the rows that give just the prefix say nothing
            // about how the message ends.
            QVERIFY(manager.state().message.endsWith(kLoadSuffix));
            // Longer than both parts together means that a reason stands between them.
            QVERIFY(manager.state().message.size() > kLoadPrefix.size() + kLoadSuffix.size());
            QVERIFY(!manager.model());
            QVERIFY(QFileInfo::exists(ModelManager::compiledURL())); // kept for "Delete model"
        }
    }

    // A delete with nothing to remove still announces its result once through both signals, so
    // whoever listens is brought up to date in this case too.
    void deleteWithNothingInstalled() {
        ModelManager manager;
        QSignalSpy changes(&manager, &ModelManager::stateChanged);
        QSignalSpy progress(&manager, &ModelManager::downloadProgressChanged);
        manager.deleteModel();
        QCOMPARE(manager.state(), (ModelState{ModelState::notDownloaded, {}}));
        QCOMPARE(manager.downloadProgress(), 0.0);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(progress.count(), 1);
    }

    void deleteRemovesALoadedModel() {
        QDir().mkpath(t::isolatedHome().data + "/Skivo");
        QCOMPARE(t::compileFixture("lama_identity.onnx", ModelManager::compiledURL()), QString());
        ModelManager manager;
        // The model has to be loaded before the delete; deleting while the load still runs is the
        // business of stopWhileWorking().
        QVERIFY(t::waitUntilSettled(manager));
        QVERIFY(manager.model());
        manager.deleteModel();
        // The state, the model in memory and the file are all checked with no wait, so
        // deleteModel() has to be finished with them when it returns.
        QCOMPARE(manager.state(), (ModelState{ModelState::notDownloaded, {}}));
        QVERIFY(!manager.model());
        QVERIFY(!QFileInfo::exists(ModelManager::compiledURL()));
    }

    // Entries with "=" give a name in the archive and the file to pack under it, those with ":" a
    // name and its text. The files in the scratch folder are only named here; installation()
    // writes them for each row.
    void installation_data() {
        QTest::addColumn<QStringList>("zipEntries"); // empty: the file itself is installed
        QTest::addColumn<QString>("file");           // without zip entries: the file to install
        QTest::addColumn<ModelState::Kind>("kind");
        QTest::addColumn<QString>("prefix");

        const QString identity = t::fixture("lama_identity.onnx");
        const QString badBinding = t::fixture("bind_two_rgb.onnx");
        const QString ready;
        QTest::newRow("plain model file")
            << QStringList() << identity << ModelState::ready << ready;
        QTest::newRow("model at the top")
            << QStringList{"lama.onnx=" + identity} << QString() << ModelState::ready << ready;
        QTest::newRow("model in a sub-folder")
            << QStringList{"README.txt:LaMa", "LaMa/big-lama.onnx=" + identity} << QString()
            << ModelState::ready << ready;
        // An archive may hold the compiled form as well as an ONNX file.
        QTest::newRow("compiled model") << QStringList{"LaMa.ort=" + t::scratchPath("identity.ort")}
                                        << QString() << ModelState::ready << ready;
        // The ORT format is told by the file's content, not its name.
        QTest::newRow("compiled model file")
            << QStringList() << t::scratchPath("identity.ort") << ModelState::ready << ready;
        QTest::newRow("compiled model named .onnx")
            << QStringList() << t::scratchPath("compiled.onnx") << ModelState::ready << ready;
        QTest::newRow("compiled model named .onnx in a zip")
            << QStringList{"lama.onnx=" + t::scratchPath("compiled.onnx")} << QString()
            << ModelState::ready << ready;
        // The weights lie in a second file beside the model, so it can be installed only if that
        // neighbour is found from the model's own path.
        QTest::newRow("model file with external data")
            << QStringList() << t::fixture("external/model.onnx") << ModelState::ready << ready;
        // What macOS adds to a zip it makes: resource stubs named like the model.
        QTest::newRow("macOS resource folder")
            << QStringList{"__MACOSX/._lama.onnx:stub", "__MACOSX/lama.onnx:stub",
                           "lama.onnx=" + identity}
            << QString() << ModelState::ready << ready;
        QTest::newRow("AppleDouble stub beside the model")
            << QStringList{"LaMa/._lama.onnx:stub", "LaMa/lama.onnx=" + identity} << QString()
            << ModelState::ready << ready;
        // With the stubs left out nothing remains, so the message must be that there is no model
        // and not that a stub couldn't be read.
        QTest::newRow("only stubs") << QStringList{"__MACOSX/lama.onnx:stub", "._lama.onnx:stub"}
                                    << QString() << ModelState::failed << kInstallPrefix + kNoModel;
        // Unpacking the model alone would not do: its data file has to come out beside it under
        // the name the model refers to.
        QTest::newRow("model with external data")
            << QStringList{"lama/model.onnx=" + t::fixture("external/model.onnx"),
                           "lama/model.onnx.data=" + t::fixture("external/model.onnx.data")}
            << QString() << ModelState::ready << ready;
        // Entries are taken in name order, a folder's contents where the folder is listed.
        QTest::newRow("folder listed before a later file")
            << QStringList{"b.onnx=" + badBinding, "a/model.onnx=" + identity} << QString()
            << ModelState::ready << ready;
        // The first model in name order is the one that is tried. Its fault ends the installation;
        // the good one in "b" isn't tried after it.
        QTest::newRow("file listed before a later folder")
            << QStringList{"a.onnx=" + badBinding, "b/model.onnx=" + identity} << QString()
            << ModelState::failed << kInstallPrefix + "Unexpected model inputs";
        QTest::newRow("no model") << QStringList{"README.txt:nothing here"} << QString()
                                  << ModelState::failed << kInstallPrefix + kNoModel;
        // The extension is matched in lower case only, so an otherwise good model counts as
        // absent.
        QTest::newRow("upper-case extension") << QStringList{"MODEL.ONNX=" + identity} << QString()
                                              << ModelState::failed << kInstallPrefix + kNoModel;
        // The name matches but it belongs to a folder, and the one file in it is no model.
        QTest::newRow("folder named like a model")
            << QStringList{"weights.onnx/README.txt:x"} << QString() << ModelState::failed
            << kInstallPrefix + kNoModel;
        // The good model.onnx in the same archive isn't installed either: one entry outside the
        // folder refuses the whole archive.
        QTest::newRow("entry climbing out")
            << QStringList{"../evil.onnx=" + identity, "model.onnx=" + identity} << QString()
            << ModelState::failed << kInstallPrefix + kNoModel;
        // The target lies in the scratch folder, so the test can look there afterwards for a file
        // that was written in spite of the refusal.
        QTest::newRow("absolute entry")
            << QStringList{"/" + t::scratchPath("absolute.onnx").mid(1) + "=" + identity}
            << QString() << ModelState::failed << kInstallPrefix + kNoModel;
        QTest::newRow("damaged zip") << QStringList() << t::scratchPath("damaged.zip")
                                     << ModelState::failed << kInstallPrefix + kNoModel;
        QTest::newRow("HTML page")
            << QStringList() << t::scratchPath("page.html") << ModelState::failed << kInstallPrefix;
        // The byte is "P", the first one of a zip's signature, in a file too short to hold the
        // rest of it.
        QTest::newRow("one byte") << QStringList() << t::scratchPath("one.byte")
                                  << ModelState::failed << kInstallPrefix;
        // A model whose output is not the size every erase needs: declared so, or found by
        // the one trial a dynamic output gets.
        QTest::newRow("declared output of another size")
            << QStringList() << t::fixture("out_small.onnx") << ModelState::failed
            << kInstallPrefix + "Unexpected output size.";
        QTest::newRow("dynamic output of another size")
            << QStringList() << t::fixture("output_dynamic_256.onnx") << ModelState::failed
            << kInstallPrefix + "Unsupported model output.";
        QTest::newRow("dynamic output of the right size")
            << QStringList() << t::fixture("lama_dynamic.onnx") << ModelState::ready << ready;
        // Not about the file as a model: said in their own words.
        QTest::newRow("missing file") << QStringList() << t::scratchPath("missing.onnx")
                                      << ModelState::failed << t::scratchPath("missing.onnx");
    }
    void installation() {
        QFETCH(QStringList, zipEntries);
        QFETCH(QString, file);
        QFETCH(ModelState::Kind, kind);
        QFETCH(QString, prefix);
        QCOMPARE(t::compileFixture("lama_identity.onnx", t::scratchPath("identity.ort")),
                 QString());
        // The same compiled bytes under the .onnx name, so the format can be told by the content
        // alone.
        QVERIFY(t::writeFile(t::scratchPath("compiled.onnx"),
                             t::readFile(t::scratchPath("identity.ort"))));
        QVERIFY(t::writeFile(t::scratchPath("page.html"),
                             "<!doctype html><html><body>Moved</body></html>"));
        QVERIFY(t::writeFile(t::scratchPath("one.byte"), "P"));
        // Starts with a zip's signature and goes on with 300 letters, so it is taken for an
        // archive and then can't be read as one. The explicit 4 gives the number of signature
        // bytes.
        QVERIFY(t::writeFile(t::scratchPath("damaged.zip"),
                             QByteArray("PK\x03\x04", 4) + QByteArray(300, 'x')));
        // In the rows with entries the file column is empty, and the packed archive takes its
        // place.
        if (!zipEntries.isEmpty())
            file = t::makeZip(t::scratchPath("model.zip"), zipEntries);
        QVERIFY(!file.isEmpty());
        // Read before the installation for the comparison at the end. For the missing file both
        // readings find nothing and are equal too.
        const QByteArray original = t::readFile(file);

        ModelManager manager;
        manager.installFile(file);
        // The change to loading happens inside installFile(), even for a file that turns out to be
        // missing.
        QCOMPARE(manager.state().kind, ModelState::loading);
        QVERIFY(t::waitUntilSettled(manager));

        QCOMPARE(manager.state().kind, kind);
        if (kind == ModelState::ready) {
            QVERIFY(manager.model());
            QVERIFY(QFileInfo(ModelManager::compiledURL()).isFile());
        } else {
            QVERIFY2(manager.state().message.startsWith(prefix),
                     qPrintable(manager.state().message));
            // A prefix that is a whole sentence is the whole message.
            QVERIFY(manager.state().message.size() > prefix.size() || prefix.endsWith('.'));
        }
        QCOMPARE(t::readFile(file), original); // the user's file is left alone
        // The new model is first written beside the installed one under a name of this form.
        // Neither a success nor a failure may leave it there.
        QCOMPARE(QDir(t::isolatedHome().data + "/Skivo").entryList({"LaMa.ort.new-*"}),
                 QStringList());
        // "../evil.onnx" would land one level above the folder it is unpacked in, so the likely
        // places are looked at, along with the target of the absolute entry.
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + "/evil.onnx"));
        QVERIFY(!QFileInfo::exists(t::scratchPath("evil.onnx")));
        QVERIFY(!QFileInfo::exists(t::scratchPath("absolute.onnx")));
        QCOMPARE(t::skivoLeftovers(), QStringList());
    }

    // Every archive failure says the archive holds no model, then why: libarchive's reason
    // or Skivo's own.
    void archiveFailureKeepsItsReason_data() {
        // An empty list stands for a damaged zip, which the test writes itself because it can't be
        // made by packing entries.
        QTest::addColumn<QStringList>("zipEntries"); // empty: a damaged zip
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("reason"); // empty: any text
        const QString identity = t::fixture("lama_identity.onnx");
        QTest::newRow("entry climbing out") << QStringList{"../evil.onnx=" + identity} << false
                                            << "The archive has an entry outside its folder.";
        QTest::newRow("absolute entry")
            << QStringList{"/" + t::scratchPath("absolute.onnx").mid(1) + "=" + identity} << false
            << "The archive has an entry outside its folder.";
        // The reason is left open because its wording comes from libarchive, not from Skivo.
        QTest::newRow("encrypted entry")
            << QStringList{"lama.onnx=" + identity} << true << QString();
        QTest::newRow("damaged zip") << QStringList() << false << QString();
    }
    void archiveFailureKeepsItsReason() {
        QFETCH(QStringList, zipEntries);
        QFETCH(bool, encrypted);
        QFETCH(QString, reason);
        QString zip = t::scratchPath("damaged.zip");
        if (zipEntries.isEmpty()) {
            // The signature makes it pass for a zip; what follows is no valid header.
            QVERIFY(t::writeFile(zip, QByteArray("PK\x03\x04", 4) + QByteArray(300, 'x')));
        } else {
            zip = t::makeZip(t::scratchPath("model.zip"), zipEntries);
            QVERIFY(!zip.isEmpty());
        }
        if (encrypted) {
            // The "encrypted" flag (bit 0 of the general purpose flags) in the entry's local
            // and central headers.
            QByteArray bytes = t::readFile(zip);
            // A local header has a 4-byte signature and a 2-byte version before the flags, so
            // their low byte is at offset 6. The entry's header is the first thing in the archive,
            // so the offset counts from the start.
            bytes[6] = char(bytes[6] | 1);
            const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
            // indexOf() gives -1 when there is no central header, and indexing with that would
            // write outside the data. 0 would mean that no local header comes before it.
            QVERIFY(central > 0);
            // The central header has two version fields of 2 bytes after its signature, one more
            // than the local one, which puts the flags at offset 8. Both copies are set so that
            // the headers agree.
            bytes[central + 8] = char(bytes[central + 8] | 1);
            QVERIFY(t::writeFile(zip, bytes));
        }
        ModelManager manager;
        manager.installFile(zip);
        QVERIFY(t::waitUntilSettled(manager));
        const QString message = manager.state().message;
        const QString lead = kInstallPrefix + kNoModel + " ";
        // The space at the end of the lead counts: a message without a reason has no such space
        // and fails here.
        QVERIFY2(message.startsWith(lead) && message.size() > lead.size(), qPrintable(message));
        if (!reason.isEmpty())
            QCOMPARE(message, lead + reason);
    }

    // A broken compiled model in an archive is refused before it can replace the installed
    // one: the old model stays, byte for byte, and keeps working.
    void brokenCompiledModelKeepsTheInstalledOne_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("random bytes") << "random";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("bit-flipped header") << "flipped";
        QTest::newRow("compiled for another processor") << "elsewhere";
    }
    void brokenCompiledModelKeepsTheInstalledOne() {
        QFETCH(QString, damage);
        QDir().mkpath(t::isolatedHome().data + "/Skivo");
        QCOMPARE(t::compileFixture("lama_identity.onnx", ModelManager::compiledURL()), QString());
        const QByteArray installed = t::readFile(ModelManager::compiledURL());
        // Compiled from another network than the installed one, so that a replacement would show
        // in the comparison of the bytes.
        QCOMPARE(t::compileFixture("lama_constant.onnx", t::scratchPath("other.ort")), QString());
        QByteArray broken = t::readFile(t::scratchPath("other.ort"));
        // Makes sure that the edits below stay within the data and that half of the file is still
        // more than a few bytes.
        QVERIFY(broken.size() > 64);
        // This one isn't damaged at all: it is a whole model, compiled again for a processor that
        // can't use it, and has to be refused just the same.
        if (damage == "elsewhere") {
            QCOMPARE(t::compileFixtureFor("lama_constant.onnx", t::scratchPath("other.ort"),
                                          t::anotherProcessor()),
                     QString());
            broken = t::readFile(t::scratchPath("other.ort"));
        } else if (damage == "random") {
            // A fixed pattern in place of a random generator, so a failure can be repeated. Byte 0
            // becomes 0; for byte 1 the shift leaves 324027, whose low 8 bits are 187.
            for (qsizetype i = 0; i < broken.size(); ++i)
                broken[i] = char((i * 2654435761u) >> 13);
            // Bytes 4 to 7 hold the format's mark. With it restored, the content gets past the
            // recognition of the format and has to be refused by a later check.
            broken.replace(4, 4, "ORTM"); // still claims to be an ORT file
        } else if (damage == "truncated") {
            broken.truncate(broken.size() / 2);
        } else {
            // Flips one bit of the lowest byte, which moves the offset by 64 up or down, while the
            // mark at bytes 4 to 7 stays intact.
            broken[0] = char(broken[0] ^ 0x40); // the offset of the root table
        }
        QVERIFY(t::writeFile(t::scratchPath("broken.ort"), broken));
        const QString zip =
            t::makeZip(t::scratchPath("broken.zip"), {"LaMa.ort=" + t::scratchPath("broken.ort")});
        QVERIFY(!zip.isEmpty());

        ModelManager manager;
        // The start-up load has to end first: an installation asked for while the manager is
        // loading is ignored, and the test would then see the old model's success.
        QVERIFY(t::waitUntilReady(manager));
        const auto working = manager.model();
        manager.installFile(zip);
        QVERIFY(t::waitUntilSettled(manager));
        QCOMPARE(manager.state().kind, ModelState::failed);
        QVERIFY2(manager.state().message.startsWith(kInstallPrefix),
                 qPrintable(manager.state().message));
        QCOMPARE(t::readFile(ModelManager::compiledURL()), installed);
        // The same network object as before, not one loaded again from the file that was kept.
        QCOMPARE(manager.model(), working);
    }

    // A local model's external weights are read from the model's own folder, never from a
    // file of the same name someone left in the shared temporary folder.
    void externalWeightsComeFromTheModelsFolder() {
        // The name is the one the fixture refers to, and the place is the shared temporary folder,
        // where an installation that worked on a lone copy of the model would look.
        const QString planted = QDir::tempPath() + "/model.onnx.data";
        QVERIFY(t::writeFile(
            planted, QByteArray(t::readFile(t::fixture("external/model.onnx.data")).size(), '\0')));
        // The planted file has the right size, so reading it by mistake wouldn't fail the
        // installation. The zeros in it would show up only in what the model predicts.
        ModelManager manager;
        manager.installFile(t::fixture("external/model.onnx"));
        QVERIFY(t::waitUntilReady(manager));
        // The photo has 4 bytes for each of its 512 x 512 pixels and the mask has one. Every byte
        // of the photo is 90, so the value expected below doesn't depend on the position.
        std::vector<uint8_t> photo(4 * 512 * 512, 90);
        const std::vector<uint8_t> mask(512 * 512, 0);
        const auto result = skivo::Lama::predict(*manager.model(), photo.data(), mask.data());
        QVERIFY(result.ok());
        QCOMPARE(int(result->at(0)), 90); // the real weights: image x 255 + 0
        QFile::remove(planted);
    }

    // What a killed installation left goes when the next manager starts: only names of the
    // exact forms Skivo makes, of the type it makes them, whose owner has ended. Everything
    // else stays: what a running process owns (this one's), the user's own "skivo-" files
    // and folders, and near misses of every part of the form. "DIR:" makes a folder with a
    // photo in it, "LINK:" a link to a file of the user's.
    void startRemovesOnlyWhatKilledInstallationsLeft_data() {
        QProcess finished;
        // A short-lived process supplies a pid that was really given out and whose owner has
        // ended, which an invented number couldn't promise.
        finished.start("true", QStringList());
        QVERIFY(finished.waitForStarted());
        const QString dead = QString::number(finished.processId()); // 0 once it has ended
        QVERIFY(finished.waitForFinished());
        const QString alive = QString::number(QCoreApplication::applicationPid());
        // In upper case and 36 characters long; the rows further down cut it to 35 or put it in
        // lower case to miss the form.
        const QString uuid = "0E3F6C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6";
        QTest::addColumn<QString>("entry"); // in the temporary folder, or "models/..."
        QTest::addColumn<bool>("removed");
        const auto row = [](const QString& entry, bool removed) {
            // The entry doubles as the row's name, so a failure shows at once which form was
            // treated wrongly.
            QTest::newRow(qPrintable(entry)) << entry << removed;
        };
        // The five entries that must go: three files with the suffixes .onnx, .ort and .icc, a
        // work folder, and a new model that was never moved into place.
        row("skivo-" + dead + "-" + uuid + ".onnx", true);
        row("skivo-" + dead + "-" + uuid + ".ort", true);
        row("skivo-" + dead + "-" + uuid + ".icc", true);
        row("DIR:skivo-x-" + dead + "-" + uuid, true);
        row("models/LaMa.ort.new-" + dead + "-" + uuid, true);
        // A running owner.
        row("skivo-" + alive + "-" + uuid + ".onnx", false);
        row("DIR:skivo-x-" + alive + "-" + uuid, false);
        row("models/LaMa.ort.new-" + alive + "-" + uuid, false);
        // The user's.
        row("DIR:skivo-holiday-photos", false);
        row("skivo-notes.txt", false);
        row("DIR:skivo-x-holiday", false);
        row("skivo-" + dead + "-notes.onnx", false);
        // Near misses: no owner, no UUID, another suffix, a cut or lower-case UUID, a sign or
        // leading zero in the pid, the wrong type, a link.
        row("skivo-" + uuid + ".onnx", false);
        row("skivo-" + dead + ".onnx", false);
        row("skivo-" + dead + "-" + uuid, false);
        row("skivo-" + dead + "-" + uuid + ".txt", false);
        row("skivo-" + dead + "-" + uuid + ".onnx.bak", false);
        row("skivo-" + dead + "-" + uuid.left(35) + ".onnx", false);
        row("skivo-" + dead + "-" + uuid.toLower() + ".onnx", false);
        // Read as a number, "0" in front of the pid gives the same process, and so does "+". The
        // text has to be matched exactly and not just converted.
        row("skivo-0" + dead + "-" + uuid + ".onnx", false);
        row("skivo-+" + dead + "-" + uuid + ".onnx", false);
        row("Skivo-" + dead + "-" + uuid + ".onnx", false);
        // The right name of the wrong type: work folders are folders and model files are files, so
        // the next row turns it round.
        row("skivo-x-" + dead + "-" + uuid, false); // a file, not a folder
        row("DIR:skivo-" + dead + "-" + uuid + ".onnx", false);
        row("LINK:skivo-" + dead + "-" + uuid + ".ort", false);
        row("LINK:skivo-x-" + dead + "-" + uuid, false);
        // In the models folder too, the pid alone, another model's name or an added suffix is
        // enough to be kept.
        row("models/LaMa.ort.new-" + dead, false);
        row("models/Other.ort.new-" + dead + "-" + uuid, false);
        row("models/LaMa.ort.new-" + dead + "-" + uuid + ".keep", false);
    }
    void startRemovesOnlyWhatKilledInstallationsLeft() {
        QFETCH(QString, entry);
        QFETCH(bool, removed);
        const QString models = t::isolatedHome().data + "/Skivo";
        QVERIFY(QDir().mkpath(models));
        const bool folder = entry.startsWith("DIR:");
        const bool link = entry.startsWith("LINK:");
        // Drops the marker, 4 characters for "DIR:" and 5 for "LINK:"; a plain entry keeps its
        // whole name.
        QString name = entry.mid(folder ? 4 : link ? 5 : 0);
        // mid(6) removes "models" but keeps the slash, so "models/LaMa.ort.new-1" becomes
        // "/LaMa.ort.new-1" behind the real folder.
        const QString path =
            name.startsWith("models/") ? models + name.mid(6) : QDir::tempPath() + "/" + name;
        // Written for every row, since it is also the target of the links: removing a link must
        // not reach the file behind it.
        const QString usersFile = t::isolatedHome().data + "/photo.jpg";
        QVERIFY(t::writeFile(usersFile, "the user's photo"));
        if (folder) {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(t::writeFile(path + "/photo.jpg", "a photo"));
        } else if (link) {
            QVERIFY(QFile::link(usersFile, path));
        } else {
            QVERIFY(t::writeFile(path, "partial"));
        }

        { ModelManager manager; }
        // The manager above lived for one statement, so the removal has to be done by the time it
        // is gone. A link is asked about separately because exists() follows it to its target.
        QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
        // A folder that stays must keep its contents, not just its name.
        if (folder && !removed)
            QCOMPARE(t::readFile(path + "/photo.jpg"), QByteArray("a photo"));
        QCOMPARE(t::readFile(usersFile), QByteArray("the user's photo"));
        // What was rightly kept is cleared here, before cleanup() demands that no leftovers
        // remain. A folder needs the recursive call because it has the photo in it.
        if (folder)
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }

    void compilerMessageFollowsThePrefix() {
        QVERIFY(t::writeFile(t::scratchPath("page.html"),
                             "<!doctype html><html><body>Moved</body></html>"));
        ModelManager manager;
        manager.installFile(t::scratchPath("page.html"));
        QVERIFY(t::waitUntilSettled(manager));
        // ONNX Runtime's own words come after the prefix, whatever they are.
        const QString message = manager.state().message;
        // More than ten characters have to follow, so a bare number or an empty reason doesn't
        // pass for an explanation.
        QVERIFY2(message.startsWith(kInstallPrefix) && message.size() > kInstallPrefix.size() + 10,
                 qPrintable(message));
    }

    void storeFailures_data() {
        // Both messages end before the path, which is different on each machine, so the test
        // compares the beginning.
        QTest::addColumn<bool>("folderIsAFile");
        QTest::addColumn<QString>("message");
        QTest::newRow("data folder is a file") << true << "Couldn't create the folder ";
        QTest::newRow("installed path is a folder") << false << "Couldn't replace ";
    }
    void storeFailures() {
        QFETCH(bool, folderIsAFile);
        QFETCH(QString, message);
        const QString folder = t::isolatedHome().data + "/Skivo";
        if (folderIsAFile) {
            // A file where the data folder should be: creating the folder can't succeed.
            QVERIFY(t::writeFile(folder, "not a folder"));
        } else {
            // A folder with something in it lies where the model belongs, and a file can't be
            // moved over that. Its contents also show afterwards whether anything was deleted to
            // make room.
            QVERIFY(QDir().mkpath(ModelManager::compiledURL() + "/inside"));
        }
        ModelManager manager;
        // In the second row the folder at the installed path sets off a start-up load that fails.
        // It has to be over, because an installation is ignored while the manager is loading.
        QVERIFY(t::waitUntilSettled(manager));
        manager.installFile(t::fixture("lama_identity.onnx"));
        QVERIFY(t::waitUntilSettled(manager));
        QCOMPARE(manager.state().kind, ModelState::failed);
        QVERIFY2(manager.state().message.startsWith(message), qPrintable(manager.state().message));
        if (!folderIsAFile) {
            // The failed replacement must neither empty the folder in its way nor leave the new
            // file behind.
            QVERIFY(QFileInfo::exists(ModelManager::compiledURL() + "/inside"));
            QCOMPARE(QDir(folder).entryList({"LaMa.ort.new-*"}), QStringList());
        }
        // Removes the plain file of the first row. For the folder of the second, the call fails
        // and changes nothing.
        QFile::remove(folder);
    }

    void reinstallationReplacesAWorkingModel() {
        ModelManager manager;
        manager.installFile(t::fixture("lama_identity.onnx"));
        QVERIFY(t::waitUntilSettled(manager));
        QCOMPARE(manager.state().kind, ModelState::ready);
        const QByteArray first = t::readFile(ModelManager::compiledURL());
        const auto firstModel = manager.model();

        // A failed attempt keeps the installed model and the loaded network.
        QVERIFY(t::writeFile(t::scratchPath("page.html"), "<html></html>"));
        manager.installFile(t::scratchPath("page.html"));
        QVERIFY(t::waitUntilSettled(manager));
        QCOMPARE(manager.state().kind, ModelState::failed);
        QCOMPARE(t::readFile(ModelManager::compiledURL()), first);
        QCOMPARE(manager.model(), firstModel);

        // Starts from the failed state, which must not stand in the way of another attempt.
        manager.installFile(t::fixture("lama_constant.onnx"));
        QVERIFY(t::waitUntilSettled(manager));
        QCOMPARE(manager.state().kind, ModelState::ready);
        const QByteArray second = t::readFile(ModelManager::compiledURL());
        QVERIFY(!second.isEmpty());
        // The two networks compile to different bytes, so equal contents would mean that the file
        // was never replaced.
        QVERIFY(second != first);
        QVERIFY(manager.model() != firstModel);
    }

    // A delete or a cancel while a load or an installation runs is the last word: the
    // earlier work's result is dropped, and an installation called off replaces no model.
    void stopWhileWorking_data() {
        QTest::addColumn<bool>("installedBefore");
        QTest::addColumn<bool>("installing"); // else the start-up load runs
        QTest::addColumn<bool>("byDelete");
        // True in one row only: a cancel calls off the load but leaves the installed file. A
        // delete removes it, and a cancelled first installation has not put one there.
        QTest::addColumn<bool>("fileRemains");
        QTest::newRow("delete while loading") << true << false << true << false;
        // The state is notDownloaded although the file is still there; the next manager would find
        // it and load it.
        QTest::newRow("cancel while loading") << true << false << false << true;
        QTest::newRow("delete while installing") << false << true << true << false;
        QTest::newRow("cancel while installing") << false << true << false << false;
        // The delete has to remove the old model and also keep the running installation from
        // putting its own in that place afterwards.
        QTest::newRow("delete while reinstalling") << true << true << true << false;
    }
    void stopWhileWorking() {
        QFETCH(bool, installedBefore);
        QFETCH(bool, installing);
        QFETCH(bool, byDelete);
        QFETCH(bool, fileRemains);
        QByteArray before;
        if (installedBefore) {
            QDir().mkpath(t::isolatedHome().data + "/Skivo");
            QCOMPARE(t::compileFixture("lama_identity.onnx", ModelManager::compiledURL()),
                     QString());
            before = t::readFile(ModelManager::compiledURL());
        }
        ModelManager manager;
        if (installing) {
            // When a model is there already, the start-up load must end first. Otherwise
            // installFile() would be ignored and the loading state checked below would be that of
            // the start-up load.
            QVERIFY(t::waitUntilSettled(manager));
            manager.installFile(t::fixture("lama_constant.onnx"));
        }
        QCOMPARE(manager.state().kind, ModelState::loading);
        if (byDelete)
            manager.deleteModel();
        else
            manager.cancelDownload();
        const ModelState stopped{ModelState::notDownloaded, {}};
        QCOMPARE(manager.state(), stopped);
        // Attached after the stop, so any signal it counts comes from work that should have been
        // silenced.
        QSignalSpy changes(&manager, &ModelManager::stateChanged);

        // Whatever was running ends, and so would anything it started.
        for (int round = 0; round < 3; ++round) {
            // waitForDone() doesn't deliver events, so a finished job's result reaches this thread
            // only through the next call. If that result starts another job, as an installation
            // starts a load, the next round waits for it; three rounds are enough for both.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
        }
        QCOMPARE(changes.count(), 0);
        QCOMPARE(manager.state(), stopped);
        QCOMPARE(QFileInfo::exists(ModelManager::compiledURL()), fileRemains);
        // A cancelled load must leave the file byte for byte as it was, not just in place.
        if (fileRemains)
            QCOMPARE(t::readFile(ModelManager::compiledURL()), before);
        QCOMPARE(QDir(t::isolatedHome().data + "/Skivo").entryList({"LaMa.ort.new-*"}),
                 QStringList());
        // Leaves out a cancel with a model installed, the one case in which neither a missing file
        // nor a delete settles what model() holds.
        if (!installedBefore || byDelete)
            QVERIFY(!manager.model());
    }

    void installationIsIgnoredWhileLoading() {
        ModelManager manager;
        QSignalSpy changes(&manager, &ModelManager::stateChanged);
        manager.installFile(t::fixture("lama_identity.onnx"));
        // This fixture has the wrong inputs and would end in a failure, so ready at the end proves
        // that the second request was dropped and not queued.
        manager.installFile(t::fixture("bind_two_rgb.onnx"));
        manager.download();
        // One change, to loading, came from the first call; the ignored calls announce nothing.
        QCOMPARE(changes.count(), 1);
        QVERIFY(t::waitUntilSettled(manager));
        QCOMPARE(manager.state().kind, ModelState::ready);
    }

    void publishesEveryStep() {
        ModelManager manager;
        QList<ModelState> seen;
        // Takes the state at each signal, because the steps in between can't be read from the
        // manager afterwards.
        connect(&manager, &ModelManager::stateChanged, this, [&] { seen.append(manager.state()); });
        manager.installFile(t::fixture("lama_identity.onnx"));
        QVERIFY(t::waitUntilSettled(manager));
        // The installation's loading, the load's loading, then ready.
        const QList<ModelState> expected{ModelState{ModelState::loading, {}},
                                         ModelState{ModelState::loading, {}},
                                         ModelState{ModelState::ready, {}}};
        // Two equal loading states stand in a row, so the signal comes for each step even when the
        // value is the same. Dropping such repeats would change the count here.
        QCOMPARE(seen, expected);
    }
};

SKIVO_TEST_MAIN(QCoreApplication, ModelManagerTest)
#include "model_manager_test.moc"
