#pragma once
// Zip extraction. Every libarchive call of Skivo lives in zip_archive.cpp.
#include "expected.h"

#include <QString>

namespace skivo::archive {

// Extracts every entry of the zip archive at zipPath into the existing folder, keeping the
// archive's folder structure. An entry whose name is absolute or climbs out with "..", or
// whose path would run through a symbolic link, fails the whole extraction; nothing is
// ever written outside the folder. The error's text is libarchive's own.
Expected<Done> extractZip(const QString& zipPath, const QString& folder);

} // namespace skivo::archive
