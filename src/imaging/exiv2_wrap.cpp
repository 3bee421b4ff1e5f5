// exiv2 decodes and encodes the blocks, maker notes included (it rewrites their offsets when
// they move, which a copy of the bytes cannot); Skivo decides what an export keeps of them.
#include "imaging/exiv2_wrap.h"

#include "imaging/jpeg_extended_xmp.h"

#include <QFile>
#include <algorithm>
#include <exception>
#include <exiv2/exiv2.hpp>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace skivo::exiv2 {

namespace {

#if EXIV2_TEST_VERSION(0, 28, 0)
using Size = size_t;
QByteArray bytesOf(const Exiv2::DataBuf& buffer) {
    return QByteArray(reinterpret_cast<const char*>(buffer.c_data()), qsizetype(buffer.size()));
}
#else
using Size = long;
QByteArray bytesOf(const Exiv2::DataBuf& buffer) {
    return QByteArray(reinterpret_cast<const char*>(buffer.pData_), qsizetype(buffer.size_));
}
#endif

const Exiv2::byte* dataOf(const QByteArray& bytes) {
    return reinterpret_cast<const Exiv2::byte*>(bytes.constData());
}

// exiv2's XMP toolkit is set up once and shared by the process; its messages would reach
// stderr (every refusal reaches the user in Skivo's words instead).
std::mutex& exiv2Lock() {
    static std::mutex lock;
    return lock;
}
void ensureStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

template <class F> auto guarded(const char* step, F&& f) -> decltype(f()) {
    const std::lock_guard<std::mutex> lock(exiv2Lock());
    try {
        ensureStarted();
        return f();
    } catch (const std::exception& e) {
        return Error{QString::fromUtf8(step), QString::fromUtf8(e.what())};
    } catch (...) {
        return Error{QString::fromUtf8(step), QStringLiteral("an unknown error")};
    }
}

bool contains(const std::string& text, const char* word) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

// The tags of the first directory that describe how the source file stores its pixels, or
// blocks kept on their own: the export's saver writes its own, and a copy would point into
// nothing.
bool describesSourceFile(uint16_t tag) {
    static const std::set<uint16_t> tags = {
        0x00fe, 0x00ff, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010a,
        0x0111, 0x0115, 0x0116, 0x0117, 0x0118, 0x0119, 0x011c, 0x0122, 0x0123, 0x0124, 0x0125,
        0x013d, 0x0140, 0x0141, 0x0142, 0x0143, 0x0144, 0x0145, 0x014a, 0x014c, 0x014d, 0x014e,
        0x0150, 0x0152, 0x0153, 0x0154, 0x0155, 0x0156, 0x015b, 0x0200, 0x0201, 0x0202, 0x0203,
        0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0211, 0x0212, 0x02bc, 0x83bb, 0x8649, 0x8773,
    };
    return tags.count(tag) != 0;
}

// Directories and tags that hold a picture of the source as it was: the thumbnail directory,
// further images and sub-images, and the previews cameras keep in their maker notes.
bool showsTheSource(const Exiv2::Exifdatum& datum) {
    const std::string group = datum.groupName();
    if (group == "Thumbnail" || group.rfind("SubImage", 0) == 0 ||
        group.rfind("SubThumb", 0) == 0 || group == "Image2" || group == "Image3" ||
        contains(group, "preview") || contains(group, "thumb"))
        return true;
    const std::string name = datum.tagName();
    return contains(name, "preview") || contains(name, "thumbnail");
}

long valueSize(const Exiv2::Exifdatum& datum) {
    return long(datum.size());
}

// By value: exiv2 0.28's encoder takes the data as non-const (0.27's as const).
QByteArray encodeExif(Exiv2::ExifData exif, Exiv2::ByteOrder order) {
    if (exif.empty())
        return {};
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, exif);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

QByteArray keptExif(Exiv2::ExifData exif, Exiv2::ByteOrder order) {
    Exiv2::ExifThumb(exif).erase();
    std::set<std::string> seen;
    for (auto it = exif.begin(); it != exif.end();) {
        const bool structure = it->groupName() == "Image" && describesSourceFile(it->tag());
        if (structure || showsTheSource(*it) || !seen.insert(it->key()).second)
            it = exif.erase(it);
        else
            ++it;
    }
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end())
        orientation->setValue("1");
    // Too large for a JPEG segment: the largest values go first, a few at a time, until the
    // rest fits (a maker note is many values, so most of it stays).
    QByteArray encoded = encodeExif(exif, order);
    for (int round = 0; round < 16 && encoded.size() > kMaxExifBytes; ++round) {
        std::vector<std::pair<long, std::string>> sizes;
        for (const Exiv2::Exifdatum& datum : exif)
            sizes.emplace_back(valueSize(datum), datum.key());
        std::sort(sizes.begin(), sizes.end(), std::greater<>());
        long excess = long(encoded.size() - kMaxExifBytes);
        for (const auto& [size, key] : sizes) {
            const auto found = exif.findKey(Exiv2::ExifKey(key));
            if (found != exif.end())
                exif.erase(found);
            excess -= size;
            if (excess <= 0)
                break;
        }
        encoded = encodeExif(exif, order);
    }
    return encoded.size() > kMaxExifBytes ? QByteArray() : encoded;
}

QByteArray keptIptc(const Exiv2::IptcData& iptc) {
    Exiv2::IptcData kept;
    qsizetype total = 0;
    for (const Exiv2::Iptcdatum& datum : iptc) {
        total += qsizetype(datum.size()) + 5; // the record's own header
        if (total > kMaxIptcBytes)
            break;
        kept.add(datum);
    }
    if (kept.empty())
        return {};
    return bytesOf(Exiv2::IptcParser::encode(kept));
}

// Whether the toolkit reads the packet (0.28 throws where 0.27 returns an error).
bool decodedXmp(Exiv2::XmpData& xmp, const QByteArray& packet) {
    try {
        return Exiv2::XmpParser::decode(xmp, packet.toStdString()) == 0 && !xmp.empty();
    } catch (const std::exception&) {
        xmp.clear();
        return false;
    }
}

// "Xmp.dc.subject" for "Xmp.dc.subject[2]", "Xmp.xmpMM.History[1]/stEvt:when" and itself.
std::string topLevel(const std::string& key) {
    return key.substr(0, key.find_first_of("[/"));
}

std::string serialised(const Exiv2::XmpData& xmp) {
    std::string packet;
    if (!xmp.empty() && Exiv2::XmpParser::encode(packet, xmp,
                                                 Exiv2::XmpParser::useCompactFormat |
                                                     Exiv2::XmpParser::omitPacketWrapper) != 0)
        return {};
    return packet;
}

// A packet exiv2's XMP toolkit refuses (a property given twice is common) but other readers
// take: kept as it is, its orientation set to 1 in the text, unless it holds a thumbnail.
QByteArray keptRawXmp(const std::string& packet) {
    static const std::regex thumbnail("xmpGImg:|xmp:Thumbnails");
    static const std::regex orientation(
        R"((tiff:Orientation\s*=\s*["']|<tiff:Orientation>)\s*\d+)");
    if (packet.empty() || qsizetype(packet.size()) > kMaxXmpBytes ||
        std::regex_search(packet, thumbnail))
        return {};
    return QByteArray::fromStdString(std::regex_replace(packet, orientation, "$011"));
}

// The packet upright, without thumbnails, with its extension merged in.
QByteArray keptXmp(Exiv2::XmpData xmp, const QByteArray& extendedXmp) {
    if (!extendedXmp.isEmpty()) {
        Exiv2::XmpData extension;
        if (decodedXmp(extension, extendedXmp))
            for (const Exiv2::Xmpdatum& datum : extension)
                if (xmp.findKey(Exiv2::XmpKey(datum.key())) == xmp.end())
                    xmp.add(datum);
    }
    for (auto it = xmp.begin(); it != xmp.end();) {
        const std::string key = it->key();
        if (key.rfind("Xmp.xmp.Thumbnails", 0) == 0 || key.rfind("Xmp.xmpGImg.", 0) == 0 ||
            key.rfind("Xmp.xmpNote.HasExtendedXMP", 0) == 0)
            it = xmp.erase(it);
        else
            ++it;
    }
    const auto orientation = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (orientation != xmp.end())
        orientation->setValue("1");
    const std::string packet = serialised(xmp);
    if (qsizetype(packet.size()) > kMaxXmpBytes)
        return {};
    return QByteArray::fromStdString(packet);
}

} // namespace

Expected<Kept> readKept(const QByteArray& file, const QByteArray& extendedXmp) {
    return guarded("reading the metadata", [&]() -> Expected<Kept> {
        auto image = Exiv2::ImageFactory::open(dataOf(file), Size(file.size()));
        if (!image.get())
            return Error{QStringLiteral("reading the metadata")};
        image->readMetadata();
        Kept kept;
        const Exiv2::ByteOrder order =
            image->byteOrder() == Exiv2::bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian;
        kept.exif = keptExif(image->exifData(), order);
        kept.iptc = keptIptc(image->iptcData());
        kept.xmp = image->xmpData().empty() ? keptRawXmp(image->xmpPacket())
                                            : keptXmp(image->xmpData(), extendedXmp);
        return kept;
    });
}

namespace {

// exifForSize, for callers that hold exiv2's lock already.
QByteArray sizedExif(const QByteArray& exif, int width, int height, bool dimensions = true) {
    Exiv2::ExifData data;
    const Exiv2::ByteOrder order =
        Exiv2::ExifParser::decode(data, dataOf(exif), uint32_t(exif.size()));
    // Readers require the dimensions in the EXIF directory of a compressed picture; a block
    // without that directory (a bare camera name, say) stays as it is.
    const bool hasExifDirectory = std::any_of(
        data.begin(), data.end(), [](const auto& datum) { return datum.groupName() == "Photo"; });
    bool changed = false;
    if (!dimensions) {
        // A TIFF's own tags give its size and layout; readers refuse these in a TIFF.
        for (const char* key :
             {"Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension",
              "Exif.Photo.ComponentsConfiguration", "Exif.Photo.CompressedBitsPerPixel"}) {
            const auto found = data.findKey(Exiv2::ExifKey(key));
            if (found != data.end()) {
                data.erase(found);
                changed = true;
            }
        }
        for (auto it = data.begin(); it != data.end();) { // JPEG's interoperability rules
            if (it->groupName() == "Iop") {
                it = data.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
    }
    for (const auto& [key, value] : {std::pair{"Exif.Photo.PixelXDimension", width},
                                     std::pair{"Exif.Photo.PixelYDimension", height}}) {
        if (dimensions && hasExifDirectory) {
            data[key] = uint32_t(value);
            changed = true;
        }
    }
    return changed ? encodeExif(data, order) : exif;
}

} // namespace

QByteArray exifForSize(const QByteArray& exif, int width, int height) {
    if (exif.isEmpty())
        return exif;
    const Expected<QByteArray> sized = guarded("sizing the EXIF", [&]() -> Expected<QByteArray> {
        return sizedExif(exif, width, height);
    });
    return sized ? sized.value() : exif;
}

std::optional<Resolution> resolutionOf(const QByteArray& exif) {
    if (exif.isEmpty())
        return std::nullopt;
    const Expected<std::optional<Resolution>> read =
        guarded("reading the resolution", [&]() -> Expected<std::optional<Resolution>> {
            Exiv2::ExifData data;
            Exiv2::ExifParser::decode(data, dataOf(exif), uint32_t(exif.size()));
            const auto x = data.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
            const auto y = data.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
            const auto unit = data.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
            if (x == data.end() || y == data.end())
                return std::optional<Resolution>();
            // No unit stated means inches.
            const float unitValue = unit == data.end() ? 2.0f : unit->toFloat();
            if (unitValue != 2.0f && unitValue != 3.0f)
                return std::optional<Resolution>();
            return std::optional<Resolution>(
                Resolution{double(x->toFloat()), double(y->toFloat()), unitValue == 2.0f});
        });
    return read ? read.value() : std::nullopt;
}

Expected<QByteArray> writeInto(const QString& file, const Kept& kept, const Target& target) {
    return guarded("writing the metadata", [&]() -> Expected<QByteArray> {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(file).toStdString());
        if (!image.get())
            return Error{QStringLiteral("writing the metadata")};
        image->readMetadata();
        image->clearExifData();
        image->clearIptcData();
        image->clearXmpData();
        image->clearXmpPacket();
        if (target.exif && !kept.exif.isEmpty()) {
            const QByteArray exif =
                sizedExif(kept.exif, target.width, target.height, target.pixelDimensions);
            Exiv2::ExifData data;
            Exiv2::ExifParser::decode(data, dataOf(exif), uint32_t(exif.size()));
            image->setExifData(data);
        }
        Exiv2::IptcData iptc;
        if (!kept.iptc.isEmpty())
            Exiv2::IptcParser::decode(iptc, dataOf(kept.iptc), uint32_t(kept.iptc.size()));
        Exiv2::XmpData xmp;
        const bool raw = !kept.xmp.isEmpty() && !decodedXmp(xmp, kept.xmp);
        if (target.iptcInXmp) {
            // The records as XMP's IPTC properties, where the packet does not hold them yet.
            Exiv2::XmpData fromIptc;
            if (!iptc.empty())
                Exiv2::copyIptcToXmp(iptc, fromIptc);
            for (const Exiv2::Xmpdatum& datum : fromIptc)
                if (xmp.findKey(Exiv2::XmpKey(datum.key())) == xmp.end())
                    xmp.add(datum);
        } else {
            image->setIptcData(iptc);
        }
        // Too large for the format's one XMP block: JPEG moves the largest properties, whole,
        // into the extension until the main packet fits; elsewhere they are left out.
        Exiv2::XmpData extension;
        std::string packet = serialised(xmp);
        const qsizetype room = target.maxXmp - (target.extendedXmp ? 200 : 0);
        for (int round = 0; round < 16 && !raw && qsizetype(packet.size()) > room; ++round) {
            std::map<std::string, long> sizes; // by top-level property
            for (const Exiv2::Xmpdatum& datum : xmp)
                sizes[topLevel(datum.key())] += long(datum.size()) + long(datum.key().size());
            std::vector<std::pair<long, std::string>> largest;
            for (const auto& [key, size] : sizes)
                largest.emplace_back(size, key);
            std::sort(largest.begin(), largest.end(), std::greater<>());
            long excess = long(qsizetype(packet.size()) - room);
            for (const auto& [size, key] : largest) {
                for (auto it = xmp.begin(); it != xmp.end();) {
                    if (topLevel(it->key()) != key) {
                        ++it;
                        continue;
                    }
                    if (target.extendedXmp)
                        extension.add(*it);
                    it = xmp.erase(it);
                }
                excess -= size;
                if (excess <= 0)
                    break;
            }
            packet = serialised(xmp);
        }
        if (qsizetype(packet.size()) > room)
            xmp.clear();
        QByteArray extended;
        if (!extension.empty()) {
            extended = QByteArray::fromStdString(serialised(extension));
            if (extended.size() > kMaxXmpBytes)
                extended.clear();
            else
                xmp["Xmp.xmpNote.HasExtendedXMP"] = extendedXmpGuid(extended).toStdString();
        }
        if (raw && kept.xmp.size() <= target.maxXmp) {
            // Through the references: setXmpPacket would decode it and throw. The TIFF
            // encoder takes the packet from the XMP data, the others from the image.
            image->xmpPacket() = kept.xmp.toStdString();
            image->xmpData().setPacket(kept.xmp.toStdString());
            image->xmpData().usePacket(true);
            image->writeXmpFromPacket(true);
        } else {
            image->setXmpData(xmp);
        }
        if (!image->iccProfileDefined() && !target.profile.isEmpty()) {
            Exiv2::DataBuf profile(dataOf(target.profile), Size(target.profile.size()));
#if EXIV2_TEST_VERSION(0, 28, 0)
            image->setIccProfile(std::move(profile), false);
#else
            image->setIccProfile(profile, false);
#endif
        }
        image->writeMetadata();
        return extended;
    });
}

} // namespace skivo::exiv2
