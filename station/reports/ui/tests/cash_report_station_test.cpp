// The cash report over a started demo station: the shift's sales of this
// workstation against the demo register's sections and cash, settled by a
// correction receipt and by paying in; without a register only the
// expected sums, the caption saying why; and the menu item.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>

#include <optional>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/rud_event_log.h"
#include "data/report/tests/recording_output.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "platform/rtl/currency.h"
#include "station/app/menu_registry.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/station_data.h"
#include "station/reports/cash_report_logic.h"
#include "station/reports/ui/cash_report_form.h"
#include "station/reports/ui/cash_report_station.h"
#include "station/ui/station_menus.h"

namespace cash_report_station_test {

using rtl::Currency;
using station::reports::TCashReportLogic;
using station::reports::TCashReportRow;
using station::reports::TDiffKind;

Currency Rub(std::int64_t n) { return Currency::FromInt(n); }

// The free receipt window prints what it is opened with, in section 1.
class TPrintingShiftDialogs final : public station::IShiftDialogs {
public:
    // The shift steps are accepted and do nothing; the tests here look only at the free receipt.
    bool NewShift() override { return true; }
    bool CloseShift() override { return true; }
    int EcrClockChoice(const std::string&, bool) override { return 0; }
    // Accepts the proposed sum unchanged and records it, so a test can see what the logic asked
    // for. It sends nothing to the demo register: after a correction the register's own cash is
    // still as it was.
    bool EcrFreeReceipt(Currency initial, Currency, std::int64_t, std::int64_t, Currency& amount,
                        std::int32_t& section) override
    {
        opened.push_back(initial);
        amount = initial;
        section = 1;
        return true;
    }
    std::vector<Currency> opened;
};

// The operator confirms every sum entry as proposed.
class TConfirmingEntries final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override { return inner.ShowMessage(r); }
    // The text is left untouched and true returned, which is the operator pressing OK on the
    // proposed value. Caption and prompt are kept to show which entry was asked, and how many
    // times.
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string&, bool) override
    {
        asked.push_back(caption + ": " + prompt);
        return true;
    }
    bool BrowseForFolder(core::TFolderBrowseRequest& request) override { return inner.BrowseForFolder(request); }
    core::HeadlessDialogService inner;
    std::vector<std::string> asked;
};

// A started demo station in which the tests set up both sides of the comparison by hand: sales as
// database rows and the shift's income on one side, the demo register's totals on the other.
// Correction receipts end in the recording dialogs, so no window waits for an operator.
class CashReportStation : public station::testing::ServicesFixture {
protected:
    TPrintingShiftDialogs printing;

    void SetUp() override
    {
        ServicesFixture::SetUp();
        // Comes after the base SetUp, since the station data is used here. The services take a
        // plain pointer, so the dialogs are a member of the fixture and not a local.
        data->ShiftServices().dialogs = &printing;
    }
    // Null both without a register and with a register run by another driver; the caller asserts
    // on it before use.
    devices::TDemoEcrDriver* Demo()
    {
        devices::TEcr* ecr = services->Ecr();
        return ecr ? dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver()) : nullptr;
    }
    // Writes the row straight to the table, past the selling code. The shift's income does not
    // follow from it, so each test sets OwnCash().income to the matching sum itself.
    void Sale(std::int32_t wsid, std::int32_t section, std::int32_t paymentType, std::int64_t cost)
    {
        connection->Exec("INSERT INTO \"Output\" (\"WSID\", \"EcrSection\", \"PaymentType\", \"Cost\", \"Amount\") "
                         "VALUES (?, ?, ?, ?, 1)",
                         {rtl::Variant(wsid), rtl::Variant(section), rtl::Variant(paymentType),
                          rtl::Variant(Rub(cost).ToDouble())});
    }
    // Without a register the pointer is null even though the station has one, which is how a test
    // gets the unavailable case from the same fixture.
    station::ui::TCashReportStationParts Parts(bool withRegister)
    {
        station::ui::TCashReportStationParts p;
        p.data = data.get();
        p.ecr = withRegister ? services->Ecr() : nullptr;
        p.shop = services->Shop();
        p.shiftEvents = [this] { return services->EventLog().Enumeration(); };
        return p;
    }
    // Null when the section has no row. The pointer leads into the logic's rows, so use it before
    // a call that may rebuild them.
    static const TCashReportRow* Row(const TCashReportLogic& logic, std::int32_t section)
    {
        for (const TCashReportRow& r : logic.State().rows)
            if (r.sectionNo == section)
                return &r;
        return nullptr;
    }
};

// This workstation's cash sale of 300 in section 0 (counted as 1) and 200
// in section 1; a sale of another workstation and a technological
// (overflow) one count nowhere. The register took 450 in section 1 and
// holds the shift's starting cash besides.
TEST_F(CashReportStation, TheDemoRegisterAgainstTheShiftsSales)
{
    ASSERT_TRUE(services->Ecr() && services->Ecr()->IsPresent());
    devices::TDemoEcrDriver* demo = Demo();
    ASSERT_NE(demo, nullptr) << "the demo station's register is the demo one";
    SettleRegister();
    const std::int32_t wsid = data->Wsid();
    Sale(wsid, 0, 0, 300);
    Sale(wsid, 1, 0, 200);
    // Both this row and the next go to section 1, where a wrongly counted one would show at once:
    // the total would be 1400 or 540 in place of 500.
    Sale(wsid + 7, 1, 0, 900);
    Sale(wsid, 1, -1, 40);
    // 300 + 200, the two sales that count.
    data->OwnCash().income = Rub(500);
    const Currency start = data->OwnCash().startRemainder;
    // The starting cash goes into the register before the sale, so it stands on both sides and
    // cancels out: start + 450 against start + 500 leaves the same 50 as the section.
    demo->ResetShiftTotals(start);
    demo->AddToSection(1, true, Rub(450));

    TCashReportLogic logic(station::ui::StationCashReportSources(Parts(true)));
    logic.SetCorrectionAllowed(true);
    logic.Refresh(true);
    EXPECT_EQ(logic.State().caption, "Отчет по кассе");
    ASSERT_EQ(logic.State().rows.size(), 1u) << "one section";
    const TCashReportRow* one = Row(logic, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->totalSum, Rub(500));
    ASSERT_TRUE(one->registeredSum);
    EXPECT_EQ(*one->registeredSum, Rub(450));
    ASSERT_TRUE(one->sumDiff);
    // Registered less expected, 450 - 500: a shortage is negative here, while the receipt below is
    // opened for the positive 50.
    EXPECT_EQ(*one->sumDiff, Rub(-50));
    EXPECT_EQ(logic.ExpectedCash(), start + Rub(500));
    EXPECT_EQ(logic.RegisteredCash(), start + Rub(450));
    EXPECT_TRUE(logic.State().registeredVisible);
    EXPECT_EQ(logic.State().diffKind, TDiffKind::Shortage);
    EXPECT_EQ(logic.State().diffLabel, "Недостача:");
    EXPECT_TRUE(logic.State().correctVisible) << "a section differs and the shift is open";
    EXPECT_FALSE(logic.State().cashInOutVisible) << "the correction settles a section";

    // The correction receipt is opened for the section's shortage and joins
    // the shift's correction total.
    logic.Correct();
    ASSERT_EQ(printing.opened.size(), 1u);
    EXPECT_EQ(printing.opened.front(), Rub(50));
    const db::TDeskRows relay =
        connection->Query("SELECT \"EcrCorrection\" FROM \"Relay\" WHERE \"WSID\" = ?", {rtl::Variant(wsid)});
    ASSERT_EQ(relay.Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(relay.Rows[0][0]), 50.0);

    // Paying the drawer's shortage in brings the register's cash level.
    TConfirmingEntries entries;
    // The drawer is still at start + 450, as the recorded receipt never reached the register. The
    // proposed 50 is confirmed as it stands and brings it to start + 500.
    core::SetDialogService(&entries);
    logic.CashInOut();
    // The fixture's dialogs go back before the local entries is destroyed, since the service was
    // set by pointer.
    core::SetDialogService(&boxes);
    SettleRegister();
    EXPECT_EQ(entries.asked, std::vector<std::string>{"Внесение в ККМ: Введите сумму к внесению"});
    EXPECT_EQ(demo->CashInDrawer(), start + Rub(500)) << boxes.Texts();
    EXPECT_EQ(logic.RegisteredCash(), logic.ExpectedCash());
    EXPECT_EQ(logic.State().diffKind, TDiffKind::None);
    EXPECT_FALSE(logic.State().diffPaneVisible);
}

// Without a register: only the expected sums, the caption saying why, no
// register figures and nothing to settle.
TEST_F(CashReportStation, WithoutARegisterOnlyTheExpectedSums)
{
    Sale(data->Wsid(), 2, 0, 120);
    data->OwnCash().income = Rub(120);
    TCashReportLogic logic(station::ui::StationCashReportSources(Parts(false)));
    // Correction is allowed on purpose: the hidden button below then comes from the absent
    // register and not from a missing permission.
    logic.SetCorrectionAllowed(true);
    logic.Refresh(true);
    EXPECT_EQ(logic.State().caption, "Отчет по кассе (ККМ НЕДОСТУПНА)");
    ASSERT_EQ(logic.State().rows.size(), 1u);
    EXPECT_EQ(logic.State().rows[0].sectionNo, 2);
    EXPECT_EQ(logic.State().rows[0].totalSum, Rub(120));
    // Empty, not zero: a zero would read as a register that took nothing and make the whole 120 a
    // shortage.
    EXPECT_FALSE(logic.State().rows[0].registeredSum);
    EXPECT_FALSE(logic.State().registeredVisible);
    EXPECT_FALSE(logic.State().correctVisible);
    EXPECT_FALSE(logic.State().diffPaneVisible);
    EXPECT_FALSE(logic.State().registeredColumnVisible);
    EXPECT_EQ(printing.opened.size(), 0u);
}

// Ctrl+P prints the window's section grid under the shift heading.
TEST_F(CashReportStation, CtrlPPrintsTheSections)
{
    Sale(data->Wsid(), 3, 0, 80);
    data->OwnCash().income = Rub(80);
    // Set up before the key press, so that the printout lands in the recorder, where its pages can
    // be read as text.
    report::testing::TRecordingOutputScope output;
    TCashReportLogic logic(station::ui::StationCashReportSources(Parts(false)));
    station::ui::TCashReportForm form(logic);
    station::ui::InstallCashReportPrinting(form, *data);
    form.show();
    // Qt delivers shortcuts only within the active window, so without this the key press could
    // pass unnoticed.
    QApplication::setActiveWindow(&form);
    QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(output.output->shown.size(), 1u);
    std::string all;
    for (const auto& page : output.output->shown[0].pages)
        for (const std::string& line : page)
            all += line + " ";
    // A heading may be broken over lines within one cell; with the breaks turned into spaces,
    // "Отчет по кассе" is found whole.
    std::replace(all.begin(), all.end(), '\n', ' ');
    EXPECT_NE(all.find("Отчет по кассе"), std::string::npos) << all;
    EXPECT_NE(all.find(". Смена №"), std::string::npos) << all;
    EXPECT_NE(all.find("Секция"), std::string::npos) << all;
}

// The main menu offers the report when the program gives its command.
TEST_F(CashReportStation, TheMenuItemRunsTheCommand)
{
    QWidget parent;
    station::TAdminMode admin;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = &parent;
    parts.admin = &admin;
    int runs = 0;
    parts.showCashReport = [&runs] { ++runs; };
    {
        // The block ends this menu's life before the second is built. The registry is shared, so a
        // command left from the first would make the last check fail.
        station::ui::TStationMenus menus(parts);
        station::TMenuRegistry& menu = station::MenuRegistry();
        ASSERT_TRUE(menu.HasCommand("Отчет по &кассе"));
        EXPECT_EQ(menu.Caption("Отчет по &кассе"), "Отчет по &кассе");
        menu.SetShown("Отчет по &кассе", true);
        EXPECT_TRUE(menu.Click("Отчет по &кассе"));
        EXPECT_EQ(runs, 1);
    }
    station::ui::TStationMenuParts none = parts;
    // An empty function is how the program says it does not offer the report: the item is then not
    // registered at all, rather than shown and doing nothing.
    none.showCashReport = nullptr;
    station::ui::TStationMenus menus(none);
    EXPECT_FALSE(station::MenuRegistry().HasCommand("Отчет по &кассе"));
}

}  // namespace cash_report_station_test
