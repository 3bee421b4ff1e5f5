#pragma once
// The bound on the metadata a photo brings in, applied to its bytes as they are taken in: a
// PNG or WebP whose EXIF or XMP is larger than any camera writes (libvips refused to open a
// PNG with a few megabytes of EXIF at all) opens without that block, and an export carries
// none of it. The pixels, the profile and every other chunk stay as they are.
#include <QByteArray>

namespace skivo {

// EXIF holds at most this much (what one JPEG segment can carry).
inline constexpr qsizetype kMaxExifBytes = 64 * 1024;
// XMP (and PNG's text chunks that carry EXIF or XMP as text) at most this much.
inline constexpr qsizetype kMaxXmpBytes = 1024 * 1024;

// The bytes without the PNG or WebP metadata chunks over those bounds; anything else (another
// format, a file cut short) as it is.
QByteArray withoutOversizedMetadata(const QByteArray& bytes);

} // namespace skivo
