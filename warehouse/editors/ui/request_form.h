// "Заявка": the request editor's window over request_logic.h. It creates,
// edits and shows requests: the receiver, the number, the notes, the lines
// (a ware code typed in, the requested quantity edited), saving through
// TRequestSaver (stored, posted and reported together, the request file
// after the commit) and the plain-text request file on demand.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "warehouse/editors/exchange_files.h"
#include "warehouse/editors/request_logic.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace warehouse::editors {

// The request's kind in the journal and the viewer registry.
inline constexpr int kRequestKind = 10;

struct TRequestWindowEnv {
    std::function<rtl::TDateTime()> now;
    std::int32_t ownObject = 0;
    bool autocreateFile = false;
    // The exchange folders for a receiver.
    std::function<TExchangeSettings(std::int32_t receiver)> folders;
    // The dialogs (message boxes by default).
    std::function<bool(const std::string& text)> confirm;
    std::function<void(const std::string& text)> info;
    std::function<void(const std::string& text)> error;
};

class TRequestForm final : public QDialog {
public:
    // code -1: a new request.
    TRequestForm(std::int32_t code, bool readOnly, TRequestWindowEnv env, QWidget* parent = nullptr);

    bool AddWare(std::int32_t wareCode, double quantity);
    // "Ок": false when a check or the save failed (the window stays open).
    bool OkClick();
    // "Сохранить в файл": the plain-text request; its file name, empty on failure.
    std::string SaveToTextFile();

    std::int32_t Code() const { return saver_.Code(); }
    QComboBox* Receiver() const { return receiver_; }
    QLineEdit* Number() const { return number_; }
    QTableWidget* Lines() const { return lines_; }

private:
    std::vector<TRequestLine> LinesNow() const;
    TRequestHeader HeaderNow() const;
    void Caption();

    TRequestWindowEnv env_;
    TRequestSaver saver_;
    bool readOnly_ = false;
    std::vector<std::int32_t> receivers_;
    QComboBox* receiver_ = nullptr;
    QLineEdit* number_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QLineEdit* wareCode_ = nullptr;
    QTableWidget* lines_ = nullptr;
    QPushButton* toFile_ = nullptr;
};

// The entry points: a new request (true when saved), a stored one shown or
// edited.
bool ShowRequest(std::int32_t code, bool readOnly, const TRequestWindowEnv& env);

}  // namespace warehouse::editors
