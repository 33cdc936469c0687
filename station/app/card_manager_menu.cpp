#include "station/app/card_manager_menu.h"

#include <any>

#include "data/db/relay_state.h"
#include "platform/abi/card_terminal_abi.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/cards/card_reader_manager.h"

namespace station {

TCardManagerMenu::TCardManagerMenu(TCardReaderManager& manager, db::IDeskConnection& db, std::int32_t wsId,
                                   rtl::UiDispatcher& dispatcher, TCardMenuHooks hooks)
    : manager_(manager), db_(db), wsId_(wsId), dispatcher_(dispatcher), hooks_(std::move(hooks))
{
    // The operations queued here are the data module's to settle (the
    // terminal's receipt, the outcome shown, the operation dropped): the
    // menu only stops waiting.
    results_ = dispatcher_.Publisher().Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
        if (const auto* result = std::any_cast<TCardTranResultEvent>(&m.data))
            pending_.erase(result->TranID);
    });
}

TCardManagerMenu::~TCardManagerMenu()
{
    if (results_ != 0)
        dispatcher_.Publisher().Unsubscribe(results_);
}

std::vector<TCardTerminalInfo> TCardManagerMenu::Terminals()
{
    std::vector<TCardTerminalInfo> list;
    std::int32_t version = 0;
    for (const auto& reader : manager_.GetNamedCardReaders(version)) {
        TCardTerminalInfo t;
        t.code = reader.TermId;
        t.name = reader.Name;
        try {
            t.openShift = manager_.Supports(t.code, [](const NrCardInterface& i) { return i.OpenShift != nullptr; });
            t.closeShift =
                manager_.Supports(t.code, [](const NrCardInterface& i) { return i.CloseShift != nullptr; });
            t.collection =
                manager_.Supports(t.code, [](const NrCardInterface& i) { return i.MakeCollection != nullptr; });
        } catch (const std::exception&) {
            continue;  // the worker went away meanwhile
        }
        list.push_back(std::move(t));
    }
    return list;
}

void TCardManagerMenu::Run(const TCardCommand& command)
{
    const int code = command.code;
    if (code != cardcmd::kOpenShift && code != cardcmd::kCloseShift && code != cardcmd::kCollection)
        return;
    const std::string refusal = CardCommandRefusal(code, hooks_.shiftOpen && hooks_.shiftOpen());
    if (!refusal.empty()) {
        if (hooks_.error)
            hooks_.error(refusal);
        return;
    }
    std::string name;
    try {
        name = manager_.GetTermName(command.terminal);
    } catch (const std::exception& e) {
        if (hooks_.error)
            hooks_.error(e.what());
        return;
    }
    const std::string question = code == cardcmd::kOpenShift    ? "Открыть смену на терминале " + name + "?"
                                 : code == cardcmd::kCloseShift ? "Закрыть смену на терминале " + name + "?"
                                                                : "Провести инкассацию терминала " + name + "?";
    if (!hooks_.confirm || !hooks_.confirm(question))
        return;
    const db::TRelay shift = db::TRelay::Load(db_, wsId_);
    // A shift still open ends now as far as the terminal is told.
    const rtl::TDateTime end = shift.EndTime.Value() > 0 ? shift.EndTime : rtl::Now();
    auto op = manager_.NewCardOperation(command.terminal, static_cast<std::uint8_t>(code));
    std::int32_t id = 0;
    try {
        if (code == cardcmd::kOpenShift)
            id = manager_.OpenShift(command.terminal, shift.RelayOrder, &op->Params(), shift.StartTime);
        else if (code == cardcmd::kCloseShift)
            id = manager_.CloseShift(command.terminal, shift.RelayOrder, &op->Params(), end, shift.StartTime);
        else
            id = manager_.MakeCollection(command.terminal, shift.RelayOrder, &op->Params(), end, shift.StartTime);
    } catch (const std::exception& e) {
        if (hooks_.error)
            hooks_.error(e.what());
        return;
    }
    if (id == 0)
        return;
    manager_.Operations().SetTranID(op, id);
    pending_.insert(id);
}

}  // namespace station
