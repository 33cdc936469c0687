/*
 * Fills the menu registry with items whose actions are closures over the parts the caller passes
 * in. RegisterShellCommands decides once, at registration, which items exist; conditions that
 * change while the program runs, such as the shift state, are asked inside the action. The
 * closures keep raw pointers to the data, exit controller, shield and register, so those objects
 * must live as long as the items can be run. RegisterHiddenCommands returns the ids it added, so
 * that its items can be removed again.
 */
#include "station/app/shell_commands.h"

#include "core/base/runtime/message_dialogs.h"
#include "data/report/prepared_report.h"
#include "data/report/report_output_service.h"
#include "devices/pumps/forecourt_services.h"
#include "platform/os/registry.h"
#include "station/app/alarm_sound.h"
#include "station/app/exit_logic.h"
#include "station/app/main_menu_logic.h"
#include "station/app/screen_shield.h"
#include "station/data/station_data.h"

namespace station {

bool LogoffForbiddenByPolicy()
{
    try {
        os::TRegistry registry(os::RegRoot::CurrentUser);
        // A missing key or value means no policy. The value's existence is tested before the read
        // below, so its absence is not left to the exception path.
        if (!registry.OpenKeyReadOnly("\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer") ||
            !registry.ValueExists("NoLogoff"))
            return false;
        // Only exactly 1 forbids; 0 or 2 does not.
        return registry.ReadInteger("NoLogoff") == 1;
    } catch (const std::exception&) {
        // A value of another type forbids nothing.
        return false;
    }
}

void RegisterShellCommands(TMenuRegistry& menu, const TShellCommandParts& p)
{
    const std::string station = menu::kStation;
    if (p.data) {
        // Copied into a local so that the actions capture the pointer itself and not the parameter
        // p, which is gone once this function returns.
        TData* d = p.data;
        // One item serves both directions. The state is asked at each click: 1 closes the shift,
        // any other value opens one.
        menu.Register({menu::kShift, station, "&Начать смену", "Ctrl+Y", false, [d] {
                           if (d->GetRelayState() == 1)
                               d->CloseRelay();
                           else
                               d->OpenRelay();
                       }});
        // The shift report: with the shift open the closing window in its
        // intermediate mode (its view and print buttons), else the last
        // shift's report.
        if (d->IsMainComputer())
            menu.Register({menu::kShiftReport, station, "Сменный &отчет", "Ctrl+J", false, [d] {
                               // A null report means there is nothing to show, and no preview
                               // opens. The report is owned here and is released when the action
                               // ends.
                               if (const std::unique_ptr<report::TPreparedReport> prepared = d->ShowRelayReport())
                                   report::ReportOutput()->Preview(*prepared, {});
                           }});
    }
    // Started as the operator's own, so UserCheckTick does not end it on the next mouse move, and
    // the step that closes a modal window instead of starting is skipped.
    if (p.shield)
        menu.Register({"Активировать автоматический режим работы", station,
                       "Активировать автоматический режим работы", "", false,
                       [s = p.shield] { s->StartBotMode(true, false); }});
    // The menu's check mark is the state that gets toggled: when checked, a click clears it, turns
    // sound off and saves false. The action holds the registry by reference, so the registry must
    // outlive it.
    menu.Register({"Звук", station, "Звук", "", false, [&menu, save = p.saveSound] {
                       const bool on = !menu.Checked("Звук");
                       menu.SetChecked("Звук", on);
                       SetSoundEnabled(on);
                       if (save)
                           save(on);
                   }});
    // Done after the item is registered, so that the mark the first click reads agrees with the
    // sound setting in force.
    menu.SetChecked("Звук", SoundEnabled());
    if (p.showAbout)
        menu.Register({"О программе...", station, "О программе...", "", false, p.showAbout});
    if (p.exit) {
        TExitController* exit = p.exit;
        // Leaving the program is offered in both modes, under different ids; code that looks up
        // menu::kExit finds nothing registered here in shell mode. Only shell mode adds the items
        // that act on the computer or the session.
        if (!p.shellMode) {
            menu.Register({menu::kExit, station, "Выйти из программы", "Alt+F4", false,
                           [exit] { exit->Terminate(kExitProgram); }});
        } else {
            menu.Register({"miExitShell", station, "Выйти из программы", "Alt+F4", false,
                           [exit] { exit->Terminate(kExitProgram); }});
            menu.Register({"Выключить компьютер", station, "Выключить компьютер", "", false,
                           [exit] { exit->Terminate(kExitPowerOff); }});
            menu.Register({"Перезагрузить компьютер", station, "Перезагрузить компьютер", "", false,
                           [exit] { exit->Terminate(kExitReboot); }});
            // The policy is read once, now; a change to it shows only after the commands are
            // registered anew.
            if (!LogoffForbiddenByPolicy())
                menu.Register({kLogOffItem, station, kLogOffItem, "", false, [exit] { exit->Terminate(kExitLogOff); }});
        }
    }
    // The action captures the parts by value, because the reference p does not last beyond this
    // function.
    if (p.selectCashier)
        menu.Register({"Сменить кассира", station, "Сменить кассира", "Alt+0", true, [p] {
                           // With station data present the cashier can be changed only while the
                           // shift state is 1. Without data there is no shift to ask and the
                           // window opens regardless.
                           if (p.data && p.data->GetRelayState() != 1)
                               return;
                           p.selectCashier();
                           // Signalled after every return of the window, whether or not another
                           // cashier was chosen.
                           if (p.relayStateChanged)
                               p.relayStateChanged();
                       }});
    if (p.showInbox)
        menu.Register({"П&росмотр полученных сообщений", "&Почта", "П&росмотр полученных сообщений", "", false,
                       p.showInbox});
    if (p.showLogForm) {
        // Both items run the same opener and differ in id and shortcut.
        menu.Register({"Show log form", "<Дополнительно>", "Show log form", "Ctrl+Alt+L", true, p.showLogForm});
        menu.Register({"ShowLogForm2", "<Дополнительно>", "ShowLogForm2", "Shift+Ctrl+F2", true, p.showLogForm});
    }
    if (p.fiscal) {
        pumps::IFiscalRegister* ecr = p.fiscal;
        // The tag counts from 0 and the caption and shortcut from 1: tag 0 is Alt+1, tag 2 is
        // Alt+3. CashierOfHotKey receives the tag as it is, counted from 0.
        for (int tag = 0; tag < 3; ++tag)
            menu.Register({"Выбор кассира " + std::to_string(tag + 1), "<Дополнительно>",
                           "Выбор кассира " + std::to_string(tag + 1), "Alt+" + std::to_string(tag + 1), true,
                           [p, ecr, tag] {
                               const bool open = p.data && p.data->GetRelayState() == 1;
                               // The cashier list and the current cashier are read at each key
                               // press, so changes in the register take effect without registering
                               // again.
                               const auto c = CashierOfHotKey(open, ecr->Cashiers(), tag, ecr->CurrentCashier());
                               // No cashier for the key, or a register that refuses the change,
                               // ends the action silently: neither the signal nor the message
                               // below follows.
                               if (!c || !ecr->SetCashier(c->id))
                                   return;
                               if (p.relayStateChanged)
                                   p.relayStateChanged();
                               if (p.info)
                                   p.info("Смена кассира: " + c->name);
                           }});
    }
}

std::vector<std::string> RegisterHiddenCommands(TMenuRegistry& menu, const THiddenCommandParts& p)
{
    std::vector<std::string> ids;
    // An empty action adds neither an item nor an id, so the returned list names exactly what was
    // registered. The id doubles as the caption.
    auto add = [&](const char* id, const char* shortcut, std::function<void()> run) {
        if (!run)
            return;
        menu.Register({id, "<Дополнительно>", id, shortcut, true, std::move(run)});
        ids.emplace_back(id);
    };
    add("Print current grid", "Ctrl+P", p.printActiveGrids);
    add("Save std report templates", "Ctrl+Alt+S", p.saveStdReportTemplates);
    add("Toggle network form", "Ctrl+Alt+N", p.toggleNetworkForm);
    // Tested here because the lambda around the queue is never empty: add would register the item
    // even without a queue to pass the code to.
    if (p.queueBarcode)
        add(kInputBarcodeItem, "Ctrl+Alt+B", [queue = p.queueBarcode] {
            std::string code;
            // Asked through the current dialog service. While the screen shield is up that service
            // answers false at once, so nothing is queued.
            if (core::DialogService().InputQuery("Ввод штрих-кода", "Введите штрих-код", code, false) &&
                !code.empty())
                queue(code);
        });
    return ids;
}

}  // namespace station
