// The workstation's administrator mode and its menu command: leaving it
// asks nothing; entering it asks the administrator password when one is
// set (three tries) and the administrator card when one is set; a refusal
// stays in operator mode. A change is written as an information record and
// told to every listener (menu updates, the shift windows).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace db {
class IDeskConnection;
}
namespace data {
class TEventLog;
}
namespace terminals {
class TCardReaderDriverManager;
}

namespace station {

struct TAdminModeHooks {
    // The password is set (AdmPwHash neither empty nor the empty text's hash).
    bool passwordRequired = false;
    bool cardRequired = false;
    // "Ввод пароля" / "Введите пароль администратора", three tries.
    std::function<bool()> askPassword;
    // The administrator card presented and matching; absent: no reader.
    std::function<bool()> checkCard;
    std::function<void(const std::string& text)> infoRecord;
};

class TAdminMode {
public:
    bool On() const { return on_; }
    // Sets the mode without questions (the start's choice); listeners hear
    // a change.
    void Set(bool on);
    // The menu command; true when the mode changed.
    bool Switch(const TAdminModeHooks& hooks);
    // Called after every change with the new mode.
    void Listen(std::function<void(bool)> listener) { listeners_.push_back(std::move(listener)); }

private:
    bool on_ = false;
    std::vector<std::function<void(bool)>> listeners_;
};

// What the start's choice of operator or administrator mode depends on.
struct TStartModeInput {
    bool mainComputer = true;
    // AdmPwHash and AdmCardUID of the configuration row are set.
    bool passwordSet = false, cardSet = false;
    // The switches "OperatorMode", "DontCheckAdminRigths" and "AdminMode".
    bool operatorModeSwitch = false, dontCheckAdminRights = false, adminModeSwitch = false;
    // The configurator program stands beside this one.
    bool configuratorPresent = false;
    // The user administers this computer.
    bool systemAdministrator = false;
    std::uint8_t appMode = 0;
};

struct TStartModeHooks {
    // A secondary workstation: the main workstation's administrator flag.
    std::function<bool()> mainAdminFlag;
    // The question "В каком режиме загрузить программу?": 1 operator, 2
    // administrator (anything else counts as 1).
    std::function<int()> askMode;
    std::function<bool()> askPassword;
    std::function<bool()> checkCard;
    std::function<void(const std::string& text, const std::string& caption)> showError;
};

// The administrator mode the program starts in. A refused password or card
// never stops the start: the program runs in operator mode.
bool ChooseStartMode(const TStartModeInput& in, const TStartModeHooks& hooks);

// The question's texts.
inline constexpr const char* kStartModeQuestion = "В каком режиме загрузить программу?";
inline constexpr const char* kStartModeCaption = "Загрузка программы";
inline constexpr const char* kStartModeOperator = "В операторском";
inline constexpr const char* kStartModeAdministrator = "В администраторском";

// The office messages may be deleted from the inbox unless the option
// "Запретить удаление сообщений в операторском режиме" forbids it to the
// operator: the administrator mode lifts it.
bool OfficeMessageDeleteAllowed(bool dontDeleteOption, bool adminMode);

// Reads the UID of the card held to a reader: false with the error text.
using TCardUidRead = std::function<bool(std::string& uid, std::string& error)>;
// The maker's card reader ("Нирт") of the main computer through the driver
// manager (the first terminal of workstation 0 that is a maker's reader);
// false with the reason, also without a manager.
bool ReadNirtCardUid(terminals::TCardReaderDriverManager* drivers, const std::string& hostFolder, std::string& uid,
                     std::string& error);

// The station's hooks: the password and card hashes of the configuration
// row, the password box, the event log's information record (log may be
// null) and the administrator card read by readUid (the program shows its
// wait message around ReadNirtCardUid); without readUid a required card
// refuses.
TAdminModeHooks StationAdminModeHooks(db::IDeskConnection& db, data::TEventLog* log, TCardUidRead readUid = {});

}  // namespace station
