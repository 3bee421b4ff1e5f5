#pragma once
// The modal prompt for the model's download address. Save stores the field's text through
// LamaSource::saveAddress (empty resets to the built-in address); while the text is neither
// empty nor an https address with a host, the reason shows under the field and Save is
// disabled. Cancel changes nothing.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace skivo {

class UrlPrompt : public QDialog {
    Q_OBJECT
  public:
    explicit UrlPrompt(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Why the text cannot be saved; empty when it can.
    QLabel* problemLabel() const { return problem_; }

    // Shows the prompt modally and applies the answer; starts nothing else.
    static void askURL(QWidget* parent);

    void done(int result) override;

  private:
    void checkAddress();

    QLineEdit* field_;
    QLabel* problem_;
    QPushButton* save_;
    QPushButton* cancel_;
};

} // namespace skivo
