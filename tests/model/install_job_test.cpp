// The installation job on its own, on a disk that fills up while it compiles or stores the
// model.
#include "model/install_job.h"
#include "model/model_messages.h"
#include "model_test_env.h"
#include "small_disk.h"

#include <QDir>
#include <QFileInfo>

using skivo::ModelManager;
namespace t = skivo::test;

class InstallJobTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { t::resetHome(); }

    // The compiled model (about 2 MB) does not fit on a 512 KB disk: in the temporary
    // folder while it is compiled, or in the model's folder when it is stored.
    void fullDiskNamesTheDisk_data() {
        QTest::addColumn<bool>("temporaryFolder"); // else the model's folder
        QTest::newRow("compile") << true;
        QTest::newRow("store") << false;
    }
    void fullDiskNamesTheDisk() {
        QFETCH(bool, temporaryFolder);
        const QString models = QFileInfo(ModelManager::compiledURL()).absolutePath();
        QVERIFY(QDir().mkpath(models));
        const QString small = temporaryFolder ? QDir::tempPath() : models;
        const QString messageFile = t::scratchPath("message.txt");
        QFile::remove(messageFile);

        const int outcome = t::runOnSmallDisk(small, "512k", [&] {
            const skivo::InstallRequest request{QString(), t::fixture("lama_fourier.onnx"),
                                                ModelManager::compiledURL(),
                                                std::make_shared<skivo::InstallWithdrawal>()};
            const skivo::Expected<skivo::Done> installed = skivo::runInstallJob(request);
            if (!installed)
                t::writeFile(messageFile, installed.error().message.toUtf8());
            return bool(installed);
        });
        if (outcome == t::kNoPrivateMount)
            QSKIP("no user and mount namespaces here");
        QCOMPARE(outcome, 1);
        QCOMPARE(QString::fromUtf8(t::readFile(messageFile)), skivo::modeltext::noSpace(small));
        QVERIFY(!QFileInfo::exists(ModelManager::compiledURL()));
    }
};

SKIVO_TEST_MAIN(QCoreApplication, InstallJobTest)
#include "install_job_test.moc"
