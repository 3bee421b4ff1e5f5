#pragma once
// What skivo-cli prints is safe on a terminal: a file named with escape sequences must not set
// the terminal's title or clear its screen.
#include <QByteArray>
#include <QString>

// Text with every control character but the line break (ESC, BEL, CR, the C1 set...) written
// as \xNN. Every line skivo-cli prints goes through it.
QString terminalSafe(const QString& text);

// A name as it can be shown: UTF-8 text as it is; when it holds other bytes, a control
// character or a backslash, every byte outside printable ASCII (and the backslash) as \xNN,
// so that "m\xe4sk" reads as its bytes, not as "m?sk".
QString shownName(const QByteArray& bytes);
// A file name as the system spells it.
QString shownFileName(const QString& name);
