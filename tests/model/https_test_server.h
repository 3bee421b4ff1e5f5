#pragma once
// The test's own HTTPS server (https_server.py) on 127.0.0.1, with a certificate from a CA
// the test generates with the openssl command; Skivo trusts it only when told to.
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace skivo::test {

class HttpsTestServer {
  public:
    ~HttpsTestServer();
    // Makes the CA and the server certificate in folder and serves, from folder + "/served":
    // lama_identity.onnx (a LaMa test model) and model.zip (the same in a sub-folder).
    // On failure error() says why.
    bool start(const QString& folder);
    QString servedFolder() const { return served_; }

    QUrl url(const QString& pathAndQuery) const;
    int port() const { return port_; }
    QString caFile() const { return caFile_; }
    QList<QSslCertificate> caCertificates() const;
    QString error() const { return error_; }

  private:
    bool run(const QString& program, const QStringList& arguments, const QString& folder);
    bool makeCertificates(const QString& folder);
    bool fillServedFolder();

    QProcess server_;
    QString caFile_;
    QString served_;
    QString error_;
    int port_ = 0;
};

} // namespace skivo::test
