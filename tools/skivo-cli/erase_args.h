#pragma once
// The arguments of skivo-cli erase, for one photo or for a folder of them.
#include "base/expected.h"
#include "imaging/image_writer.h"

#include <QString>
#include <QStringList>
#include <optional>

inline const char* const kEraseUsage =
    "Usage: skivo-cli erase IMAGE MASK -o OUT [--working-size] [--quality Q] [--model PATH] "
    "[--verbose]\n"
    "       skivo-cli erase IMAGE_DIR MASK_DIR -o OUT_DIR [--format png|jpg|webp|tif] "
    "[--working-size] [--quality Q] [--model PATH]";

struct EraseArgs {
    QString image; // a file, or a folder of photos
    QString mask;  // a file, or a folder of masks
    QString output;
    QString model; // empty: the installed model
    bool verbose = false;
    bool workingSize = false;     // the working picture as a PNG instead of the full-size photo
    skivo::ExportOptions options; // the single output's format comes from its suffix
    std::optional<skivo::ImageFormat> format; // --format, folders only
    bool folders() const;
};

// The arguments after "erase", or the sentence that says what is wrong with them (the caller
// adds the usage).
skivo::Expected<EraseArgs> parseEraseArgs(const QStringList& args);

// A single output's format, from its suffix (PNG with --working-size, which refuses any
// other), or the sentence that refuses the suffix.
skivo::Expected<skivo::ImageFormat> outputFormat(const EraseArgs& args);
