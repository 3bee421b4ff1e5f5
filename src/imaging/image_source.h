#pragma once
// ImageSource: a file path or a byte buffer that libvips recognises as an image. Decoding
// (page 0, orientation applied, longest side capped, sRGB, alpha flattened on white) turns
// it into a PixelImage.
#include "expected.h"
#include "pixel_image.h"

#include <QByteArray>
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

class ImageSource {
  public:
    // Nothing when libvips knows no loader for the file / the bytes.
    static std::optional<ImageSource> fromFile(const QString& path);
    static std::optional<ImageSource> fromBytes(const QByteArray& bytes);

    bool isFile() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    const QByteArray& bytes() const { return bytes_; }

  private:
    ImageSource() = default;
    QString path_;
    QByteArray bytes_; // implicitly shared; kept alive for the whole decode
};

// Page 0 upright, longest side at most maxSide (never enlarged), sRGB, white under
// transparency, X = 255. Errors: kCouldntReadImage when the header (pixel width and height)
// cannot be read, kCouldntDecodeImage when decoding or converting fails.
Expected<PixelImage> decodeImage(const ImageSource& source, int maxSide = kMaxDecodedSide);

// libvips set-up; call once in main() before any thread starts (idempotent).
void initImaging();

// Call at the end of a job on a worker thread that decoded or resampled: frees the
// per-thread buffers libvips keeps for that thread.
void imagingThreadDone();

} // namespace skivo
