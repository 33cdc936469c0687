/*
 * Applies the rules for entering administrator mode, both by the menu command and at the start,
 * and asks its questions through hooks. StationAdminModeHooks fills the command's hooks from the
 * configuration row; Switch runs them and hands the change to Set, which tells the listeners.
 * ChooseStartMode only returns a mode, and applying it is left to the caller.
 */
#include "station/app/admin_mode.h"

#include <memory>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/event_log.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/rtl/text.h"
#include "devices/serial/app_utils.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/operator_dialogs.h"

namespace station {

// The new mode is stored before the listeners run, so one that reads On() already sees it. Setting
// the current mode again calls nobody. A listener must not add another from inside its call,
// because growing the vector would invalidate this loop.
void TAdminMode::Set(bool on)
{
    if (on == on_)
        return;
    on_ = on;
    for (const auto& listener : listeners_)
        listener(on_);
}

bool TAdminMode::Switch(const TAdminModeHooks& hooks)
{
    if (!on_) {
        // A required check without a hook counts as refused. The card is asked for only after the
        // password has passed.
        if (hooks.passwordRequired && !(hooks.askPassword && hooks.askPassword()))
            return false;
        if (hooks.cardRequired && !(hooks.checkCard && hooks.checkCard()))
            return false;
    }
    Set(!on_);
    // Set has already run, so on_ names the mode just entered.
    if (hooks.infoRecord)
        hooks.infoRecord(std::string("Произведен переход в режим ") + (on_ ? "администратора" : "оператора"));
    return true;
}

bool ReadNirtCardUid(terminals::TCardReaderDriverManager* drivers, const std::string& hostFolder, std::string& uid,
                     std::string& error)
{
    // Cleared first, so that a failed read cannot leave an earlier card's UID with the caller.
    uid.clear();
    error.clear();
    if (drivers == nullptr) {
        error = "Не настроен считыватель карт \"Нирт\"";
        return false;
    }
    return drivers->ReadNirtCardUID(hostFolder, 0, uid, error);
}

TAdminModeHooks StationAdminModeHooks(db::IDeskConnection& db, data::TEventLog* log, TCardUidRead readUid)
{
    TAdminModeHooks h;
    std::string password, card;
    // The row is read once, when the hooks are built; hashes changed later take effect only in
    // newly built hooks. Without a row both strings stay empty and neither check is required.
    const db::TDeskRows rows = db.Query("SELECT \"AdmPwHash\", \"AdmCardUID\" FROM \"afscfg\"");
    if (!rows.Rows.empty()) {
        password = rtl::VarToStr(rows.Rows[0][0]);
        card = rtl::VarToStr(rows.Rows[0][1]);
    }
    const std::string empty = serial::EmptyPasswordHash();
    // One rule for both: set when not empty and not the empty text's hash.
    h.passwordRequired = AdminCardRequired(password, empty);
    h.cardRequired = AdminCardRequired(card, empty);
    // The hash is captured by value because the hook outlives this function's locals.
    h.askPassword = [password] {
        return serial::AskPassword("Ввод пароля", "Введите пароль администратора", password, false, 3);
    };
    if (readUid)
        h.checkCard = [card, readUid] {
            TAdminCardHooks c;
            c.info = [](const std::string& text) { core::ShowInfo(text, "Информация"); };
            c.error = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
            c.retry = [](const std::string& question) { return core::Confirm(question, "Подтвердите", true); };
            c.readUid = readUid;
            c.hash = [](const std::string& uid) { return serial::HashPass(uid); };
            return CheckAdminCard(card, c);
        };
    // Only the pointer is captured, so a log that is given must outlive the hooks.
    h.infoRecord = [log](const std::string& text) {
        if (log)
            log->LogInfo(text);
    };
    return h;
}

bool ChooseStartMode(const TStartModeInput& in, const TStartModeHooks& hooks)
{
    // A secondary workstation asks nothing itself; without the hook it starts in operator mode.
    if (!in.mainComputer)
        return hooks.mainAdminFlag && hooks.mainAdminFlag();
    const bool mayAdminister =
        !in.operatorModeSwitch && in.configuratorPresent && (in.dontCheckAdminRights || in.systemAdministrator);
    if (!mayAdminister)
        return false;
    // The self-service and card terminals have nobody to ask.
    if (!(in.passwordSet || in.cardSet) || in.appMode == 3 || in.appMode == 4)
        return true;
    // The switch replaces only the question: with adminModeSwitch and passwordSet the choice is 2
    // at once, yet the password is still asked below. Without an askMode hook the answer is 1,
    // operator.
    const int choice = in.adminModeSwitch ? 2 : (hooks.askMode ? hooks.askMode() : 1);
    if (choice != 2)
        return false;
    const auto error = [&hooks](const char* text) {
        if (hooks.showError)
            hooks.showError(text, "Ошибка");
        else
            core::ShowError(text, "Ошибка");
    };
    if (in.passwordSet && !(hooks.askPassword && hooks.askPassword())) {
        error("Пароль администратора не подтвержден. Программа будет загружаена в операторском режиме");
        return false;
    }
    if (in.cardSet && !(hooks.checkCard && hooks.checkCard())) {
        error("Карта администратора не предъявлена. Программу будет загружена в операторском режиме");
        return false;
    }
    return true;
}

bool OfficeMessageDeleteAllowed(bool dontDeleteOption, bool adminMode) { return !dontDeleteOption || adminMode; }

}  // namespace station
