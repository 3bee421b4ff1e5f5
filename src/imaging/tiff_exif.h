#pragma once
// The camera's EXIF for a TIFF file: libvips 8.14 writes a TIFF's pixels, profile, XMP and
// orientation but no EXIF, although TIFF is EXIF's own container. This adds it to a classic
// (not Big) TIFF that libvips wrote: the first directory is written again at the end of the
// file with the camera's descriptive tags (make, model, date, artist, copyright, ...) and
// pointers to the EXIF and GPS directories copied from the photo's EXIF block; the file's own
// tags win over the block's, and the block's thumbnail directory and orientation are left
// behind. Nothing is moved, so every offset the file held stays valid.
//
// The photo's EXIF block is trusted no further than its bounds: a block that cannot be read
// adds nothing and is no error. Errors are the file's (errno), for the caller to word.
#include <QByteArray>
#include <QString>

namespace skivo {

// `exif` as libvips holds it ("Exif\0\0" and a TIFF structure, or the TIFF structure alone).
// Returns 0, or the errno of the read or write that failed.
int addExifToTiff(const QString& file, const QByteArray& exif);

} // namespace skivo
