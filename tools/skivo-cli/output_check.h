#pragma once
// What skivo-cli may write to: a regular file (or a link to one) or a name that does not
// exist yet, and never one of the files it reads. The writer renames a finished file over
// the target, which would replace a pipe, a device such as /dev/full, or the input itself.
#include <QString>
#include <QStringList>
#include <optional>

// Why `output` may not be written, naming it; nothing when it may. `inputs` are the files the
// run reads (photo, mask, model); one that is the same file as `output` (same device and
// inode, whatever the spelling or link) refuses it.
std::optional<QString> outputRefusal(const QString& output, const QStringList& inputs);
