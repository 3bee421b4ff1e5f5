#include "imaging/jpeg_coverage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace skivo {

namespace {

struct Component {
    int id = 0;
    int h = 1; // sampling factors
    int v = 1;
};

struct Frame {
    int64_t width = 0;
    int64_t height = 0;
    bool huffman = true;
    bool progressive = false;
    int hMax = 1;
    int vMax = 1;
    std::vector<Component> components;
};

// The frame markers libjpeg decodes: baseline, extended and progressive, each with Huffman
// or arithmetic coding. Lossless and hierarchical frames it refuses on its own.
bool isFrameMarker(uint8_t m) {
    return m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA;
}

bool isOtherFrameMarker(uint8_t m) {
    return m == 0xC3 || (m >= 0xC5 && m <= 0xC7) || m == 0xCB || (m >= 0xCD && m <= 0xCF);
}

std::optional<Frame> readFrame(uint8_t marker, const uint8_t* s, size_t size) {
    if (size < 6)
        return std::nullopt;
    Frame f;
    f.huffman = marker < 0xC8;
    f.progressive = marker == 0xC2 || marker == 0xCA;
    f.height = (s[1] << 8) | s[2];
    f.width = (s[3] << 8) | s[4];
    const size_t count = s[5];
    if (f.width == 0 || f.height == 0 || count == 0 || size < 6 + 3 * count)
        return std::nullopt; // libjpeg refuses these itself
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* c = s + 6 + 3 * k;
        const Component component{c[0], c[1] >> 4, c[1] & 15};
        if (component.h < 1 || component.v < 1)
            return std::nullopt;
        f.hMax = std::max(f.hMax, component.h);
        f.vMax = std::max(f.vMax, component.v);
        f.components.push_back(component);
    }
    return f;
}

// The 8 x 8 blocks of one component (the padding blocks of interleaved scans not counted).
uint64_t blocksOf(const Frame& f, const Component& c) {
    const uint64_t w = (uint64_t(f.width) * uint64_t(c.h) + uint64_t(f.hMax) - 1) / f.hMax;
    const uint64_t h = (uint64_t(f.height) * uint64_t(c.v) + uint64_t(f.vMax) - 1) / f.vMax;
    return ((w + 7) / 8) * ((h + 7) / 8);
}

} // namespace

bool jpegScansCoverFrame(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t n = size_t(bytes.size());
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return true;
    std::optional<Frame> frame;
    std::vector<bool> dcCoded; // per component of the frame
    size_t i = 2;
    while (i < n) {
        // As libjpeg does: bytes before a marker are skipped (with a warning), and so are
        // fill bytes.
        while (i < n && p[i] != 0xFF)
            ++i;
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n)
            break;
        const uint8_t marker = p[i++];
        if (marker == 0xD9) // end of image
            break;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a segment
        if (i + 2 > n)
            break;
        const size_t length = size_t(p[i] << 8 | p[i + 1]);
        if (length < 2 || i + length > n)
            break;
        const uint8_t* segment = p + i + 2;
        const size_t segmentSize = length - 2;
        i += length;

        if (isOtherFrameMarker(marker))
            return true;
        if (isFrameMarker(marker)) {
            if (frame)
                break; // libjpeg refuses a second frame
            frame = readFrame(marker, segment, segmentSize);
            if (!frame)
                return true;
            dcCoded.assign(frame->components.size(), false);
            continue;
        }
        if (marker != 0xDA) // tables, comments, application data
            continue;

        // A scan: its header, then its entropy-coded data up to the next marker that is
        // neither a stuffed zero nor a restart marker.
        if (!frame || segmentSize < 1)
            return true;
        const size_t count = segment[0];
        if (segmentSize < 1 + 2 * count + 3)
            return true;
        const uint8_t firstCoefficient = segment[1 + 2 * count];
        const uint8_t approximationHigh = segment[3 + 2 * count] >> 4;
        uint64_t dataBytes = 0;
        while (i < n) {
            if (p[i] != 0xFF) {
                ++dataBytes;
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < n && p[j] == 0xFF)
                ++j;
            if (j < n && p[j] == 0x00) {
                ++dataBytes; // a stuffed 0xFF
                i = j + 1;
            } else if (j < n && p[j] >= 0xD0 && p[j] <= 0xD7) {
                i = j + 1;
            } else {
                i = j - 1; // the marker's 0xFF, read by the loop above
                break;
            }
        }
        // Progressive scans refining DC or coding AC values may be nearly empty.
        const bool codesDc =
            !frame->progressive || (firstCoefficient == 0 && approximationHigh == 0);
        if (!frame->huffman || !codesDc)
            continue;
        uint64_t blocks = 0;
        for (size_t k = 0; k < count; ++k) {
            const int id = segment[1 + 2 * k];
            size_t index = 0;
            while (index < frame->components.size() && frame->components[index].id != id)
                ++index;
            if (index == frame->components.size())
                return true; // libjpeg refuses a scan of an unknown component
            dcCoded[index] = true;
            blocks += blocksOf(*frame, frame->components[index]);
        }
        if (dataBytes * 8 < blocks)
            return false;
    }
    if (!frame || !frame->huffman)
        return true;
    for (bool coded : dcCoded)
        if (!coded)
            return false;
    return true;
}

} // namespace skivo
