#pragma once
// QSettings reads Skivo.conf as soon as one is made, with nothing to bound the read: a named
// pipe there would hang the program before its window shows, and a device would never end.
// guardSettingsFiles() looks at every file QSettings would read for Skivo (the user's and the
// system's, the application's and the organization's) and, when one exists but is not a
// regular file, points QSettings for this run at a place that holds nothing and takes
// nothing: Skivo starts with its defaults and keeps no settings, and the file is left as it
// is. Call once in main, after the application's names are set and before any QSettings.
#include <QString>

namespace skivo {

// The sentence to show when the settings are set aside, else an empty string.
QString guardSettingsFiles();

} // namespace skivo
