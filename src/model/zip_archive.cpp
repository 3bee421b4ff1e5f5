#include "model/zip_archive.h"

#include "model/model_messages.h"

#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <memory>

namespace skivo::archive {

namespace {

using Reader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<struct archive, decltype(&archive_write_free)>;

// libarchive's own words for what went wrong, else ours.
Error failure(struct archive* a, const char* what) {
    const char* text = archive_error_string(a);
    return Error{QString::fromUtf8(text ? text : what)};
}

Error failure(const char* what) {
    return Error{QString::fromUtf8(what)};
}

// A refused write: the full disk in the user's words, else libarchive's own.
Error writeFailure(struct archive* out, const QByteArray& folder) {
    if (archive_errno(out) == ENOSPC)
        return Error{modeltext::noSpace(QFile::decodeName(folder))};
    return failure(out, "An archive entry couldn't be written.");
}

Error tooLarge() {
    return Error{QStringLiteral("It unpacks to more than %1 MB.").arg(kMaxUnpackedBytes >> 20)};
}

// What the archive has unpacked so far, against the limits.
struct Budget {
    int64_t bytes = 0;
    int entries = 0;
};

// The same test libarchive's SECURE_NOABSOLUTEPATHS and SECURE_NODOTDOT make; it is done
// here on the entry's own name because the name gets the unpack folder prepended (an
// absolute path) before it reaches the disk writer.
bool isContainedName(const char* name) {
    if (!name || !*name || name[0] == '/')
        return false;
    const QString text = QString::fromUtf8(name);
    const QStringList parts = text.split(QLatin1Char('/'));
    return !parts.contains(QLatin1String(".."));
}

QByteArray placedInFolder(const QByteArray& folder, const char* name) {
    return folder + '/' + QByteArray(name);
}

Expected<Done> copyData(struct archive* in, struct archive* out, const QByteArray& base,
                        Budget& budget) {
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(in, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return Done{};
        if (r < ARCHIVE_WARN)
            return failure(in, "The archive couldn't be read.");
        // An entry may declare less than it holds.
        budget.bytes += int64_t(size);
        if (budget.bytes > kMaxUnpackedBytes)
            return tooLarge();
        // A write the disk refused (it is full) is only a warning here, and finishing the
        // entry would pad the file with zeros to its recorded size.
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_OK)
            return writeFailure(out, base);
    }
}

// Writes one entry, named inside base, to the disk.
Expected<Done> extractEntry(struct archive* in, struct archive* out, struct archive_entry* entry,
                            const QByteArray& base, Budget& budget) {
    if (++budget.entries > kMaxEntries)
        return Error{QStringLiteral("It has more than %1 entries.").arg(kMaxEntries)};
    // The declared size stops a bomb before any of it is written.
    if (archive_entry_size_is_set(entry) &&
        archive_entry_size(entry) > kMaxUnpackedBytes - budget.bytes)
        return tooLarge();
    const char* name = archive_entry_pathname(entry);
    if (!isContainedName(name))
        return failure("The archive has an entry outside its folder.");
    archive_entry_set_pathname(entry, placedInFolder(base, name).constData());
    if (const char* link = archive_entry_hardlink(entry)) {
        if (!isContainedName(link))
            return failure("The archive has a link outside its folder.");
        archive_entry_set_hardlink(entry, placedInFolder(base, link).constData());
    }

    // Private and always writable, whatever modes the archive recorded, so that the
    // unpack folder can be removed afterwards.
    archive_entry_set_perm(entry, archive_entry_filetype(entry) == AE_IFDIR ? 0700 : 0600);
    if (archive_write_header(out, entry) < ARCHIVE_WARN)
        return writeFailure(out, base);
    if (auto copied = copyData(in, out, base, budget); !copied)
        return copied;
    if (archive_write_finish_entry(out) < ARCHIVE_WARN)
        return writeFailure(out, base);
    return Done{};
}

} // namespace

Expected<Done> extractZip(const QString& zipPath, const QString& folder) {
    Reader in(archive_read_new(), archive_read_free);
    Writer out(archive_write_disk_new(), archive_write_free);
    if (!in || !out)
        return failure("Out of memory.");
    archive_read_support_format_zip(in.get());
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    const QByteArray zip = QFile::encodeName(zipPath);
    if (archive_read_open_filename(in.get(), zip.constData(), 64 * 1024) != ARCHIVE_OK)
        return failure(in.get(), "The archive couldn't be opened.");

    // Canonical, so that a symbolic link above the folder (a linked home or temporary
    // folder) is not mistaken for a link inside the archive.
    const QByteArray base = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    if (base.isEmpty())
        return failure("The unpack folder is missing.");
    Budget budget;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            return failure(in.get(), "The archive couldn't be read.");
        if (auto extracted = extractEntry(in.get(), out.get(), entry, base, budget); !extracted)
            return extracted;
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return failure(out.get(), "The archive couldn't be written.");
    return Done{};
}

} // namespace skivo::archive
