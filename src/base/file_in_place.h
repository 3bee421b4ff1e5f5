#pragma once
// A file Skivo has just written, opened again to add what exiv2 cannot write after libvips'
// savers (PNG's eXIf and colour chunks, JPEG's extended XMP). Every read and write is
// whole or fails, and a failure leaves the system's reason in errno (EIO for a short read
// or a write that wrote nothing).
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <sys/types.h>

namespace skivo {

class FileInPlace {
  public:
    explicit FileInPlace(const QString& path); // read and write, never created
    ~FileInPlace();
    FileInPlace(const FileInPlace&) = delete;
    FileInPlace& operator=(const FileInPlace&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    off_t size() const { return size_; } // when it was opened

    bool read(void* into, size_t size, off_t at) const;
    bool write(const void* bytes, size_t size, off_t at);
    bool write(const QByteArray& bytes, off_t at) {
        return write(bytes.constData(), size_t(bytes.size()), at);
    }
    bool truncate(off_t size);

    // errno of the call that failed, never 0.
    static int lastError();

  private:
    int fd_ = -1;
    off_t size_ = 0;
};

} // namespace skivo
