// The start-up seam: what the data module hands over reaches the storage
// frame, and a document saved afterwards carries the configured number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "warehouse/documents/para_docs_setup.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"

namespace warehouse {
namespace {

// Collects the log lines that setting up the frame writes, starting from a reset frame. The hook
// installed here points back at the fixture, so its lifetime must stay inside that of the fixture.
class ParaDocsSetupTest : public testing::KindsTest {
protected:
    void SetUp() override
    {
        KindsTest::SetUp();
        // What start-up sets, from a frame that knows nothing yet.
        data::ResetParaDocs();
        previous_ = core::SetOnLogLine([this](const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override
    {
        // The hook appends to lines_ through a captured this. Left installed, it would write into
        // a destroyed fixture at the next log line, so the earlier hook goes back first.
        core::SetOnLogLine(previous_);
        KindsTest::TearDown();
    }
    core::LogLineHook previous_;
    std::vector<std::string> lines_;
};

TEST_F(ParaDocsSetupTest, TheDataModulesSetupReachesTheFrame)
{
    const struct {
        const char* name;
        bool mainStore;
        bool withLog;
        const char* prefix;
        const char* separator;
        const char* generated;  // the number offered at a counter of 41
        const char* text;
    } cases[] = {
        {"a station's store with a prefix", false, true, "СК", "/", "СК/000041",
         "Хранилище документов: локальный склад, объект 12, номер первого документа «СК/000001», события для офиса "
         "пишутся"},
        {"the main store, no prefix, no office log", true, false, "", "", "000041",
         "Хранилище документов: главный склад, объект 12, номер первого документа «000001», события для офиса не "
         "пишутся"},
    };
    // Each pass resets the frame and empties lines_, so the second case cannot pass on the
    // storage, prefix or summary line left by the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data::ResetParaDocs();
        lines_.clear();
        TParaDocsSetup setup;
        setup.MainStore = c.mainStore;
        setup.TradeObjectId = 12;
        setup.EventLog = c.withLog ? log.get() : nullptr;
        setup.NumPrefix = c.prefix;
        setup.NumSeparator = c.separator;
        SetupParaDocs(setup, storage.get());
        EXPECT_EQ(data::ShopStorageOrNull(), storage.get());
        EXPECT_EQ(data::MainStore(), c.mainStore);
        EXPECT_EQ(data::TradeObjectID(), 12);
        EXPECT_EQ(data::EventLog(), setup.EventLog);
        EXPECT_EQ(data::WareQuantityField(), c.mainStore ? "mainQty" : "amount");
        ASSERT_FALSE(lines_.empty());
        // Only the last logged line is searched, so the summary must stay the final thing
        // SetupParaDocs logs.
        EXPECT_NE(lines_.back().find(c.text), std::string::npos) << lines_.back();

        // A new document saved now is numbered in the configured form.
        Sql("update tradeConfig set lastOpCode = 41");
        // The lines go before the headers they belong to.
        Sql("delete from waresInOps");
        Sql("delete from wareOps");
        TWriteOffParaDoc w;
        w.createdAt = rtl::EncodeDateTime(2026, 12, 20, 9, 0, 0, 0);
        // The offered number is the counter as it stands, padded to six digits after prefix and
        // separator: 41 with "СК" and "/" gives СК/000041, and with both empty 000041.
        w.docNo = w.GenerateDocNo();
        EXPECT_EQ(w.docNo, c.generated);
        w.SaveToDB();
        EXPECT_EQ(Int("select fMainStore from wareOps where code = ?", {w.code}), c.mainStore ? 1 : 0);
    }
}

TEST_F(ParaDocsSetupTest, RegisteredSetupWithoutADataModuleLeavesTheFrameWithoutStorage)
{
    TDataStartHooks hooks;
    RegisterParaDocsSetup(hooks);
    ASSERT_TRUE(static_cast<bool>(hooks.SetupParaDocs));
    TParaDocsSetup setup;
    setup.NumPrefix = "Б";
    // The registered hook takes the setup alone, while SetupParaDocs also takes a storage. With no
    // data module to supply one, the storage stays null but the remaining settings still arrive,
    // as the prefix shows.
    hooks.SetupParaDocs(setup);
    EXPECT_EQ(data::ShopStorageOrNull(), nullptr) << "no data module runs here";
    EXPECT_EQ(data::NumPrefix(), "Б");
    TWriteOffParaDoc w;
    EXPECT_THROW(w.SaveToDB(), rtl::Exception) << "no storage: the frame refuses";
}

}  // namespace
}  // namespace warehouse
