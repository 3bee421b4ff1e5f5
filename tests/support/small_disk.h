#pragma once
// A full disk without privileges: work run in a child process of its own user and mount
// namespaces, with a small tmpfs mounted on a folder. The host sees nothing of the mount.
#include <QString>
#include <functional>

namespace skivo::test {

// The child's exit code when the system allows no such namespace (the test skips).
inline constexpr int kNoPrivateMount = 77;

// Mounts a tmpfs of `size` ("256k") on the existing folder in a child process and runs work
// there; returns work's result as 0 (true) or 1 (false), kNoPrivateMount, or -1 when the
// child died.
int runOnSmallDisk(const QString& folder, const char* size, const std::function<bool()>& work);

} // namespace skivo::test
