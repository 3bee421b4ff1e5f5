/*
 * Forks a child that enters its own namespaces, mounts a tmpfs and runs the work, whose result
 * travels back as the exit code.
 */
#include "small_disk.h"

#include <QByteArray>
#include <QFile>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace skivo::test {

namespace {

bool writeProcFile(const char* path, const QByteArray& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    // The kernel takes an id map in a single write, so a short one counts as failure.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

} // namespace

int runOnSmallDisk(const QString& folder, const char* size, const std::function<bool()>& work) {
    // Read before the fork: inside the new user namespace the ids are unmapped until the maps are
    // written.
    const QByteArray uidMap = QByteArray::number(::getuid());
    const QByteArray gidMap = QByteArray::number(::getgid());
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: setgroups must be denied before an unprivileged process may write
        // gid_map, and private propagation must be set before the tmpfs is mounted.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", uidMap + ' ' + uidMap + " 1") ||
            !writeProcFile("/proc/self/gid_map", gidMap + ' ' + gidMap + " 1") ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    (QByteArray("size=") + size).constData()) != 0)
            ::_exit(kNoPrivateMount);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace skivo::test
