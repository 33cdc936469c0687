#include "configurator/app/collect_grad_data_params.h"

#include <gtest/gtest.h>

#include "configurator/app/config_dm.h"
#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"
#include "platform/rtl/exceptions.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::ConfigStation;
using testing::ScriptedDialogs;

struct Station {
    explicit Station(const char* name, bool viewOnly = false) : station(name)
    {
        dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (92, 'АИ-92', 'A')");
        dbx::ExecSQL("insert into tanks (TankNo, ProductCode, CCDChannel, CollectGradData, MaxRealizationForCGD) "
                     "values (1, 92, 3, 1, 100)");
        dbx::ExecSQL("insert into tanks (TankNo, ProductCode, CCDChannel) values (2, 92, 4)");
        TDMSettings settings;
        settings.otherProgramRuns = viewOnly;
        dm = std::make_unique<TDM>(station.Station(), settings);
        dm->DMCreate();
        // The station row must name the station to be posted.
        dbx::ExecSQL("update afscfg set RudID = 7, OrganizationName = 'ООО Нефть', Name = 'АЗС 7', "
                     "ModemTermSpeed = 9600, DriveLetter = 'A', NextOutDocNo = 1");
        dm->Table("tblRudConfig")->Refresh();
    }
    ScriptedDialogs dialogs;
    ConfigStation station;
    std::unique_ptr<TDM> dm;
};

TEST(CollectGradDataParams, ReadsTheTanksAndTheWaitingTime)
{
    Station s("grad_params_read");
    s.dm->Table("tblTanks")->Last();
    TCollectGradDataParams p(*s.dm);
    const std::vector<TGradDataTankRow> expected{{1, "АИ-92", true, false, 100}, {2, "АИ-92", false, false, 0}};
    EXPECT_EQ(p.rows, expected);
    EXPECT_EQ(p.calmLevelMinutes, "20") << "none stored";
    EXPECT_EQ(s.dm->Table("tblTanks")->FieldByName("TankNo").AsInteger(), 1) << "left on the first tank";
}

TEST(CollectGradDataParams, SavesOnlyASoundWaitingTime)
{
    const struct {
        const char* minutes;
        bool stored;
    } cases[] = {{"1", true}, {" 120 ", true}, {"0", false}, {"121", false}, {"", false}, {"5a", false}, {"-3", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        Station s("grad_params_save");
        TCollectGradDataParams p(*s.dm);
        p.calmLevelMinutes = c.minutes;
        p.rows[1].CollectGradData = true;
        p.rows[1].DelayPumpStartForCGD = true;
        p.rows[1].MaxRealizationForCGD = 250;
        if (c.stored) {
            p.Save();
            EXPECT_EQ(dbx::SelectInt("select CbrCalmLevelMinutes from afscfg", -1), std::stoi(c.minutes));
        } else {
            EXPECT_THROW(p.Save(), rtl::EAbort);
            EXPECT_TRUE(s.dialogs.Shown(kBadCalmLevelTimeText));
        }
        EXPECT_EQ(dbx::SelectInt("select count(*) from tanks where TankNo = 2 and CollectGradData = 1 and "
                                 "DelayPumpStartForCGD = 1 and MaxRealizationForCGD = 250",
                                 -1),
                  c.stored ? 1 : 0);
    }
}

TEST(CollectGradDataParams, ViewOnlyStoresNothing)
{
    Station s("grad_params_view", true);
    TCollectGradDataParams p(*s.dm);
    EXPECT_TRUE(p.ReadOnly());
    p.calmLevelMinutes = "30";
    p.rows[0].MaxRealizationForCGD = 7;
    p.Save();
    EXPECT_EQ(dbx::SelectInt("select MaxRealizationForCGD from tanks where TankNo = 1", -1), 100);
}

}  // namespace
}  // namespace configurator
