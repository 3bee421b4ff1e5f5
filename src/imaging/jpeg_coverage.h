#pragma once
// Whether a JPEG's compressed data can cover the frame its header declares, read from the
// file's markers alone (no decoding).
//
// libjpeg fills whatever a scan's data does not reach with grey and only warns, and libvips
// reports only the first warning of a decode, so a lying header (30000 x 30000 over the data
// of a 640 x 480 photo) cannot be told from a harmless warning (stray bytes before a marker)
// by what the decoder says. The frame can be checked instead: Huffman coding spends at least
// one bit on every 8 x 8 block of every component, in the scan that codes the block's DC value
// (a code is at least one bit long). So a Huffman-coded frame is covered when each of its
// components is in such a scan and each of those scans holds at least one bit per block of
// the components it codes. Arithmetic coding has no such floor: there, data that stops early
// is a legal way of saying "zeros from here".
#include <QByteArray>

namespace skivo {

// False only when the bytes are a Huffman-coded JPEG whose scans cannot cover its frame;
// anything else (another format, a header the markers do not describe) is libvips' to judge.
bool jpegScansCoverFrame(const QByteArray& bytes);

} // namespace skivo
