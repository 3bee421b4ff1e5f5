#include "zip_archive.h"

#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <stdexcept>

namespace skivo::archive {

namespace {

struct ArchiveFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Reader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<struct archive, decltype(&archive_write_free)>;

[[noreturn]] void raise(struct archive* a, const char* what) {
    const char* text = archive_error_string(a);
    throw ArchiveFailure(text ? text : what);
}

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

void copyData(struct archive* in, struct archive* out) {
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(in, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return;
        if (r < ARCHIVE_WARN)
            raise(in, "The archive couldn't be read.");
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN)
            raise(out, "An archive entry couldn't be written.");
    }
}

void extract(const QString& zipPath, const QString& folder) {
    Reader in(archive_read_new(), archive_read_free);
    Writer out(archive_write_disk_new(), archive_write_free);
    if (!in || !out)
        throw ArchiveFailure("Out of memory.");
    archive_read_support_format_zip(in.get());
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    const QByteArray zip = QFile::encodeName(zipPath);
    if (archive_read_open_filename(in.get(), zip.constData(), 64 * 1024) != ARCHIVE_OK)
        raise(in.get(), "The archive couldn't be opened.");

    // Canonical, so that a symbolic link above the folder (a linked home or temporary
    // folder) is not mistaken for a link inside the archive.
    const QByteArray base = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    if (base.isEmpty())
        throw ArchiveFailure("The unpack folder is missing.");
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            raise(in.get(), "The archive couldn't be read.");

        const char* name = archive_entry_pathname(entry);
        if (!isContainedName(name))
            throw ArchiveFailure("The archive has an entry outside its folder.");
        archive_entry_set_pathname(entry, placedInFolder(base, name).constData());
        if (const char* link = archive_entry_hardlink(entry)) {
            if (!isContainedName(link))
                throw ArchiveFailure("The archive has a link outside its folder.");
            archive_entry_set_hardlink(entry, placedInFolder(base, link).constData());
        }

        // Private and always writable, whatever modes the archive recorded, so that the
        // unpack folder can be removed afterwards.
        archive_entry_set_perm(entry, archive_entry_filetype(entry) == AE_IFDIR ? 0700 : 0600);
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            raise(out.get(), "An archive entry couldn't be written.");
        copyData(in.get(), out.get());
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            raise(out.get(), "An archive entry couldn't be written.");
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        raise(out.get(), "The archive couldn't be written.");
}

} // namespace

Expected<Done> extractZip(const QString& zipPath, const QString& folder) {
    try {
        extract(zipPath, folder);
        return Done{};
    } catch (const ArchiveFailure& e) {
        return Error{QString::fromUtf8(e.what())};
    }
}

} // namespace skivo::archive
