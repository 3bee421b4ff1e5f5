#pragma once
// Where an erase's result goes: the photo at its full size in the output's format (the
// default), or the working picture as the PNG skivo-cli has always written.
#include "erase_inputs.h"
#include "base/expected.h"
#include "imaging/image_writer.h"
#include "inpaint/inpainter.h"

#include <QString>

struct OutputChoice {
    bool workingSize = false;
    skivo::ExportOptions options; // the full-size file's format and quality
};

// Writes `erased` (the run on `inputs`) to `path`; it replaces what was there only once
// complete. Any thread.
skivo::Expected<skivo::Done> writeEraseResult(const EraseInputs& inputs,
                                              const skivo::Inpainter::Result& erased,
                                              const QString& path, const OutputChoice& choice);
