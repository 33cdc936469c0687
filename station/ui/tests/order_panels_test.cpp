// An outdoor terminal's orders on the demo station with the main window's
// pump views joined as the program joins them: a pump whose view the
// operator works in is not given to an order, a free view lets it go, and
// the terminal's stop of a running order goes through the view.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/terminals/card_driver_manager.h"
#include "station/app/external_order_forecourt.h"
#include "station/app/rud_app.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/external_orders.h"
#include "station/cards/host_callbacks.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/ui/pump_view.h"
#include "station/ui/main_form.h"
#include "station/ui/order_panels.h"

namespace order_panels_test {

using namespace station;

// The same number describes the terminal to the driver manager and names the caller in the host
// table's calls.
constexpr std::int32_t kTerm = 1;

class OrdersBesideTheViews : public station::testing::ServicesFixture {
protected:
    std::unique_ptr<TRudApp> app;
    std::unique_ptr<station::ui::TMainForm> form;
    const NrHostCallbacks* table = nullptr;
    terminals::TCardReaderDriverManager drivers;
    terminals::TCardReaderDriverManager* previousDrivers = nullptr;

    void SetUp() override
    {
        ServicesFixture::SetUp();
        table = GetRudTermInterface()->callbacks;
        terminals::TCardTermDescriptor d;
        d.termID = kTerm;
        d.termName = "Улица";
        d.fuelPaymentID = 5;
        drivers.SetTerminals({d});
        previousDrivers = terminals::CardDriverManager();
        // The manager is global and points to a member of this fixture, so the previous one is
        // kept for TearDown to put back.
        terminals::SetCardDriverManager(&drivers);
        app = std::make_unique<TRudApp>(*data, *timers, TAppHooks{});
        app->Initialise({});
        form = std::make_unique<station::ui::TMainForm>(*app);
        for (int i = 0; i < 5; ++i)
            Turn();
        // As the program joins them once the window exists.
        ASSERT_TRUE(services->ExternalOrders());
        services->ExternalOrders()->SetPanels(station::ui::MainWindowOrderPanels(*form, *data, {}));
    }
    void TearDown() override
    {
        // The panels were built on the form, so the orders must let go of them before it is
        // destroyed. The null checks matter because gtest runs TearDown even after a fatal failure
        // in SetUp.
        if (services && services->ExternalOrders())
            services->ExternalOrders()->SetPanels({});
        form.reset();
        app.reset();
        // The earlier manager returns only while the services still have their card host;
        // otherwise none is set. Either way the pointer to this fixture's own manager doesn't
        // outlive it.
        terminals::SetCardDriverManager(services && services->CardHost() ? previousDrivers : nullptr);
        ServicesFixture::TearDown();
    }
    pumps::TPump* PumpOf(std::int32_t fp, std::int32_t product)
    {
        // The point must exist on the demo station, because the result of Find is used without a
        // check; a missing product shows as a null pump, which the tests assert on.
        return data->Forecourt().fuelingPoints.Find(fp)->FindByProduct(product);
    }
    station::ui::TPumpView* ViewOf(std::int32_t fp) { return form->FindView(fp); }
    // The host table's OpenOrder as a terminal's driver calls it: 0 or the
    // refusal.
    std::int32_t Open(std::int32_t fp, std::int32_t product, std::int32_t& orderId)
    {
        NrOrder order{};
        order.fuelingPointId = fp;
        order.productCode = product;
        order.doseMl = 20000;
        NrOrderCard card{};
        card.header.level = 4;
        card.paymentFlags = 2;
        card.cardNumber = "7788";
        // Preset to -1, so a failed call that gives no reason still returns something other than
        // 0.
        std::int32_t refusal = -1;
        orderId = -1;
        return table->OpenOrder(kTerm, &order, &card, &refusal, &orderId) == 0 ? 0 : refusal;
    }
};

TEST_F(OrdersBesideTheViews, APumpWhoseViewTheOperatorUsesIsNotGivenToAnOrder)
{
    pumps::TPump* pump = PumpOf(2, 92);
    ASSERT_TRUE(pump);
    station::ui::TPumpView* view = ViewOf(2);
    ASSERT_NE(view, nullptr) << "the main window shows the fuelling point";
    struct Row {
        const char* name;
        std::uint8_t cardReadPhase;  // the operator reads a card in the view
        std::int32_t refusal;
    } rows[] = {
        {"the operator reads a card for it in its view", 1, 34},
        {"its view is free", 0, 0},
    };
    // Both rows use the same pump, the refused one first. The second succeeding also shows that
    // the refusal left no reservation behind.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        view->Logic().SetCardReadPhase(r.cardReadPhase);
        std::int32_t id = 0;
        EXPECT_EQ(Open(2, 92, id), r.refusal) << boxes.Texts();
        EXPECT_EQ(pump->IsCapturedBy(kTerm), r.refusal == 0) << "reserved for the terminal only when taken";
        if (r.refusal == 0) {
            ASSERT_GT(id, 0);
            // Gives the taken order back, so the pump is not left reserved when the fixture is
            // taken down.
            EXPECT_EQ(table->OrderCancelled(kTerm, id), 0);
        }
    }
}

TEST_F(OrdersBesideTheViews, TheTerminalsStopOfARunningOrderGoesThroughTheView)
{
    pumps::TPump* pump = PumpOf(2, 92);
    ASSERT_TRUE(pump);
    std::int32_t id = 0;
    ASSERT_EQ(Open(2, 92, id), 0) << boxes.Texts();
    // The start passes the order and card again, with the same point, product, dose and card that
    // Open used, together with the id it returned.
    NrOrder order{};
    order.fuelingPointId = 2;
    order.productCode = 92;
    order.doseMl = 20000;
    NrOrderCard card{};
    card.header.level = 4;
    card.paymentFlags = 2;
    card.cardNumber = "7788";
    NrCardTranParams params{};
    std::int32_t refusal = -1;
    ASSERT_EQ(table->StartOrder(kTerm, id, &order, &card, &params, &refusal), 0) << refusal << "\n" << boxes.Texts();
    // The stop must meet a running output, so the test first turns until some fuel has been
    // counted, for at most 300 turns.
    for (int turns = 0; turns < 300 && pump->GetOutputSoFar() <= 0; ++turns)
        Turn();
    ASSERT_GT(pump->GetOutputSoFar(), 0) << "the demo pump delivers";
    station::ui::TPumpView* view = ViewOf(2);
    ASSERT_NE(view, nullptr);

    EXPECT_EQ(table->StopOrder(kTerm, id), 0);
    // Nothing in the test gave this pump to the view, so finding it there shows that the stop went
    // that way.
    EXPECT_EQ(view->Logic().Pump(), pump) << "the view shows the stopped pump";
    // The stop is not expected to be immediate; the pump gets up to 300 turns to leave the output
    // state. An amount below the ordered 20000 then shows that the stop ended it and not the full
    // dose.
    for (int turns = 0; turns < 300 && pump->GetCtlState() == pumps::psOutput; ++turns)
        Turn();
    EXPECT_NE(pump->GetCtlState(), pumps::psOutput) << "the output stopped";
    EXPECT_LT(pump->GetOutputSoFar(), 20000);
    // The fixture's turns don't tick the form, so the view's state is brought up to date by hand
    // before it is read.
    view->Logic().UpdateState();
    EXPECT_NE(view->Logic().State(), 20) << "the view no longer shows an output";
}

}  // namespace order_panels_test
