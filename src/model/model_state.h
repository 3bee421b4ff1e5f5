#pragma once
// Where provisioning of the inpainting network stands.
#include <QMetaType>
#include <QString>

namespace skivo {

struct ModelState {
    enum Kind { notDownloaded, downloading, loading, ready, failed };
    Kind kind = notDownloaded;
    QString message;   // only for failed
    QString detail{};  // what the library underneath said, for a closer look; may be empty
    QString address{}; // for a failed download: the address it came from

    static ModelState failure(QString text, QString detail = {}) {
        return {failed, std::move(text), std::move(detail)};
    }
    friend bool operator==(const ModelState& a, const ModelState& b) {
        return a.kind == b.kind && (a.kind != failed || a.message == b.message);
    }
};

} // namespace skivo

Q_DECLARE_METATYPE(skivo::ModelState)
