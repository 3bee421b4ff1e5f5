#pragma once
// The metadata an export of a photo keeps, read from the photo's file. exiv2 decodes the
// blocks; before it sees them, each is held to a bound here, because exiv2 copies every value
// it decodes: an EXIF block whose entries all point at the same large value (or a compressed
// PNG text chunk that inflates a thousandfold) would cost gigabytes. Blocks over their bound
// are left out of what exiv2 reads; the photo itself is not affected.
//
// Two things exiv2 does not read are read here: JPEG's extended XMP (the part of an XMP
// packet over 64 KB, in further APP1 segments; exiv2 reads the main packet only) and a PNG's
// colour chunks (gAMA, cHRM, cICP), which say what its numbers mean when it has no profile.
#include "imaging/exiv2_wrap.h"

#include <QByteArray>
#include <QList>
#include <cstddef>

namespace skivo {

struct PhotoMetadata {
    exiv2::Kept kept;
    // A PNG without a profile: its gAMA, cHRM and cICP chunks, whole (length, type, data,
    // CRC), in the source's order; an export to PNG carries them in place of a profile.
    QList<QByteArray> pngColourChunks;

    bool hasPngColour() const { return !pngColourChunks.isEmpty(); }
};

// Bounds on the blocks exiv2 is given (what is kept is bounded again in exiv2_wrap.h).
inline constexpr qsizetype kMaxExifBlockBytes = qsizetype(1) << 20;
inline constexpr qsizetype kMaxMakerNoteBytes = qsizetype(128) << 10;
inline constexpr qsizetype kMaxInflatedTextBytes = qsizetype(8) << 20;

// What an export keeps of the metadata of the photo whose file holds `file` (JPEG, PNG, WebP
// or TIFF; any other format keeps none). Never fails: what cannot be read, or is over its
// bound, is left out.
PhotoMetadata readPhotoMetadata(const QByteArray& file);

// Whether exiv2 may decode the TIFF structure at `data` (an EXIF block, or a TIFF file): its
// directories (the first and those it chains to, EXIF, GPS, interoperability, sub-images),
// each read once, hold at most 512 entries each, values that together fit in the block (the
// values of a sound block never overlap), a maker note of at most kMaxMakerNoteBytes, and the
// block is at most `maxSize`.
bool exifWithinBounds(const char* data, size_t size, size_t maxSize);

} // namespace skivo
