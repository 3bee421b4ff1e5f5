#pragma once
// The sentence a failed erase shows, in the window and from skivo-cli: one prefix before
// the pipeline's own description of what went wrong.
#include "base/expected.h"

#include <QString>

namespace skivo {

inline const char* const kErasingFailed = "Erasing failed: ";

inline QString erasingFailedMessage(const Error& cause) {
    return QString::fromUtf8(kErasingFailed) + cause.message;
}

} // namespace skivo
