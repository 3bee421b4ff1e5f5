#pragma once
// The modal prompt for the model's download address. Save stores the field's text through
// LamaSource::saveAddress (empty resets to the built-in address; only https is kept);
// Cancel changes nothing.
#include <QDialog>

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

    // Shows the prompt modally and applies the answer; starts nothing else.
    static void askURL(QWidget* parent);

    void done(int result) override;

  private:
    QLineEdit* field_;
    QPushButton* save_;
    QPushButton* cancel_;
};

} // namespace skivo
