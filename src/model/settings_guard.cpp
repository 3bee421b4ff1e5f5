#include "model/settings_guard.h"

#include "imaging/file_kind.h"
#include "imaging/image_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace skivo {

namespace {

// A folder under which nothing can be opened or made: every path below it fails at once.
const char* const kNowhere = "/dev/null";

} // namespace

QString guardSettingsFiles() {
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // The user's folder first, then the system's (XDG_CONFIG_DIRS), as QSettings reads them.
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        for (const QString& file :
             {folder + QLatin1Char('/') + organization + QLatin1Char('/') + application +
                  QLatin1String(".conf"),
              folder + QLatin1Char('/') + organization + QLatin1String(".conf")}) {
            if (fileKindOf(file) != FileKind::other)
                continue;
            for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
                for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                    QSettings::setPath(format, scope, QLatin1String(kNowhere));
            return notRegularFileMessage(file) +
                   QLatin1String(" Skivo starts with its default settings and keeps none.");
        }
    }
    return {};
}

} // namespace skivo
