// TEMPORARY placeholder: the model-installation helper replaces this file with the real
// `skivo-cli install FILE`.
#include "cli_commands.h"

#include <cstdio>

int runInstall(const QStringList&) {
    std::fputs("skivo-cli install: not available yet\n", stderr);
    return 2;
}
