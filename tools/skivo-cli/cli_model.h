#pragma once
// Finding and loading the model a command works with.
#include "model/model_messages.h"
#include "inpaint/model_runtime.h"

#include <QString>

// The installed model's path ("LaMa.ort" in Skivo's data folder).
QString installedModelPath();

// Loads an .onnx or .ort file; on failure prints the reason (and with verbose ONNX Runtime's
// own words) and returns nothing.
skivo::runtime::ModelHandle loadModelReporting(const QString& path, bool verbose = false);
