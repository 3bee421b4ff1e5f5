#pragma once
// Start-up clean-up of what an installation killed midway left behind: its temporary files
// and unpack folders in the temporary folder, and staged models beside the installed one,
// each recognised by the exact form of its name (owned_names.h). Only those whose owner no
// longer runs are removed, so that another Skivo at work keeps its files; every other name,
// "skivo-" or not, stays.
#include <QString>

namespace skivo::modelfiles {

// installedModel: the installed model's path ("Skivo/LaMa.ort" in the data folder).
void removeAbandoned(const QString& installedModel);

} // namespace skivo::modelfiles
