// The period closing window's host as the menu's "Закрытие периода" builds
// it over the started data module: the closing slice's code is written to
// the trade configuration, and what the module keeps of that configuration
// is read again after the write.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/base/runtime/program_options.h"
#include "data/firebird/ib_database.h"
#include "warehouse/documents/ui/journal_entries.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/tests/services_fixture.h"

namespace warehouse::testing {
namespace {

struct TExited {
    int code;
};

class ClosePeriodOnDemoStation : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        station_->switches.insert("WorkAsMainStore");
        TDataStartHooks h;
        h.ErrorBox = [](const std::string& text) { throw std::runtime_error(text); };
        h.Exit = [](int code) { throw TExited{code}; };
        h.LoginViaForm = [](const std::string&) { return true; };
        h.StartBroadcastServer = [] {};
        module_ = std::make_unique<TData>(*dbm_, std::move(h));
        module_->DataCreate();
    }
    void TearDown() override
    {
        module_.reset();
        ServicesTest::TearDown();
    }
    std::unique_ptr<TData> module_;
};

TEST_F(ClosePeriodOnDemoStation, TheClosingReadsTheTradeConfigurationAgain)
{
    TProgramMenuContext menu;
    menu.data = module_.get();
    menu.services = services_.get();
    const TClosePeriodHost host = ClosePeriodHost(menu);
    ASSERT_TRUE(host.StoreClosingSlice);
    ASSERT_TRUE(host.RefreshTradeConfig);

    const bool before = VatUsage();
    dbm_->ExecSQLFb("UPDATE TradeConfig SET " + core::OptionChunkFieldName("Flags", 0) + " = " +
                    std::to_string(before ? 0 : 2048));
    host.StoreClosingSlice(5);
    EXPECT_EQ(VatUsage(), before) << "kept in memory until the configuration is read again";
    host.RefreshTradeConfig();
    EXPECT_EQ(VatUsage(), !before);
    rtl::Variant code;
    dbm_->SelectValueFb("SELECT CLOSE_PERIOD_SLICE_CODE FROM TradeConfig", code);
    EXPECT_EQ(rtl::VarToInt(code), 5);
}

}  // namespace
}  // namespace warehouse::testing
