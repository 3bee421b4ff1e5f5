#pragma once
// The download address of the network: the user's saved "modelURL" when it passes the
// address check, else the built-in default.
#include "expected.h"

#include <QString>
#include <QUrl>

namespace skivo::LamaSource {

inline const char* const kDefaultURL =
    "https://huggingface.co/Carve/LaMa-ONNX/resolve/main/lama_fp32.onnx";
inline const char* const kSettingsKey = "modelURL";

QUrl url();

// The one check of an address a user gives (the Set URL prompt, the manager's downloads,
// skivo-cli install): text, exactly as given, must parse strictly as a URL whose scheme is
// written "https" and that names a host. The error is a sentence on what is wrong.
Expected<QUrl> checkAddress(const QString& text);

// Whether checkAddress accepts text.
bool isHttpsAddress(const QString& text);

// Why the address prompt cannot keep `text` (trimmed first), in a sentence shown under its
// field; empty when it can: no text (the default) or an https address with a host.
QString addressProblem(const QString& text);

// The address prompt's Save: trims the text; empty removes the setting, an https URL with a
// host is stored, anything else changes nothing. Returns whether the setting changed.
bool saveAddress(const QString& text);

} // namespace skivo::LamaSource
