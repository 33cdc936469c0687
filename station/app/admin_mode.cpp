#include "station/app/admin_mode.h"

#include <memory>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/event_log.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/maker/nr_term_library.h"
#include "devices/terminals/mifare/mifare_card.h"
#include "platform/rtl/text.h"
#include "devices/serial/app_utils.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/operator_dialogs.h"

namespace station {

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
        if (hooks.passwordRequired && !(hooks.askPassword && hooks.askPassword()))
            return false;
        if (hooks.cardRequired && !(hooks.checkCard && hooks.checkCard()))
            return false;
    }
    Set(!on_);
    if (hooks.infoRecord)
        hooks.infoRecord(std::string("Произведен переход в режим ") + (on_ ? "администратора" : "оператора"));
    return true;
}

namespace {

constexpr std::int32_t kMakerReaderFlag = 0x1000;

}  // namespace

std::string ReadMakerTerminalUid(std::int32_t termId, const std::string& hostFolder)
{
    std::string params;
    try {
        params = terminals::ReadNrTermParams(hostFolder, termId);
    } catch (const terminals::ETermError& e) {
        // The file has no item for the terminal: the error without a text.
        if (std::string(e.what()) == terminals::ETermError::CreateTermResult(e.ErrorCode, {}).what())
            throw rtl::Exception("Терминал не настроен");
        throw rtl::Exception(std::string("Не удалось загрузить настройки терминала: ") + e.what());
    }
    terminals::TMifareInterface reader;
    reader.InitializeInterface(params);
    struct TClose {
        terminals::TMifareInterface& r;
        ~TClose()
        {
            try {
                r.FinalizeInterface();
            } catch (...) {
                // Closing a reader that failed to read changes nothing.
            }
        }
    } close{reader};
    if (!reader.IsCardPresented())
        throw rtl::Exception("Карта не предъявлена");
    return reader.PresentedCardGUID();
}

bool ReadNirtCardUid(terminals::TCardReaderDriverManager* drivers, const std::string& hostFolder, std::string& uid,
                     std::string& error, const TTerminalUidRead& read)
{
    uid.clear();
    error.clear();
    terminals::TCardTermDescriptor* term = nullptr;
    const terminals::TCardDriverDescriptor* termDriver = nullptr;
    for (std::int32_t i = 0; drivers && i < drivers->TerminalCount() && !term; ++i) {
        terminals::TCardTermDescriptor& t = drivers->GetTerminal(i);
        // The reader's bit is the driver's; the table gives the support bits.
        const terminals::TCardDriverDescriptor* driver = drivers->DriverOfTerminalAt(i);
        const std::int32_t flags = t.flags | (driver ? driver->flags : 0);
        if (t.wsID == 0 && (flags & kMakerReaderFlag) != 0) {
            term = &t;
            termDriver = driver;
        }
    }
    if (!term) {
        error = "Не настроен считыватель карт \"Нирт\"";
        return false;
    }
    // Only the built-in maker driver reads through the reader here; a
    // library of the maker answers through its own export.
    if (termDriver && termDriver->ReadCardUID)
        return drivers->ReadTerminalCardUID(term->termID, hostFolder, 0, uid, error);
    if (!termDriver || !termDriver->fileName.empty() || termDriver->name != terminals::kNirtDriverName) {
        error = "Данная версия драйвера считывателя карт \"Нирт\" не поддерживает чтение идентификатора карты";
        return false;
    }
    try {
        uid = read ? read(term->termID, hostFolder) : ReadMakerTerminalUid(term->termID, hostFolder);
        return true;
    } catch (const std::exception& e) {
        uid.clear();
        error = e.what();
        return false;
    }
}

TAdminModeHooks StationAdminModeHooks(db::IDeskConnection& db, data::TEventLog* log, TCardUidRead readUid)
{
    TAdminModeHooks h;
    std::string password, card;
    const db::TDeskRows rows = db.Query("SELECT \"AdmPwHash\", \"AdmCardUID\" FROM \"afscfg\"");
    if (!rows.Rows.empty()) {
        password = rtl::VarToStr(rows.Rows[0][0]);
        card = rtl::VarToStr(rows.Rows[0][1]);
    }
    const std::string empty = serial::EmptyPasswordHash();
    // One rule for both: set when not empty and not the empty text's hash.
    h.passwordRequired = AdminCardRequired(password, empty);
    h.cardRequired = AdminCardRequired(card, empty);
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
    h.infoRecord = [log](const std::string& text) {
        if (log)
            log->LogInfo(text);
    };
    return h;
}

}  // namespace station
