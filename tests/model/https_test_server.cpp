/*
 * Runs an HTTPS server as a child process for tests, after making the certificates and files it
 * serves with. start() takes the steps in a fixed order: certificates, served folder, launch, then
 * the port from the server's first output line; a step that fails ends the sequence. url() and
 * caCertificates() read what those steps stored, so call them after start() has returned true. The
 * child ends with the object.
 */
#include "https_test_server.h"

#include "model_test_env.h"

#include <QDir>
#include <QFile>

namespace skivo::test {

HttpsTestServer::~HttpsTestServer() {
    if (server_.state() != QProcess::NotRunning) {
        server_.closeWriteChannel(); // the server stops when its input closes
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
}

// Blocks until the program ends, for at most 60 seconds. Relative file names in the arguments
// resolve in folder. If the program cannot be started there is no error output, so error_ then
// holds just the command line.
bool HttpsTestServer::run(const QString& program, const QStringList& arguments,
                          const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error_ = program + " " + arguments.join(' ') + ": " +
                 QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

bool HttpsTestServer::fillServedFolder() {
    const QString model = fixture(QStringLiteral("lama_identity.onnx"));
    // QFile::copy does not overwrite, so a served folder that already holds the model makes this
    // fail: give start() a fresh folder.
    if (!QDir().mkpath(served_) || !QFile::copy(model, served_ + "/lama_identity.onnx") ||
        makeZip(served_ + "/model.zip", {"LaMa/README.txt:LaMa", "LaMa/lama.onnx=" + model})
            .isEmpty()) {
        error_ = "the served files could not be made";
        return false;
    }
    return true;
}

bool HttpsTestServer::makeCertificates(const QString& folder) {
    // The IP entry has to match the host in url(), because TLS clients check an address against
    // subjectAltName.
    if (!writeFile(folder + "/server.ext", "subjectAltName=IP:127.0.0.1\n"
                                           "basicConstraints=critical,CA:FALSE\n"
                                           "keyUsage=critical,digitalSignature\n"
                                           "extendedKeyUsage=serverAuth\n"))
        return false;
    const QString openssl = QStringLiteral("openssl");
    // With -nodes the keys are stored unencrypted, so nothing stops to ask for a passphrase.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // The order matters: the last command signs server.csr with the ca.pem and ca.key that the
    // first one wrote.
    if (!run(openssl,
             QStringList{"req", "-x509"} + ec +
                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                             "/CN=Skivo Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                             "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
             folder) ||
        !run(openssl,
             QStringList{"req"} + ec +
                 QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                             "/CN=127.0.0.1"},
             folder) ||
        !run(openssl,
             {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
              "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
             folder))
        return false;
    caFile_ = folder + "/ca.pem";
    return true;
}

bool HttpsTestServer::start(const QString& folder) {
    served_ = folder + "/served";
    if (!QDir().mkpath(folder) || !makeCertificates(folder) || !fillServedFolder())
        return false;

    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(python(), {script("https_server.py"), folder + "/server.pem",
                             folder + "/server.key", served_});
    if (!server_.waitForStarted(60'000)) {
        error_ = "the server did not start: " + server_.errorString();
        return false;
    }
    // A wait can end with part of a line, so this repeats until a whole one is there; the 60
    // seconds apply to each wait.
    while (!server_.canReadLine()) {
        if (!server_.waitForReadyRead(60'000)) {
            error_ = "the server printed no port";
            return false;
        }
    }
    const QByteArray line = server_.readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        error_ = "unexpected first line: " + QString::fromLatin1(line);
        return false;
    }
    // "PORT 8443" gives 8443; text that is no number gives 0, which the next line turns into a
    // failure.
    port_ = line.mid(5).toInt();
    return port_ > 0;
}

QUrl HttpsTestServer::url(const QString& pathAndQuery) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery));
}

QList<QSslCertificate> HttpsTestServer::caCertificates() const {
    return QSslCertificate::fromPath(caFile_, QSsl::Pem);
}

} // namespace skivo::test
