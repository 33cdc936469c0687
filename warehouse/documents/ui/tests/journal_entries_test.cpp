// The journal as the running program opens it: over the data services of
// the demo station's desktop database and a current trade database, the
// provider names from the station's providers and contractors, the trade
// objects, the station's name and the shift from the station's own rows.
#include <gtest/gtest.h>

#include <QTableWidget>

#include "data/modules/warehouse_dbm.h"
#include "platform/rtl/datetime.h"
#include "warehouse/documents/ui/doc_journal_window.h"
#include "warehouse/documents/ui/journal_entries.h"
#include "warehouse/shell/tests/services_fixture.h"

namespace warehouse::testing {
namespace {

// Runs the journal over the station's real services and not over callbacks made by the test.
// Trade() writes to the trade database, while AFSDB() reaches the station's desktop database, so
// the rows prepared here lie in two places.
class JournalOnDemoStation : public ServicesTest {
protected:
    void Trade(const std::string& sql) { dbm_->ExecSQLFb(sql); }
};

TEST_F(JournalOnDemoStation, TheProgramsContextLoadsTheJournalWithTheStationsNames)
{
    // The contractor is named ООО Ромашка and the provider just Ромашка. The different names show
    // that the list takes the contractor's name through ContractorID.
    dbm_->AFSDB().Exec("INSERT INTO \"Contractors\" (\"ID\", \"Name\") VALUES (40, 'ООО Ромашка')");
    dbm_->AFSDB().Exec("INSERT INTO \"providers\" (\"ProviderCode\", \"ProviderName\", \"IsFuelProvider\", "
                       "\"IsWareProvider\", \"ContractorID\") VALUES (3, 'Ромашка', 0, 1, 40)");
    // A provider of fuel but not of wares; it has the same contractor, so only the IsWareProvider
    // flag can keep it out of the list.
    dbm_->AFSDB().Exec("INSERT INTO \"providers\" (\"ProviderCode\", \"ProviderName\", \"IsFuelProvider\", "
                       "\"IsWareProvider\", \"ContractorID\") VALUES (4, 'Топливо', 1, 0, 40)");
    Trade("INSERT INTO TradeObjs (Code, Name) VALUES (4, 'АЗС 4')");
    Trade("INSERT INTO Wares (Code, Name, IsService, NDS) VALUES (101, 'Товар', 0, 20)");
    Trade("INSERT INTO wareComings (code, docNo, dateTime, docID, providerCode, isInternal, flags, isComplete, "
          "fMainStore) VALUES (1, 'П-1', '2026-12-05 10:00:00', '0000000000000001', 3, 0, 0, 1, 0)");
    Trade("INSERT INTO waresInComings (code, wareComingCode, wareCode, incAmount, incPrice, selfPrice, retPrice) "
          "VALUES (10, 1, 101, 2, 28, 30, 50)");
    Trade("INSERT INTO wareChecks (checkID, checkTime) VALUES (1, '2026-12-05 11:00:00')");
    Trade("INSERT INTO wareSell (checkID, wareCode, amount, cost, selfPrice, isReturn) VALUES (1, 101, 1, 50, 30, 0)");
    // The shift started at 8:00 and has no end yet, so the sale at 11:00 belongs to the current
    // shift.
    SetRelay(true, false, rtl::EncodeDateTime(2026, 12, 5, 8, 0, 0, 0), rtl::TDateTime(0.0));
    dbm_->AFSDB().Exec("UPDATE afscfg SET Name = 'АЗС Берёзка'");

    TProgramMenuContext menu;
    menu.services = services_.get();
    TJournalWindowContext context = JournalWindowContext(menu);
    ASSERT_TRUE(context.Providers);
    EXPECT_EQ(context.Providers(), (std::vector<std::pair<std::int32_t, std::string>>{{3, "ООО Ромашка"}}));
    EXPECT_EQ(context.TradeObjects(), (std::vector<std::pair<std::int32_t, std::string>>{{4, "АЗС 4"}}));
    EXPECT_TRUE(context.checks.RelayInProgress());
    EXPECT_FALSE(context.checks.IsDateTimeInClosedPeriod(rtl::EncodeDate(2026, 12, 5)));
    // No ware operation has been inserted, so code 1 finds nothing and the answer is an empty
    // string, not an exception.
    EXPECT_EQ(context.checks.WareOpSourceDocId(1), "");
    ASSERT_TRUE(context.TradeObjName);
    EXPECT_EQ(context.TradeObjName(), "АЗС Берёзка") << "the station's own row names the trade object";
    // Fixes the period to December 2026, since the rows carry fixed dates and a period taken from
    // the clock would miss them.
    context.SharedPeriod = [] { return std::make_pair(rtl::EncodeDate(2026, 12, 1), rtl::EncodeDate(2027, 1, 1)); };

    TDocsJornal window(context);
    window.Frame()->ReloadDocs();
    QTableWidget* grid = window.Frame()->docsGrid;
    ASSERT_EQ(grid->rowCount(), 2);  // the receipt and the shift's sales after it
    EXPECT_EQ(grid->item(0, 3)->text(), QString::fromUtf8("ООО Ромашка"));
    // The sales of the open shift form one row made from the checks, not from a stored document,
    // and come after the receipt.
    EXPECT_EQ(grid->item(1, 1)->text(), QString::fromUtf8("Продажи(текущая смена)"));

    // Closes the same shift at 20:00. The check stays in the table, so the row can disappear only
    // because of the shift's state.
    SetRelay(false, false, rtl::EncodeDateTime(2026, 12, 5, 8, 0, 0, 0), rtl::EncodeDateTime(2026, 12, 5, 20, 0, 0, 0));
    window.Frame()->ReloadDocs();
    EXPECT_EQ(grid->rowCount(), 1);  // no shift in progress: no current sales
}

}  // namespace
}  // namespace warehouse::testing
