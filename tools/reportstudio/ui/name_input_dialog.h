// The name prompt of reportstudio: a caption, a prompt, a one-line edit of
// at most 255 characters holding the default text selected, "OK" (the
// default button) and "Отмена". Its sizes follow the average character
// size of the window's font, as dialog units do: a client area of 180 × 63
// units with an edit 164 units wide.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tools::reportstudio {

inline constexpr int kNameMaxChars = 255;

class TNameInputDialog : public QDialog {
    Q_OBJECT
public:
    TNameInputDialog(const std::string& caption, const std::string& prompt, const std::string& value,
                     QWidget* parent = nullptr);

    std::string Value() const;
    QLineEdit* Edit() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    QLabel* prompt_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Runs the prompt modally: true with value set on "OK", false (value kept)
// on "Отмена" or when it is closed.
bool InputBox(QWidget* parent, const std::string& caption, const std::string& prompt, std::string& value);

}  // namespace tools::reportstudio
