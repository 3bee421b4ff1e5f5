#pragma once
// The partial files of the exports in progress (owned_names.h's partial export form), so that
// an interrupted export leaves none behind: they are removed when the process is told to stop
// (SIGINT, SIGTERM, SIGHUP), when the application quits, and by a later export into the same
// folder once their writer has ended (after a kill -9 or a power cut).
//
//     if (!partialfiles::add(file)) { remove(file); fail(); }   // the process is closing
//     ... write file ...
//     if (!partialfiles::release(file)) { remove(file); fail(); } // abandoned meanwhile
//     rename(file, target);
//
// Any thread; the signal handlers only unlink what is registered.
#include <QString>
#include <functional>

namespace skivo::partialfiles {

// Registers a partial file just created; `stop`, when given, is called if the file is
// abandoned while its writer is at work (to end the encoding early). False when the process
// is closing: the caller removes the file and gives up.
bool add(const QString& path, std::function<void()> stop = {});
// The writer is done with the file (about to rename or remove it). False when it was
// abandoned meanwhile (and removed): the writer removes what it may have written since.
bool release(const QString& path);
// Removes every registered partial file now; the writers still at work fail at the end and
// later exports are refused. For the application's quit.
void abandonAll();
// Handlers for SIGINT, SIGTERM and SIGHUP (unless ignored) that remove every registered
// partial file, then end the process as the signal would have.
void removeOnSignals();
// Removes the partial files in `folder` whose writer has ended; each folder is looked at
// once in a process's life.
void removeStaleIn(const QString& folder);

} // namespace skivo::partialfiles
