// The set-up runs in the configurator's main thread inside a driver entry:
// nothing may leave it but its result.
#include "devices/terminals/bank/pilot_setup.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "devices/terminals/bank/pilot_config.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace terminals {

namespace {

std::atomic<IPilotSetupForm*> gForm{nullptr};

}  // namespace

IPilotSetupForm* SetPilotSetupForm(IPilotSetupForm* form) { return gForm.exchange(form); }

std::int32_t PilotSetupTerm(std::int32_t terminalId, const char*, const char*, std::int32_t productCount,
                            const NrCardProductEntry* products)
{
    try {
        core::Log(core::kLogLevelLog, "SBP", "<<< SETUP_TERM " + std::to_string(terminalId) + " ...");
        IPilotSetupForm* form = gForm.load();
        if (!form) throw rtl::Exception("Настройка банковского терминала выполняется в конфигураторе");
        const std::string file = GetPilotIniFileName(terminalId);
        TPilotPcxConfig settings;
        struct stat st {};
        if (stat(file.c_str(), &st) == 0) settings.LoadFromIni(file);
        std::vector<TPilotProduct> list;
        for (std::int32_t i = 0; products && i < productCount; ++i)
            list.push_back({products[i].code, rtl::codec::ToUtf8(std::string(
                                                  products[i].name, strnlen(products[i].name, sizeof products[i].name)))});
        if (form->Edit(terminalId, list, settings)) settings.SaveToIni(file);
        core::Log(core::kLogLevelLog, "SBP", ">>> SETUP_TERM " + std::to_string(terminalId) + " OK");
        return -1;
    } catch (const std::exception& e) {
        try {
            core::ShowError(e.what(), "Ошибка");
        } catch (...) {
            // The box is all the user gets; the result still tells.
        }
    } catch (...) {
    }
    return 0;
}

}  // namespace terminals
