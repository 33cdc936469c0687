// Fuzz target: a file opened as a document draft or template in the stock
// count, revaluation and supplier receipt editors (the drafts browser's
// "Открыть", the editors' "Загрузить черновик"), on a trade database of
// the current schema with three wares (embedded engine, made once a
// process). What loading promises and is checked here: a file is loaded or
// refused with its error box, never a crash; a loaded file leaves one line
// per ware, every line a ware of the catalogue (the receipt and the
// revaluation skip the others), and nothing is written to the database.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "cmake/fuzz/scratch_folder.h"
#include "data/firebird/firebird_root.h"
#include "data/firebird/ib_api.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/editors/ext_income_editor.h"
#include "warehouse/editors/inventory_editor.h"
#include "warehouse/editors/revaluation_editor.h"
#include "warehouse/editors/tests/editor_fakes.h"

namespace {

struct TWarehouse {
    TWarehouse()
    {
        folder = nr_fuzz::ScratchPath("editor_drafts_fuzz").string();
        data::PrepareFirebirdRoot(folder + "fbroot");
        if (!data::LoadJrdInterfaceAtInit())
            std::abort();
        const std::string file = folder + "trade.fdb";
        data::CreateFirebirdDatabase(file);
        db.ConnectParams().SetPath(file);
        db.ConnectParams().SetCharacterSet("WIN1251");
        db.Open();
        data::tradedb::CreateCurrentTradeSchema(db);
        for (int code : {101, 102, 103})
            Exec("insert into Wares (Code, Name, IsService, Amount, Price, AvgSelfPrice, InitialRemainder, Income, "
                 "Discard, is_disabled) values (" +
                 std::to_string(code) + ", 'Товар " + std::to_string(code) + "', 0, 10, 50, 30, 0, 0, 0, 0)");
        Exec("insert into Providers (ProviderCode, ProviderName) values (3, 'ООО Поставщик')");
        storage = std::make_unique<data::TShopStorage>(
            nullptr, [this] { return std::make_unique<data::TFbShopStorageAdapter>(db); }, data::TShopServices{});
        std::string error;
        if (!storage->Init(false, error))
            std::abort();
        data::SetShopStorage(storage.get());
        data::SetMainStore(false);
        data::SetTradeObjectID(7);
        data::SetNumPrefix("A");
        data::SetNumSeparator("-");
        counts = Counts();
    }
    rtl::Variant Exec(const std::string& sql)
    {
        data::TibcTransaction tr;
        tr.SetDatabase(&db);
        tr.AutoStart = true;
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        const rtl::Variant v = st.ExecuteSQL(sql);
        st.UnPrepare();
        tr.Commit();
        return v;
    }
    // What a load must leave as it was.
    std::string Counts()
    {
        return rtl::VarToStr(Exec("select (select count(*) from Wares) || ' ' || (select count(*) from WareOps) || ' ' "
                                  "|| (select count(*) from wareComings) || ' ' || (select lastOpCode from tradeConfig) "
                                  "from rdb$database"));
    }

    std::string folder;
    data::TibcDatabase db;
    std::unique_ptr<data::TShopStorage> storage;
    std::string counts;
};

template <typename Codes>
void OnePerCatalogueWare(const Codes& codes)
{
    std::set<std::int32_t> seen;
    for (const std::int32_t code : codes)
        if ((code != 101 && code != 102 && code != 103) || !seen.insert(code).second)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TWarehouse w;
    const std::string file = w.folder + "draft.xml";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    warehouse::editors::testing::TFakePrompts prompts;
    const auto now = [] { return rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0); };
    {
        warehouse::editors::TInventoryEnv env;
        env.now = now;
        warehouse::editors::TInventoryEditor e(prompts, env);
        e.NewDocument();
        if (e.LoadFromFile(file, false)) {
            // A stock count draft may name a ware the catalogue has lost:
            // its line stays, one a ware.
            std::set<std::int32_t> seen;
            for (const auto& line : e.Lines())
                if (!seen.insert(line.wareCode).second)
                    std::abort();
        }
    }
    {
        warehouse::editors::TRevalEnv env;
        env.now = now;
        env.transfer.ownTradeObject = 7;
        env.lastExtIncomePrice = [](std::int32_t) { return 0.0; };
        warehouse::editors::TRevaluationEditor e(prompts, env);
        e.NewDocument();
        if (e.LoadFromDraftFile(file)) {
            std::vector<std::int32_t> codes;
            for (const auto& line : e.Lines())
                codes.push_back(line.wareCode);
            OnePerCatalogueWare(codes);
        }
        warehouse::editors::TRevaluationEditor t(prompts, env);
        t.NewDocument();
        try {
            t.LoadFromTemplate(file);
        } catch (const rtl::Exception&) {
        }
    }
    {
        warehouse::editors::TExtIncomeEnv env;
        env.now = now;
        env.ownTradeObject = 7;
        warehouse::editors::TExtIncomeEditor e(prompts, env);
        e.NewDocument();
        if (e.LoadFromDraftFile(file)) {
            std::vector<std::int32_t> codes;
            for (e.Details().First(); !e.Details().Eof(); e.Details().Next())
                codes.push_back(e.Details().FieldByName("wareCode").AsInteger());
            OnePerCatalogueWare(codes);
        }
    }
    if (w.Counts() != w.counts)
        std::abort();
    return 0;
}
