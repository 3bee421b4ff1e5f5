/*
 * Plans and runs the erasing of a folder of photos. planBatch pairs images with masks by base
 * name, settles each output's name and format, and refuses the whole batch for clashes before
 * anything is written. runBatch then works as a pipeline: the calling thread predicts while one
 * runner decodes the next pair and another writes the previous result. Each runner's result
 * returns through the event loop into a Pending, which holds one at a time, so every start must be
 * matched by a take before the next.
 */
#include "erase_batch.h"

#include "base/background_runner.h"
#include "batch_progress.h"
#include "cli_commands.h"
#include "inpaint/erase_failure.h"
#include "erase_inputs.h"
#include "inpaint/inpainter.h"
#include "output_check.h"
#include "shown_text.h"
#include "imaging/vips_wrap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

struct ImageFiles {
    QFileInfoList files; // by name
    QStringList unnamed; // shown names of those whose name doesn't survive as text
};

// The regular files (or links to one) of `folder` whose suffix libvips knows. The folder is
// read as the system spells its names: a name that isn't UTF-8 text can't be opened through
// its decoded form, and is listed apart so that it is counted all the same.
ImageFiles imageFiles(const QString& folder) {
    const QStringList suffixes = skivo::vips::fileSuffixes();
    ImageFiles found;
    const QByteArray where = QFile::encodeName(folder);
    DIR* dir = ::opendir(where.constData());
    // A folder that can't be opened gives empty lists, the same as one without images.
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // The suffix is what follows the last dot, in lower case, so "A.JPG" is looked up as
        // "jpg". A name without a dot is passed over.
        const qsizetype dot = name.lastIndexOf('.');
        if (name == "." || name == ".." || dot < 0 ||
            !suffixes.contains(QString::fromLatin1(name.mid(dot + 1)).toLower()))
            continue;
        struct stat info {};
        // stat follows links, so a link to a regular file is kept, while a dangling link, a folder
        // or a pipe is not.
        if (::stat((where + '/' + name).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const QString text = QFile::decodeName(name);
        // Decoding loses bytes that aren't valid text, so encoding the result again gives a
        // different name. Only a name that survives the round trip can be opened through its
        // QString.
        if (QFile::encodeName(text) == name)
            found.files << QFileInfo(QDir(folder).filePath(text));
        else
            found.unnamed << shownName(name);
    }
    ::closedir(dir);
    // readdir promises no order. Sorting makes the choice between masks of one base name, and the
    // order of the batch, the same on each run.
    std::sort(found.files.begin(), found.files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    found.unnamed.sort();
    return found;
}

// The output's name: the image's own, or its base name with the chosen format's suffix
// (PNG with --working-size).
QString outputName(const QFileInfo& image, const EraseArgs& args) {
    std::optional<skivo::ImageFormat> format = args.format;
    if (args.workingSize)
        format = skivo::ImageFormat::png;
    // Past the first test `format` holds a value, so a suffix of unknown format can't equal it and
    // gets replaced. A suffix that already stands for the chosen format keeps the image's name
    // unchanged.
    if (!format || skivo::formatForSuffix(image.suffix()) == format)
        return image.fileName();
    // completeBaseName drops only the last suffix: "trip.v2.tif" keeps "trip.v2" and gets the new
    // suffix after it.
    return image.completeBaseName() + QLatin1Char('.') + skivo::suffixOf(*format);
}

skivo::Error notAFolder(const QString& path, const QString& what) {
    return skivo::Error{QStringLiteral("%1 isn't a folder; with a folder of images, %2 must be "
                                       "one too.")
                            .arg(shown(path), what)};
}

// A result on its way back from a BackgroundRunner, waited for on this thread.
template <class T> class Pending {
  public:
    bool waiting() const { return waiting_; }
    // Starts `work` on `runner`; at most one at a time.
    template <class Work> void start(skivo::BackgroundRunner& runner, Work work) {
        // Stays true until take(), even once the value has arrived. The callback holds `this`, so
        // a Pending must stay in place and outlive the work it started.
        waiting_ = true;
        runner.run(std::move(work), [this](T value) { value_ = std::move(value); });
    }
    // The result, once it has come back through the event loop.
    T take() {
        // Blocks until an event arrives instead of spinning. Without a start() before it, no value
        // would come and this loop would not end.
        while (!value_)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        T value = std::move(*value_);
        // Emptied so that the next take() waits for its own result instead of returning this one
        // again.
        value_.reset();
        waiting_ = false;
        return value;
    }

  private:
    std::optional<T> value_;
    bool waiting_ = false;
};

// What the write of one result reports.
struct Written {
    QString name;
    skivo::Expected<skivo::Done> outcome;
};

// A failure's sentence, with the file it names in its detail (the photo or the mask that
// couldn't be read): in a batch, "that file" alone would not say which.
QString sentenceOf(const skivo::Error& error) {
    if (!error.detail.isEmpty() && QFileInfo(error.detail).isFile())
        return QStringLiteral("%1 (%2)").arg(error.message, error.detail);
    return error.message;
}

} // namespace

skivo::Expected<BatchPlan> planBatch(const EraseArgs& args) {
    if (!QFileInfo(args.mask).isDir())
        return notAFolder(args.mask, QStringLiteral("MASK_DIR"));
    const QFileInfo out(args.output);
    // A missing output folder is fine here; runBatch creates it. Only something else standing
    // under that name is refused.
    if (out.exists() && !out.isDir())
        return skivo::Error{
            QStringLiteral("Can't write into %1: it isn't a folder.").arg(shown(args.output))};

    // The first mask by name wins when two share a base name.
    QHash<QString, QString> masks;
    // The key is the name without its last suffix, so "a.b.png" is the mask for "a.b.jpg" but not
    // for "a.jpg".
    for (const QFileInfo& mask : imageFiles(args.mask).files)
        if (!masks.contains(mask.completeBaseName()))
            masks.insert(mask.completeBaseName(), mask.filePath());

    BatchPlan plan;
    plan.outputDir = args.output;
    plan.maskDir = args.mask;
    plan.choice = {args.workingSize, args.options};
    plan.verbose = args.verbose;
    QHash<QString, QString> writers; // output file name -> the image that writes it
    const ImageFiles images = imageFiles(args.image);
    plan.unnamed = images.unnamed;
    for (const QFileInfo& image : images.files) {
        const auto mask = masks.constFind(image.completeBaseName());
        if (mask == masks.constEnd()) {
            plan.skipped << image.fileName();
            continue;
        }
        // PNG only fills the place until the output's suffix is looked up below.
        BatchItem item{image.fileName(),
                       image.filePath(),
                       *mask,
                       QDir(args.output).filePath(outputName(image, args)),
                       skivo::ImageFormat::png,
                       std::nullopt};
        const QString written = QFileInfo(item.output).fileName();
        // Two images can end at one name once suffixes are replaced: with --format png, "a.jpg"
        // and "a.png" would both go to "a.png". The whole plan is refused, as one result would
        // overwrite the other.
        if (writers.contains(written))
            return skivo::Error{QStringLiteral("%1 and %2 would both be written to %3.")
                                    .arg(shownFileName(writers.value(written)),
                                         shownFileName(item.name), shown(item.output))};
        writers.insert(written, item.name);
        // A refused output also stops the whole batch, before the model is loaded. The model's
        // path is among the files it is checked against.
        if (const std::optional<QString> refusal =
                outputRefusal(item.output, {item.image, item.mask, args.model}))
            return skivo::Error{*refusal};
        const std::optional<skivo::ImageFormat> format =
            skivo::formatForSuffix(QFileInfo(item.output).suffix());
        if (format)
            item.format = *format;
        else
            item.refusal = QStringLiteral("skivo-cli writes PNG, JPEG, WebP or TIFF files; "
                                          "choose one with --format.");
        plan.items.push_back(std::move(item));
    }
    return plan;
}

int runBatch(const BatchPlan& plan, const skivo::runtime::Model& model) {
    // Images without a mask are left out of the total; the bar counts erased, failed and
    // empty-mask files, which together make up these two lists.
    const int total = int(plan.items.size()) + int(plan.unnamed.size());
    BatchProgress progress(total);
    for (const QString& name : plan.skipped)
        progress.report(QStringLiteral("%1: no mask of that name in %2; skipped.")
                            .arg(shownFileName(name), shown(plan.maskDir)));
    // With nothing to erase or report as failed, no folder is made.
    if (total > 0 && !QDir().mkpath(plan.outputDir)) {
        printError(QStringLiteral("Couldn't create the folder %1.").arg(shown(plan.outputDir)));
        return kExitFailure;
    }

    // One runner and one Pending for each direction, so that a read and a write can both be under
    // way while this thread predicts.
    QObject owner;
    skivo::BackgroundRunner reader(&owner);
    skivo::BackgroundRunner writer(&owner);
    Pending<skivo::Expected<EraseInputs>> decoded;
    Pending<Written> written;
    int erased = 0;
    int failed = 0;
    int emptyMasks = 0; // skipped, as an image without a mask is
    skivo::Inpainter::Timings timings;
    double predictSeconds = 0;
    const auto fail = [&](const QString& name, const QString& message) {
        progress.report(QStringLiteral("%1: %2").arg(shownFileName(name), message));
        ++failed;
    };
    // These never become items, so they are counted as failures here, before the loop, and raise
    // the exit code.
    for (const QString& name : plan.unnamed) {
        progress.report(QStringLiteral("%1: the name isn't UTF-8 text, so Skivo can't open the "
                                       "file; rename it to erase it.")
                            .arg(name));
        ++failed;
    }
    // Must run before each new write is started, since `written` holds a single result. With no
    // write outstanding it does nothing, so calling it after a failed file does no harm.
    const auto collectWrite = [&] {
        if (!written.waiting())
            return;
        Written w = written.take();
        if (w.outcome)
            ++erased;
        else
            fail(w.name, sentenceOf(w.outcome.error()));
    };
    const auto startRead = [&](size_t i) {
        // Lets the loop ask for the pair after the last one without a test of its own.
        if (i >= plan.items.size())
            return;
        const BatchItem& item = plan.items[i];
        decoded.start(reader, [image = item.image, mask = item.mask] {
            return readEraseInputs(image, mask);
        });
    };

    startRead(0);
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const BatchItem& item = plan.items[i];
        // The count trails the loop, because a write is collected only during a later file: if all
        // goes well, the first two files both show 0 done and the third shows 1.
        progress.show(erased + failed + emptyMasks, item.name);
        // The order matters: `decoded` must be emptied before the next read starts, and that read
        // must start before any `continue` below, or the next take() would wait for a read nobody
        // began. This is also why a refused item is decoded all the same.
        skivo::Expected<EraseInputs> inputs = decoded.take();
        startRead(i + 1);
        if (item.refusal) {
            fail(item.name, *item.refusal);
            continue;
        }
        if (!inputs) {
            fail(item.name, sentenceOf(inputs.error()));
            continue;
        }
        if (coversNothing(*inputs)) {
            progress.report(QStringLiteral("%1: %2 Skipped.")
                                .arg(shownFileName(item.name), QString::fromUtf8(kEmptyMask)));
            // Neither erased nor failed: it joins the skipped ones in the summary and leaves the
            // exit code alone.
            ++emptyMasks;
            continue;
        }
        skivo::Expected<skivo::Inpainter::Result> result =
            skivo::Inpainter::run(inputs->photo, inputs->coverage, model, &timings);
        // `timings` is reused for each file, so the batch's total has to be summed here.
        predictSeconds += timings.predict;
        // The previous file's write has overlapped this prediction.
        collectWrite();
        if (!result) {
            fail(item.name, skivo::erasingFailedMessage(result.error()));
            continue;
        }
        // A copy for this file: the plan's options are shared by the batch, while the format comes
        // from the item's own suffix.
        OutputChoice choice = plan.choice;
        choice.options.format = item.format;
        // The photo and the result are moved into the work, since it outlives this turn of the
        // loop. Neither may be used here afterwards.
        written.start(writer, [name = item.name, output = item.output, choice,
                               in = std::move(inputs).value(), out = std::move(result).value()] {
            return Written{name, writeEraseResult(in, out, output, choice)};
        });
    }
    // The last write has no later file to collect it; without this it would be missing from the
    // counts and its failure would go unreported.
    collectWrite();
    progress.finish();

    if (plan.verbose)
        QTextStream(stdout) << QStringLiteral("predict: %1 s\n").arg(predictSeconds, 0, 'f', 4);
    QTextStream(stdout) << QStringLiteral("%1 erased, %2 failed, %3 skipped\n")
                               .arg(erased)
                               .arg(failed)
                               .arg(plan.skipped.size() + emptyMasks);
    // Skipped files don't count against the run: 3 erased, 0 failed, 2 skipped still ends with
    // kExitOk.
    return failed > 0 ? kExitFailure : kExitOk;
}
