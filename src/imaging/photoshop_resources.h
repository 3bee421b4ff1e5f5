#pragma once
// IPTC captions and Photoshop's image resources, as libvips 8.14 hands them over: a JPEG's
// APP13 block ("Photoshop 3.0", then "8BIM" resources, the IPTC records in resource 0x0404)
// arrives as its IPTC field, a TIFF's IPTC records and its Photoshop resources as two fields;
// and each saver writes its field back as it is, so a JPEG's block would land in a TIFF's
// IPTC tag (unreadable there) and the other way round. Worse, the TIFF saver cuts its IPTC
// tag to a quarter (it counts in 32-bit words, which libtiff 4.5 takes for bytes), so TIFF
// files get the IPTC records inside the Photoshop resources, where readers look as well.
// Here they are read whichever way they came and written as each format holds them, without
// Photoshop's thumbnails (resources 0x0409 and 0x040C), which show the photo before it was
// edited.
#include <QByteArray>

namespace skivo {

struct PhotoshopMetadata {
    QByteArray iptc;      // IPTC-IIM records
    QByteArray resources; // "8BIM" resources other than the IPTC records and thumbnails
};

// From libvips' IPTC field and Photoshop field (either may be empty). A damaged resource
// list is read up to the damage.
PhotoshopMetadata readPhotoshopMetadata(const QByteArray& iptcField,
                                        const QByteArray& photoshopField);
// The resources with the IPTC records among them (a TIFF's Photoshop tag), or empty.
QByteArray resourceList(const PhotoshopMetadata& metadata);
// A JPEG's APP13 block: Photoshop's header and the resource list, or empty.
QByteArray jpegApp13(const PhotoshopMetadata& metadata);

} // namespace skivo
