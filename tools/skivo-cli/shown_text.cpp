/*
 * Escapes text in two ways: terminalSafe goes by character and keeps backslashes, while shownName
 * goes by byte and escapes them, so a \xNN in its result always stands for a real byte. Its result
 * passes through terminalSafe unchanged.
 */
#include "shown_text.h"

#include <QFile>
#include <algorithm>

namespace {

QString hexByte(unsigned byte) {
    // Two hex digits, padded with a zero: 7 becomes \x07.
    return QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

QString terminalSafe(const QString& text) {
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\n'))
            safe += hexByte(c.unicode());
        else
            safe += c;
    }
    return safe;
}

QString shownName(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 decodes to replacement characters, so encoding it back gives different bytes.
    const bool plain =
        text.toUtf8() == bytes && std::none_of(text.begin(), text.end(), [](QChar c) {
            return c.category() == QChar::Other_Control || c == QLatin1Char('\\');
        });
    if (plain)
        return text;
    QString escaped;
    for (const char raw : bytes) {
        const auto byte = static_cast<unsigned char>(raw);
        // One odd byte switches the whole name to this form, where a valid é also becomes
        // \xc3\xa9.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            escaped += QLatin1Char(raw);
        else
            escaped += hexByte(byte);
    }
    return escaped;
}

QString shownFileName(const QString& name) {
    return shownName(QFile::encodeName(name));
}
