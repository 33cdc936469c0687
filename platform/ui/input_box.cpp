// The one-line input box (see input_box.h).
#include "platform/ui/input_box.h"

#include <QLineEdit>

namespace ui {

TInputBox::TInputBox(const std::string& caption, const std::string& prompt, const std::string& value, bool masked,
                     QWidget* parent)
    : QInputDialog(parent)
{
    setObjectName("TInputBox");
    setInputMode(QInputDialog::TextInput);
    setWindowTitle(QString::fromStdString(caption));
    setLabelText(QString::fromStdString(prompt));
    setTextValue(QString::fromStdString(value));
    // Password mode hides only the display; textValue still gives the text as typed.
    setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // Without these two calls the buttons would carry Qt's own standard captions.
    setOkButtonText(QString::fromUtf8("ОК"));
    setCancelButtonText(QString::fromUtf8("Отмена"));
}

// The text goes in and comes out as UTF-8, so non-Latin letters survive the round trip.
std::string TInputBox::Value() const { return textValue().toStdString(); }

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked)
{
    TInputBox box(caption, prompt, value, masked);
    if (box.exec() != QDialog::Accepted)
        return false;
    // Reached only after OK, so the caller's default is never overwritten by an abandoned entry.
    value = box.Value();
    return true;
}

}  // namespace ui
