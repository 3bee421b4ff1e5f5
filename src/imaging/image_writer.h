#pragma once
// The one way Skivo writes a picture out: the working picture for the window (save,
// clipboard) as PNG bytes or a PNG file, and the full-size photo as a PNG, JPEG, WebP or TIFF
// file with the metadata it carries. Every file is written so that a failure never damages
// what was at the target before.
//
//     if (Expected<Done> saved = writeImageFile(picture, path); !saved)
//         show(saved.error().message);
//     if (Expected<Done> exported =
//             writePhotoFile(photo, readPhotoMetadata(source.bytes()), path, {ImageFormat::jpeg,
//             90});
//         !exported)
//         show(exported.error().message);
//
// Both writers may run on any thread.
#include "base/expected.h"
#include "imaging/image_formats.h"
#include "imaging/source_metadata.h"
#include "imaging/vips_wrap.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace skivo {

inline const char* const kCouldntCreatePng = "Couldn't create the PNG file.";
inline const char* const kSavingFailed = "Saving failed.";

struct ExportOptions {
    ImageFormat format = ImageFormat::png;
    int quality = 92; // JPEG and WebP, 1 to 100; the lossless formats ignore it
};

// Writes a full-size photo (1-4 bands, 8 or 16 bits, in its own colour space) with the
// metadata read from its file, through a hidden partial file (owned_names.h) beside the file
// `path` finally names, through every link of a chain, renamed over it when complete; the
// links stay. A partial file is removed when the process is stopped or quits
// (partial_files.h).
//   PNG and TIFF (deflate) keep the depth, bands and alpha exactly. JPEG and WebP are 8-bit:
//   16-bit samples are scaled down. JPEG has no alpha: a transparent photo is flattened on
//   white, as the window's own PNG and clipboard copies are. WebP and PNG hold no CMYK, which
//   is converted to sRGB; WebP holds no grey, written as R = G = B.
//   A profile that does not describe the pixels (bytes lcms can't read, a CMYK, grey or Lab
//   profile on RGB pixels...) is dropped, and an RGB photo without a profile then gets the
//   sRGB one, unless it is a PNG with colour chunks exported to PNG, which keeps those (a grey
//   or CMYK photo gets none: sRGB does not describe it); a profile a saver refuses (libpng
//   and a PCS illuminant other than D50) is written by exiv2. The metadata is written as
//   `metadata` holds it (see readPhotoMetadata): EXIF (eXIf in PNG), IPTC (Photoshop's APP13
//   in JPEG, its tag in TIFF, a raw profile text in PNG, XMP in WebP), XMP (extended XMP in
//   JPEG over 64 KB), with the pixel dimensions of the export; a photo without EXIF gets
//   none. The photo's own metadata fields are not written.
// Errors name the file: noSpaceMessage(path) for a full disk, couldntWriteMessage for a file
// that can't be created or replaced, couldntEncodeMessage with the reason when the photo
// can't be held in the format (more pixels a side than it holds, five bands), the encoder
// refuses it (libvips' words, whole in the detail) or exiv2 can't write its metadata (its
// words in the detail). On failure the target is as it was and no temporary file is left.
Expected<Done> writePhotoFile(VipsImage* photo, const PhotoMetadata& metadata, const QString& path,
                              const ExportOptions& options);
// The same with no metadata but the profile.
Expected<Done> writePhotoFile(VipsImage* photo, const QString& path, const ExportOptions& options);

QString couldntWriteMessage(const QString& path, const QString& reason);
// "Couldn't write PATH as FORMAT: REASON." The reason is a sentence's end, without its stop.
QString couldntEncodeMessage(const QString& path, ImageFormat format, const QString& reason);

// The most pixels a side the format holds (WebP 16383, JPEG 65535); none for no limit Skivo
// knows before encoding.
std::optional<int> largestSide(ImageFormat format);

// The picture as the bytes of one file of `format` (PNG: 8-bit RGB, opaque unless the image
// has alpha). Error: kSavingFailed when the codec refuses it.
Expected<QByteArray> encodeImage(const QImage& image, ImageFormat format = ImageFormat::png);

// Writes the encoded picture to `path` through a temporary file beside it that replaces the
// target only once complete. Errors: kCouldntCreatePng when the file cannot be created there,
// kSavingFailed when encoding or writing does not complete; the target is then untouched.
// File errors carry the path and the system's reason as their detail. Any thread.
Expected<Done> writeImageFile(const QImage& image, const QString& path,
                              ImageFormat format = ImageFormat::png);

} // namespace skivo
