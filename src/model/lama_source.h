#pragma once
// The download address of the network: the user's saved "modelURL" when it is a valid https
// address, else the built-in default.
#include <QString>
#include <QUrl>

namespace skivo::LamaSource {

inline const char* const kDefaultURL =
    "https://huggingface.co/Carve/LaMa-ONNX/resolve/main/lama_fp32.onnx";
inline const char* const kSettingsKey = "modelURL";

QUrl url();

// Whether text, exactly as given, parses strictly as a URL whose scheme is written "https".
bool isHttpsAddress(const QString& text);

// Why the address prompt cannot keep `text` (trimmed first), in a sentence shown under its
// field; empty when it can: no text (the default) or an https address with a host.
QString addressProblem(const QString& text);

// The address prompt's Save: trims the text; empty removes the setting, an https URL with a
// host is stored, anything else changes nothing. Returns whether the setting changed.
bool saveAddress(const QString& text);

} // namespace skivo::LamaSource
