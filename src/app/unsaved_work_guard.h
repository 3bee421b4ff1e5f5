#pragma once
// The one question before the picture is closed or replaced: Quit, closing the window, Open,
// a drop and a paste all go through proceedWhenSafe. With erase passes not yet saved it asks
// "Save changes to NAME before …?" with Save… / Don't Save / Cancel; mask paint alone is not
// asked about.
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace skivo {

class Editor;

class UnsavedWorkGuard : public QObject {
    Q_OBJECT
  public:
    // What follows the question; it ends the question's sentence.
    enum class Next { closing, opening };

    UnsavedWorkGuard(Editor* editor, QWidget* window);

    // Runs `proceed` when nothing unsaved would be lost: at once when there is nothing to
    // save or the answer is Don't Save, after the save has succeeded when the answer is
    // Save… (never when the save dialog is cancelled or the save fails), and never on Cancel.
    void proceedWhenSafe(Next next, std::function<void()> proceed);

    // The question's sentence for the document, e.g. "Save changes to beach.jpg before
    // closing?".
    static QString question(const QString& documentName, Next next);

  private:
    void saveThen(std::function<void()> proceed);

    Editor* editor_;
    QWidget* window_;
};

} // namespace skivo
