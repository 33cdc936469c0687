// The credit tables reader under arbitrary bytes: whatever the office's
// file holds, reading it ends in a loaded configuration or in an exception
// with a text, never in a crash; what was read answers its accessors.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "drivers/proccard/proccard_remote_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    proccard::TProccardDriverRemoteConfig config("ProccardDrvCfg");
    try {
        config.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)config.TableId();
        for (int i = 0; i < config.CreditTables().GetCount(); ++i) {
            const auto& table = config.CreditTables().GetTable(i);
            (void)table.Id();
            for (int k = 0; k < table.GetCount(); ++k) (void)table.GetRecord(k).Volume();
        }
        for (int i = 0; i < config.Products().GetProductCount(); ++i)
            (void)config.Products().GetProductParams(i).TableId();
        (void)config.SaveToText();
    } catch (const std::exception&) {
        // a damaged file is refused with a text
    }
    return 0;
}
