#pragma once
// Waits until the background work a test started has ended and its results have been handed
// to the GUI thread (applied or dropped), including work those results started in turn: a
// test that checks that nothing more happens looks after this, not after a pause.
namespace skivo::test {

// False when work still runs after timeoutMs (a hang).
bool finishBackgroundWork(int timeoutMs = 60'000);

} // namespace skivo::test
