#pragma once
// Zip extraction. Every libarchive call of Skivo lives in zip_archive.cpp.
#include "base/expected.h"

#include <QString>
#include <cstdint>

namespace skivo::archive {

// Far above any LaMa network with its weights (about 200 MB), far below what would fill a
// disk or take minutes: an archive past either limit is refused at the first excess.
inline constexpr int64_t kMaxUnpackedBytes = int64_t(1) << 30;
inline constexpr int kMaxEntries = 1000;

// Extracts every entry of the zip archive at zipPath into the existing folder, keeping the
// archive's folder structure. An entry whose name is absolute or climbs out with "..", or
// whose path would run through a symbolic link, fails the whole extraction; nothing is
// ever written outside the folder. More than kMaxEntries entries, or more than
// kMaxUnpackedBytes in all (as declared by the entries, or as written), stop it at once. A
// write the full disk refused fails it with modeltext::noSpace. Other errors' text is
// libarchive's own, or Skivo's.
Expected<Done> extractZip(const QString& zipPath, const QString& folder);

} // namespace skivo::archive
