// The main window's loader factory: the folders come from the trade
// database and the workstation's settings each time the window sets the
// loader up (at its first showing and after the settings change), which is
// when the exchange settings may have changed.
#include <exception>

#include "core/base/runtime/log.h"
#include "data/modules/warehouse_dbm.h"
#include "warehouse/documents/templates_loader.h"

namespace warehouse {

namespace {

// The window's creation and showing must not fail for the folders: the
// folders prepared before stay in use and the log says why.
void PrepareFolders(data::TWarehouseDbm& dbm, std::int32_t ownObject)
{
    try {
        const TExchangeSettings settings = ReadExchangeSettings(dbm, ownObject);
        const TMountRanks ranks = TMountRanks::System();
        PrepareDocScanPaths(settings.exchangeFolder, settings.sources,
                            [&ranks](std::string_view folder) { return ranks.RankOf(folder); });
        core::Logf("Main", "Папки обмена документами подготовлены: %d", {static_cast<int>(DocScanPaths().size())});
    } catch (const std::exception& e) {
        core::Log("Main", std::string("Папки обмена документами не прочитаны: ") + e.what());
    }
}

}  // namespace

void RegisterTemplatesLoader(data::TWarehouseDbm& dbm)
{
    SetDocScanPathsPreparer([&dbm](std::int32_t ownObject) { PrepareFolders(dbm, ownObject); });
    SetTemplatesLoaderFactory([&dbm]() -> std::unique_ptr<ITemplatesLoader> {
        return std::make_unique<TTemplatesLoader>([&dbm](std::int32_t ownObject) {
            PrepareFolders(dbm, ownObject);
            return DocScanPaths();
        });
    });
}

}  // namespace warehouse
