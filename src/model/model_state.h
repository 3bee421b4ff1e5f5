#pragma once
// Where provisioning of the inpainting network stands.
#include <QMetaType>
#include <QString>

namespace skivo {

struct ModelState {
    enum Kind { notDownloaded, downloading, loading, ready, failed };
    Kind kind = notDownloaded;
    QString message; // only for failed

    static ModelState failure(QString text) { return {failed, std::move(text)}; }
    friend bool operator==(const ModelState& a, const ModelState& b) {
        return a.kind == b.kind && (a.kind != failed || a.message == b.message);
    }
};

} // namespace skivo

Q_DECLARE_METATYPE(skivo::ModelState)
