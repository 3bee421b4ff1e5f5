#pragma once
// Start-up clean-up of what an installation killed midway left behind: "skivo-*" files and
// folders in the temporary folder, and "LaMa.ort.new-*" files beside the installed model.
// Each of them carries its owner's process id in its name (model_files.h); only those whose
// owner no longer runs are removed, so that another Skivo at work keeps its files.
#include <QString>

namespace skivo::modelfiles {

// modelFolder: the folder of the installed model ("Skivo" in the data folder).
void removeAbandoned(const QString& modelFolder);

} // namespace skivo::modelfiles
