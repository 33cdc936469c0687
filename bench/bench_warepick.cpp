// A page-1 search of the ware pick window over 50 000 wares of a current
// trade database: the typed text made into its pattern, the list statement
// with the unit join, the kind's condition and the active-ware condition,
// ordered by name, and its rows made into the window's hits. The peer: the
// bare select of the same wares' codes and names by the same LIKE pattern,
// through the same storage, in the same run. An optional argument scales
// the ware count (0.1: a tenth).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench_firebird.h"
#include "bench_timing.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/fb_ware_picker.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"

namespace {

using bench::Millis;
using bench::Exec;

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const long wares = static_cast<long>(50000 * (scale > 0 ? scale : 1.0));
    data::TibcDatabase db;
    bench::OpenNewBenchDatabase(db, "bench_warepick", "trade.fdb");
    data::tradedb::CreateCurrentTradeSchema(db);
    Exec(db, "INSERT INTO UnitDict (Code, Name) VALUES (1, 'шт')");
    Exec(db, "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (0, 'Все', 0)");
    // Names of three words: every hundredth ware is a tea, every seventh
    // out of stock, every thirteenth disabled.
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(wares) +
                 ") DO BEGIN INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, Price, Amount, "
                 "is_disabled, EnableFreePrice, Sale_Only_In_Bundling) VALUES (:I, IIF(MOD(:I, 100) = 0, 'Чай ', "
                 "'Товар ') || 'сорт ' || :I, 0, 1, 0, 0, 10 + MOD(:I, 90), IIF(MOD(:I, 7) = 0, 0, 5), "
                 "IIF(MOD(:I, 13) = 0, 1, 0), 0, 0); I = I + 1; END END");

    data::TShopServices services;
    services.dontControlWareRemainders = [] { return false; };
    services.enableNegativeWareRemainders = [] { return false; };
    data::TShopStorage storage(nullptr, [&db] { return std::make_unique<data::TFbShopStorageAdapter>(db); }, services);
    std::string error;
    if (!storage.Init(false, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    data::TFbWarePickOptions options;
    options.Kind = 0;
    data::TFbWarePicker picker(storage, options);

    const char* texts[] = {"чай сорт", "сорт 12", "товар сорт 4999"};
    const int rounds = 20;
    for (const char* text : texts) {
        std::size_t hits = 0, bare = 0;
        const double ours = Millis([&] {
            for (int i = 0; i < rounds; ++i) {
                picker.CloseList();
                hits = picker.SearchList(text, data::TWareSearchOption::None, -1).Rows.size();
            }
        });
        const std::string pattern = data::MakeSearchTemplate(text, false);
        const double peer = Millis([&] {
            for (int i = 0; i < rounds; ++i)
                bare = storage.OpenRecordSet("SELECT code, name FROM wares WHERE UPPER(name) LIKE ?",
                                             {rtl::Variant(pattern)})
                           .Rows.size();
        });
        std::printf("page-1 search \"%s\" over %ld wares: %.2f ms a search (%zu hits, kind 0); bare LIKE select: "
                    "%.2f ms (%zu rows)\n",
                    text, wares, ours / rounds, hits, peer / rounds, bare);
    }
    return 0;
}
