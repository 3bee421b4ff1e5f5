#pragma once
// The one question before the picture is closed or replaced: Quit, closing the window, Open,
// a drop and a paste all go through proceedWhenSafe. With erase passes not yet saved at the
// photo's full size it asks "Save changes to NAME before …?" with Save… / Don't Save /
// Cancel, where Save… exports the photo; with paint on the mask that no erase has taken yet,
// it asks whether to discard the paint (Discard Paint / Cancel).
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace skivo {

class Document;
class Editor;

class UnsavedWorkGuard : public QObject {
    Q_OBJECT
  public:
    // What follows the question; it ends the question's sentence.
    enum class Next { closing, opening };

    UnsavedWorkGuard(Editor* editor, QWidget* window);

    // Runs `proceed` when nothing unsaved would be lost: at once when there is nothing to
    // lose or the answer is Don't Save or Discard Paint, after the export has succeeded when
    // the answer is Save… (never when the export's dialog is cancelled or the export fails),
    // and never on Cancel.
    void proceedWhenSafe(Next next, std::function<void()> proceed);

    // Whether closing or replacing the document would lose work: passes not saved at full
    // size, or paint not erased.
    static bool hasWorkToLose(const Document& document);

    // The question's sentence for the document, e.g. "Save changes to beach.jpg before
    // closing?".
    static QString question(const QString& documentName, Next next);
    // The question about paint alone: "The painted area of beach.jpg isn't erased yet.
    // Discard the paint before closing?"
    static QString paintQuestion(const QString& documentName, Next next);

  private:
    void exportThen(std::function<void()> proceed);

    Editor* editor_;
    QWidget* window_;
};

} // namespace skivo
