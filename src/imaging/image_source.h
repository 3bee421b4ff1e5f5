#pragma once
// ImageSource: the bytes of an image that libvips recognises, read once from a file (whose
// path names it) or given as image data. Every decode reads these bytes, never the file
// again, so a file changed or deleted since it was opened cannot change the photo. Decoding
// (page 0, orientation applied, longest side capped, sRGB, alpha flattened on white) turns
// it into a PixelImage.
#include "base/expected.h"
#include "imaging/pixel_image.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

namespace skivo {

inline constexpr int kMaxDecodedSide = 3072;

inline const char* const kCouldntReadImage = "Couldn't read that file as an image.";
inline const char* const kCouldntDecodeImage = "Couldn't decode that image.";

// The refusal of a picture larger than its format's pixel budget, before any pixel is
// decoded; `name` is the file ("That image" when empty).
QString tooLargeMessage(const QString& name, int width, int height, const QString& format,
                        int megapixels);

// The largest file Skivo reads as an image (a JPEG at its 1000-megapixel budget is far smaller).
inline constexpr qint64 kMaxImageFileBytes = qint64(512) << 20;

// Refusals of a file before any of it is decoded, each naming the file.
QString missingFileMessage(const QString& path);
QString notRegularFileMessage(const QString& path);
QString unreadableFileMessage(const QString& path, const QString& reason);
QString fileTooLargeMessage(const QString& path, qint64 bytes);
// The same refusal for image data that came without a file (a paste, a dropped image).
QString dataTooLargeMessage(qint64 bytes);

class ImageSource {
  public:
    // Reads the whole file. Errors, each naming the file: it doesn't exist, it isn't a regular
    // file (a pipe would block the read for ever), it can't be read, it is larger than
    // kMaxImageFileBytes, or libvips knows no loader for it (kCouldntReadImage, the path as
    // detail).
    static Expected<ImageSource> fromFile(const QString& path);
    // The same checks on the file and its first bytes alone, without reading it whole: for a
    // quick refusal (a dropped file that is no image) before anything asks the user.
    static Expected<Done> looksLikeImageFile(const QString& path);
    // Nothing when libvips knows no loader for the bytes, or when they are more than
    // kMaxImageFileBytes (every way in has a file's cap; see dataTooLargeMessage).
    static std::optional<ImageSource> fromBytes(const QByteArray& bytes);

    // Whether it was read from a file, whose path() names it.
    bool isFile() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    const QByteArray& bytes() const { return bytes_; }

  private:
    ImageSource() = default;
    QString path_;
    QByteArray bytes_; // implicitly shared; never empty
};

// Page 0 upright, longest side at most maxSide (never enlarged), sRGB, white under
// transparency, X = 255. Errors: kCouldntReadImage when the header (pixel width and height)
// cannot be read, kCouldntDecodeImage when decoding or converting fails.
Expected<PixelImage> decodeImage(const ImageSource& source, int maxSide = kMaxDecodedSide);

// The photo's upright size at full resolution, from its header (orientation applied).
// kCouldntReadImage when the header cannot be read.
Expected<QSize> uprightSize(const ImageSource& source);

// libvips set-up; call once in main() before any thread starts (idempotent).
void initImaging();

// Call at the end of a job on a worker thread that decoded or resampled: frees the
// per-thread buffers libvips keeps for that thread.
void imagingThreadDone();

} // namespace skivo
