// The station behind the main window's pump views on a started workstation
// (demo station, its services and the demo register): with the option that
// a pump start waits for its receipt, the views see the register, offer the
// order and the fuelling runs to its sale; the receipt rules and the money
// decimals are the station's own.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <memory>

#include "core/base/money/ucy.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tests/forecourt_test_support.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/demo_ecr_tape.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/rud_app.h"
#include "station/app/tests/services_test_support.h"
#include "station/pumppanel/ui/pump_view.h"
#include "station/ui/main_form.h"
#include "station/ui/main_view_station.h"

namespace {

// The fixture raises this option bit for its whole life, and the first test asserts through
// WaitReceiptPrintOnPumpStart that it took effect.
constexpr std::uint32_t kOptWaitReceiptAtStart = 0x00800000;

// The workstation's window over the started services, the start waiting
// for the receipt from the first moment.
class WorkstationWithRegister : public station::testing::ServicesFixture {
protected:
    std::unique_ptr<pumps::testing::OptionGuard> waitForTheReceipt;
    std::unique_ptr<station::TRudApp> app;
    std::unique_ptr<station::ui::TMainForm> form;

    void SetUp() override
    {
        // The base goes first: it must have made data and timers before the app is built on them
        // below.
        ServicesFixture::SetUp();
        // The station's options are read by the data module's start.
        waitForTheReceipt = std::make_unique<pumps::testing::OptionGuard>(kOptWaitReceiptAtStart, true);
        app = std::make_unique<station::TRudApp>(*data, *timers, station::TAppHooks{});
        app->Initialise({});
        form = std::make_unique<station::ui::TMainForm>(*app);
        for (int i = 0; i < 5; ++i) Turn();
        app->AfterStart();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the form works on the app, and the app on the
        // data and timers. It must be done by hand, because the members are destroyed only after
        // the base's TearDown has run. The option guard goes last, so the option stays raised
        // while everything above shuts down.
        form.reset();
        app.reset();
        ServicesFixture::TearDown();
        waitForTheReceipt.reset();
    }
    void Turn()
    {
        // One step of the services and then one of the window, so the views read the state that
        // step left. The null check allows a turn while no form exists.
        ServicesFixture::Turn();
        if (form) form->Tick();
    }
};

TEST_F(WorkstationWithRegister, AStartThatWaitsForItsReceiptSeesTheRegisterAndRuns)
{
    ASSERT_TRUE(core::WaitReceiptPrintOnPumpStart());
    devices::TEcr* ecr = services->Ecr();
    ASSERT_TRUE(ecr && ecr->IsPresent()) << "the demo station has the demo register";
    auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver());
    ASSERT_NE(demo, nullptr);

    station::ui::TPumpView* view = form->FindView(1);
    ASSERT_NE(view, nullptr);
    auto stateText = [&] { return view->StateDisplay()->text().toStdString(); };
    // Gives the view up to 50 turns to settle and stops at the first one that shows the free
    // state.
    for (int i = 0; i < 50 && stateText() != "Свободна"; ++i) Turn();
    ASSERT_EQ(stateText(), "Свободна") << "not \"НЕТ ККМ\": the register is there";

    const std::int32_t documentsBefore = demo->DocCounter();
    view->DozeEntry()->clear();
    // The dose is typed with a decimal comma and must reach the sale row below as 2.5. The field
    // is cleared first so that the keys don't join an earlier text; Return goes to the view
    // itself, not to the field.
    QTest::keyClicks(view->DozeEntry(), "2,5");
    QTest::keyClick(view, Qt::Key_Return);
    pumps::TPump* pump = data->Forecourt().fuelingPoints.Find(1)->EnabledPumps().front();
    ASSERT_TRUE(pump->HasJob()) << "the order started\n" << boxes.Texts();

    std::vector<std::string> states;
    int turns = 0;
    for (; turns < 3000; ++turns) {
        Turn();
        // The register may need longer than the turns take, so every 20th turn, the first
        // included, waits for it to become idle. Without this the 3000 turns could be used up
        // before the receipt is done.
        if (turns % 20 == 0) dispatcher.WaitUntil([&] { return ecr->IsIdle(); }, 20000);
        const std::string s = stateText();
        // Only changes are noted, so the list is the path of states. The view may still read free
        // on the first turn; more than two entries, such as free, delivering, free, show that it
        // left that state and came back.
        if (states.empty() || states.back() != s) states.push_back(s);
        if (s == "Свободна" && states.size() > 2 && !pump->HasJob()) break;
    }
    ASSERT_LT(turns, 3000) << "the fuelling ran to its end\n" << boxes.Texts();
    auto seen = [&](const char* text) { return std::find(states.begin(), states.end(), text) != states.end(); };
    EXPECT_FALSE(seen("НЕТ ККМ"));
    EXPECT_TRUE(seen("Отпуск"));
    EXPECT_EQ(demo->DocCounter(), documentsBefore + 1) << "one receipt on the demo register";

    // The run must leave exactly one sale row; 131.0 for 2.5 means a price of 52.40.
    const db::TDeskRows out = connection->Query("SELECT \"Amount\", \"Cost\", \"PaymentType\" FROM \"output\"");
    ASSERT_EQ(out.Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(out.Rows[0][0]), 2.5);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(out.Rows[0][1]), 131.0);
    EXPECT_EQ(rtl::VarToInt(out.Rows[0][2]), 0) << "cash";
}

TEST_F(WorkstationWithRegister, TheViewsStationAnswersFromTheRegisterAndThePaymentRules)
{
    station::ui::TMainViewStation viewStation(*data, nullptr);
    pumppanel::IPumpViewStation& views = viewStation;
    EXPECT_TRUE(views.RegisterPresent());
    EXPECT_EQ(views.DefaultPaymentSubId(), -1);
    EXPECT_EQ(views.CurrencyDecimals(), core::ucy::CurrencyDecimals());
    struct Case {
        const char* name;
        std::int32_t paymentType;
        bool printed;
    } cases[] = {
        {"cash", 0, true},
        {"LNR", -2, true},
        {"cash with discount", -3, true},
        {"measuring can", 0x10000, false},
    };
    // Zero and the two small negative types are printed; 0x10000 is the one case here that is not.
    for (const Case& c : cases) EXPECT_EQ(views.PrintedOnRegister(c.paymentType), c.printed) << c.name;

    // The register gone from the pumps: the views see none.
    pumps::IFiscalRegister* fiscal = data->Forecourt().services.fiscal;
    // The pointer is borrowed and put back at the end, because TearDown still runs on this
    // forecourt. The checks in between are EXPECTs, so a failed one doesn't skip the restoring
    // line.
    data->Forecourt().services.fiscal = nullptr;
    EXPECT_FALSE(views.RegisterPresent());
    EXPECT_TRUE(views.PrintedOnRegister(0)) << "cash is a fiscal payment with or without a register";
    data->Forecourt().services.fiscal = fiscal;
}

}  // namespace
