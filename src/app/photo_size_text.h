#pragma once
// How the window tells the photo's size, and that an edit happens on a smaller picture:
// "3072 × 2048" when the photo is the working picture's size, else "8064 × 6048, edited at
// 3072 × 2304 – Export keeps the full size".
#include <QSize>
#include <QString>

namespace skivo {

// The bottom bar's form: with a hint, its last part ("Export keeps the full size") goes on a
// line of its own, where the bar has room for it.
QString photoSizeText(QSize photo, QSize working);
// The second form alone, on one line; empty when the working picture has the photo's size.
QString fullSizeHint(QSize photo, QSize working);

} // namespace skivo
