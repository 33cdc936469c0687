// The client of a presented card, shown to the operator with the question
// whether to go on with the card operation ("Информация о клиенте"). The
// terminal fills TNrClientInfo and asks through ShowNrClientInfo; the window
// itself lives in the ui target and is installed by programs with windows.
// The window runs in the main thread through the dispatcher's blocking
// call, so a terminal's worker thread may ask.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace terminals {

struct TNrClientInfo {
    std::string ClientName;
    std::string CardNumber;
    std::string ExpiryDate;
    std::string Auto;
    std::string GosNumber;
    std::string Owner;
};

// What the window shows: fixed texts and the value of each line.
class TNrClientInfoForm {
public:
    enum class TModalResult { None, Ok, Cancel };

    static constexpr const char* kCaption = "Информация о клиенте";
    static constexpr const char* kQuestion = "Продолжить действие с картой?";
    static constexpr const char* kOkCaption = "Да";
    static constexpr const char* kCancelCaption = "Нет";

    struct TLine {
        const char* Name;   // the value label's name
        const char* Title;  // "Имя клиента: "
        std::string Value;
    };

    explicit TNrClientInfoForm(const TNrClientInfo& info);

    const std::vector<TLine>& Lines() const { return Lines_; }
    TModalResult ModalResult() const { return Result_; }
    void btnOkClick() { Result_ = TModalResult::Ok; }
    void btnCancelClick() { Result_ = TModalResult::Cancel; }

private:
    std::vector<TLine> Lines_;
    TModalResult Result_ = TModalResult::None;
};

// Shows the window modally and answers whether the operator chose "Да".
using TNrClientInfoShower = std::function<bool(TNrClientInfoForm&)>;
void SetNrClientInfoShower(TNrClientInfoShower shower);
// No answer when no window is installed (a program without windows): the
// terminal decides then.
std::optional<bool> ShowNrClientInfo(const TNrClientInfo& info);

}  // namespace terminals
