/*
 * Writes either the working picture directly or a full-size export built from the photo's source,
 * the working dimensions, the erase's pass and the optional full-size mask.
 */
#include "erase_output.h"

#include "inpaint/full_size_render.h"

skivo::Expected<skivo::Done> writeEraseResult(const EraseInputs& inputs,
                                              const skivo::Inpainter::Result& erased,
                                              const QString& path, const OutputChoice& choice) {
    if (choice.workingSize)
        return skivo::writeImageFile(skivo::makeQImage(erased.picture), path);
    skivo::FullSizeJob job{
        inputs.source, inputs.photo.width, inputs.photo.height, {}, inputs.fullSizeMask};
    // Without a pass, the job goes out with an empty list.
    if (erased.pass)
        job.passes.push_back(*erased.pass);
    return skivo::exportFullSize(job, path, choice.options);
}
