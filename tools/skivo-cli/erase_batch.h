#pragma once
// skivo-cli erase IMAGE_DIR MASK_DIR -o OUT_DIR: every image file of IMAGE_DIR (not
// recursive, by name) with a mask of the same base name in MASK_DIR, erased into OUT_DIR.
// The model is loaded once; the next pair is decoded and the previous result written while
// the network predicts, so the batch takes little more than its predictions.
#include "erase_args.h"
#include "erase_output.h"
#include "base/expected.h"
#include "inpaint/model_runtime.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct BatchItem {
    QString name; // the image's file name, as reports give it
    QString image;
    QString mask;
    QString output;
    skivo::ImageFormat format = skivo::ImageFormat::png; // the output's, from its suffix
    std::optional<QString> refusal; // why this file can't be erased, found before the run
};

struct BatchPlan {
    std::vector<BatchItem> items; // the images with a mask, by file name
    QStringList skipped;          // file names of the images without one
    QStringList unnamed;          // shown names of the image files whose name isn't UTF-8 text
    QString outputDir;
    QString maskDir;
    OutputChoice choice;
    bool verbose = false; // the network's time over the batch, before the summary
};

// What would be done, from the folders' listings alone. Errors (nothing runs): IMAGE_DIR or
// MASK_DIR not a folder, OUT_DIR something else than a folder, an output that is no regular
// file or is one of the inputs, two images that would write the same output.
skivo::Expected<BatchPlan> planBatch(const EraseArgs& args);

// Runs the plan with the loaded model: creates OUT_DIR when missing, reports each skipped
// image and each failure (with the file's name) on stderr and goes on, shows a progress bar
// on a terminal, and ends with "N erased, M failed, K skipped" on stdout; every image file
// is counted once (one whose name isn't UTF-8 text fails, named by its bytes). Names are
// printed with their control characters escaped. Exit code 0 when none failed, 2 when any
// did.
int runBatch(const BatchPlan& plan, const skivo::runtime::Model& model);
