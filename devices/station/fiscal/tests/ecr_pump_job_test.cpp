// A demo fuelling end to end through the register worker: the job's
// receipt before fuelling goes to the demo register, the printed receipt's
// event comes back to the job (as the station data module hands it on),
// the register operation record is in the station log under the job's id
// and the tape shows the receipt.
#include <gtest/gtest.h>

#include "devices/pumps/demo_controller_panel.h"
#include "devices/pumps/demo_pump.h"
#include "devices/pumps/tests/forecourt_test_support.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_driver_table.h"
#include "devices/station/fiscal/tests/ecr_worker_test_support.h"

namespace {

using namespace pumps;
using pumps::testing::FakePacing;
using pumps::testing::OptionGuard;
using pumps::testing::Station;

// With this option on, the start is expected to stop at stage 4 until the register reports on the
// receipt.
constexpr std::uint32_t kOptWaitReceiptAtStart = 0x00800000;

TEST(EcrPumpJob, DemoFuellingPrintsItsReceiptOnTheDemoRegister)
{
    pumps::testing::FakeTime time;
    FakePacing pacing;
    pumps::testing::DialogRecorder dialogs;
    OptionGuard wait(kOptWaitReceiptAtStart, true);
    devices::testing::ScopedDispatcher dispatcher;
    const std::string dir = devices::testing::FreshFolder("ecr_pump_job");
    devices::testing::RecordLink link;
    auto log = devices::testing::LinkedLog(dir, link);

    // The registry is shared by the whole process, so it is emptied first and then filled before
    // Start, which picks the driver by its kind.
    devices::FreeEcrDriverRegistry();
    devices::RegisterEcrDrivers();
    devices::TEcrEvents events;
    devices::TEcrServices services;
    services.events = &events;
    services.eventLog = log.get();
    services.dataDir = dir;
    services.wsid = 1;
    devices::testing::ScriptedDialogs answers;  // a failure would be cancelled
    // The services hold plain pointers to the events and the log, which are declared earlier and
    // therefore outlive the register. It lives on the heap so that the end of the test can destroy
    // it before the driver registry is freed.
    auto ecr = std::make_unique<devices::TEcr>(services);
    ecr->SetOperatorDialogs(&answers);
    ecr->Start(1, devices::kDemoEcrKind, "", 0, 0);
    ASSERT_TRUE(ecr->IsPresent()) << ecr->LastError();
    auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver());
    ASSERT_TRUE(demo);
    // Taken as a baseline, so the later check is on the rise by one and not on the counter's
    // starting value.
    const std::int32_t counterBefore = demo->DocCounter();

    FreeDemoControllerForm();
    Station st;
    st.fc.services.fiscal = ecr.get();
    st.fc.services.eventLog = log.get();
    st.fc.site.shiftOpen = true;
    auto driver = std::make_unique<TDemoPumpDriver>(nullptr, "sdly:200");
    TPumpPoller poller{0};
    st.Product(1, 50);
    st.Tank(1, 1)->Remainder = 10000;
    TPump* pump = st.Pump(1, 1, 1, 1);
    pump->CashEcrSection = 3;
    TPumpControllerLocal* ctl = driver->NewController(1, 1, 1, 1, 1, Currency::FromInt(50));
    poller.AddController(ctl);
    pump->SetController(ctl);
    poller.Attach();
    // One step polls the controller, moves the fake clock 100 ms and then copies the controller's
    // state to the pump. The order matters: the pump sees what the poll has just brought.
    auto cycle = [&] {
        poller.RunOnce();
        pumps::testing::FakeTime::AdvanceMs(100);
        pump->UpdateFromController();
    };
    ctl->PostActivate(Currency::FromInt(50));
    // Bounded at 100 steps, or 10 seconds of fake time, so a pump that does not reach idle fails
    // the assertion below and does not hang the test.
    for (int i = 0; i < 100 && pump->GetCtlState() != psIdle; ++i)
        cycle();
    ASSERT_EQ(pump->GetCtlState(), psIdle);
    pump->ClearJob();

    // The station data module's part: register events go to every pump.
    int handed = 0;
    // The address of st is only the key under which the subscription is later removed. The
    // callback captures locals by reference, so it must be unsubscribed before they go.
    events.Subscribe(&st, [&](const devices::TEcrEvent& e) {
        std::int32_t tid = 0;
        bool printed = false;
        std::int32_t numbers[4];
        // The outputs are used only when the call returns true. Other register events pass by
        // without reaching the pump or raising the count.
        if (devices::ReceiptEventForPumps(e, tid, printed, numbers)) {
            ++handed;
            pump->OnReceiptEvent(tid, printed, numbers);
        }
    });

    TJobOrder order;
    // The dose is in thousandths: 5000 becomes the 5.0 on the receipt line, and 5.0 at 50.00 gives
    // the 250.00 checked there and on the tape.
    order.dose = 5000;
    order.prepaid = true;
    order.paymentKind = 0;
    order.receiptMode = 1;
    ASSERT_TRUE(pump->StartByTerminal(order, nullptr));
    EXPECT_EQ(pump->StartStage, 4) << "the start waits for the receipt";
    const std::int32_t tid = pump->EcrTranId;
    ASSERT_GT(tid, 0);
    const std::int64_t jobId = pump->Job.JobId;

    // The pump is not polled during this wait, so the move from stage 4 to 6 comes from the
    // receipt event and not from a polling step.
    dispatcher->WaitUntil([&] { return pump->StartStage != 4; }, 20000);
    EXPECT_EQ(pump->StartStage, 6) << "the printed receipt let the start go on";
    EXPECT_EQ(handed, 1);

    const devices::TEcrEventRef event = events.Find(tid);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->Result, core::TEcrOperationResult::EorCheckPrinted);
    // The event carries its data through a base pointer, and the cast gives null for another kind
    // of outcome, hence the assertion before the fields are read.
    const auto* check = dynamic_cast<const devices::TEtnCheckPrinted*>(event->Data.get());
    ASSERT_TRUE(check);
    ASSERT_EQ(check->Lines.size(), 1u);
    const devices::TEtnCheckLine& line = check->Lines[0];
    EXPECT_EQ(line.Section, 3);
    EXPECT_EQ(line.PumpNumber, 1);
    EXPECT_EQ(line.ProductCode, 1);
    EXPECT_EQ(line.WareCode, 0);
    EXPECT_DOUBLE_EQ(line.Quantity, 5.0);
    EXPECT_DOUBLE_EQ(line.Price, 50.0);
    EXPECT_DOUBLE_EQ(line.Amount, 250.0);
    EXPECT_EQ(pump->Job.ReceiptNumbers[0], check->DocumentNumber);
    EXPECT_EQ(demo->DocCounter(), counterBefore + 1);

    const auto records = link.OperationsOf(tid);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].oper, 1);
    EXPECT_EQ(records[0].opresult, 2);
    EXPECT_EQ(records[0].group, jobId) << "under the job's event group";
    EXPECT_EQ(records[0].wn, "АИ-1");

    // The two texts may stand on different tape lines, so each flag gathers its result over the
    // whole tape.
    bool total = false, item = false;
    for (const std::string& l : demo->Tape()->TapeLines()) {
        total |= l.find("250.00") != std::string::npos;
        item |= l.find("ТРК 1: АИ-1") != std::string::npos;
    }
    EXPECT_TRUE(item) << "the tape shows the fuel item";
    EXPECT_TRUE(total) << "and its amount";
    EXPECT_TRUE(answers.messages.empty()) << "no register failure";

    // Polling resumes here to run the fuelling out. Both conditions are needed, because an idle
    // controller does not yet mean the pump has closed its job. The limit is 3000 steps, or 300
    // seconds of fake time.
    for (int i = 0; i < 3000 && (pump->GetCtlState() != psIdle || pump->HasJob()); ++i)
        cycle();
    EXPECT_FALSE(pump->HasJob()) << "the fuelling ran to its end";

    // Teardown runs from the users to what they use: the subscription goes first, the poller lets
    // go of the controller before the driver that made it is destroyed, and the register thread is
    // stopped and awaited before the register and the driver registry go.
    events.Unsubscribe(&st);
    poller.Detach();
    driver.reset();
    FreeDemoControllerForm();
    ecr->Stop();
    ecr->WaitForThread(10000);
    ecr.reset();
    devices::FreeEcrDriverRegistry();
}

}  // namespace
