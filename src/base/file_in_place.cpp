/*
 * Opens an existing file for positioned reads and writes that return true only when the full count
 * was transferred. Each transfer carries its own offset through pread and pwrite, so calls share
 * no file position and may come in any order.
 */
#include "base/file_in_place.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skivo {

FileInPlace::FileInPlace(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) != 0) {
        // close may overwrite errno, so the reason fstat gave is kept across it for lastError.
        const int reason = errno;
        ::close(fd_);
        fd_ = -1;
        errno = reason;
    }
    size_ = info.st_size;
}

FileInPlace::~FileInPlace() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileInPlace::read(void* into, size_t size, off_t at) const {
    const ssize_t got = ::pread(fd_, into, size, at);
    if (got == ssize_t(size))
        return true;
    if (got >= 0)
        errno = EIO;
    return false;
}

bool FileInPlace::write(const void* bytes, size_t size, off_t at) {
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t done = ::pwrite(fd_, p, size, at);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = EIO;
            return false;
        }
        // A partial write continues where it stopped: if 4 of 10 bytes land, 6 remain, starting at
        // at + 4.
        p += done;
        size -= size_t(done);
        at += done;
    }
    return true;
}

bool FileInPlace::truncate(off_t size) {
    return ::ftruncate(fd_, size) == 0;
}

int FileInPlace::lastError() {
    return errno ? errno : EIO;
}

} // namespace skivo
