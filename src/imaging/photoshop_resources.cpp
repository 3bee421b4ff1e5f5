// A resource is "8BIM", a 16-bit id, a Pascal name padded to an even length, a 32-bit size
// and the data padded to an even length; all numbers big-endian.
#include "photoshop_resources.h"

#include <algorithm>
#include <cstdint>

namespace skivo {

namespace {

const QByteArray kApp13Header("Photoshop 3.0\0", 14);
constexpr uint16_t kIptcRecords = 0x0404;

bool isThumbnail(uint16_t id) {
    return id == 0x0409 || id == 0x040c;
}

uint32_t bigEndian(const QByteArray& bytes, qsizetype at, int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | uint8_t(bytes[at + i]);
    return v;
}

QByteArray resource(uint16_t id, const QByteArray& data) {
    QByteArray out("8BIM");
    out += char(id >> 8);
    out += char(id & 0xff);
    out += QByteArray(2, '\0'); // an empty name, padded
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(uint32_t(data.size()) >> shift & 0xff);
    out += data;
    if (data.size() % 2)
        out += '\0';
    return out;
}

// Adds the resources of `list` to `into`, the IPTC records to `iptc` (when it has none yet).
void readResources(const QByteArray& list, PhotoshopMetadata& into) {
    qsizetype at = 0;
    while (at + 12 <= list.size() && list.mid(at, 4) == "8BIM") {
        const uint16_t id = uint16_t(bigEndian(list, at + 4, 2));
        const qsizetype nameLength = uint8_t(list[at + 6]);
        const qsizetype sizeAt = at + 6 + ((1 + nameLength + 1) & ~qsizetype(1));
        if (sizeAt + 4 > list.size())
            return;
        const qsizetype size = bigEndian(list, sizeAt, 4);
        const qsizetype dataAt = sizeAt + 4;
        if (size > list.size() - dataAt)
            return;
        const qsizetype end = dataAt + size + size % 2;
        if (id == kIptcRecords) {
            if (into.iptc.isEmpty())
                into.iptc = list.mid(dataAt, size);
        } else if (!isThumbnail(id)) {
            into.resources += list.mid(at, std::min(end, list.size()) - at);
        }
        at = end;
    }
}

} // namespace

PhotoshopMetadata readPhotoshopMetadata(const QByteArray& iptcField,
                                        const QByteArray& photoshopField) {
    PhotoshopMetadata metadata;
    if (iptcField.startsWith(kApp13Header))
        readResources(iptcField.mid(kApp13Header.size()), metadata);
    else
        metadata.iptc = iptcField;
    // A TIFF's own resources: its IPTC field, when it has one, is the one kept.
    PhotoshopMetadata tiff;
    readResources(photoshopField, tiff);
    metadata.resources += tiff.resources;
    if (metadata.iptc.isEmpty())
        metadata.iptc = tiff.iptc;
    return metadata;
}

QByteArray resourceList(const PhotoshopMetadata& metadata) {
    if (metadata.iptc.isEmpty())
        return metadata.resources;
    return metadata.resources + resource(kIptcRecords, metadata.iptc);
}

QByteArray jpegApp13(const PhotoshopMetadata& metadata) {
    const QByteArray list = resourceList(metadata);
    return list.isEmpty() ? QByteArray() : kApp13Header + list;
}

} // namespace skivo
