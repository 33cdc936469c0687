// Fuelling jobs on the demo station with its services, headless: the demo
// pumps on their pollers, the demo register, the station's tables and its
// event log read back. A prepaid cash job whose pump stops short of the dose
// gives the money back as the station and the operator say.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/events/application_records.h"
#include "data/events/event_enumeration.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "station/app/pump_grid.h"
#include "station/app/tests/services_test_support.h"

namespace {

// The first dispenser's pumps stop every output at 1 l.
constexpr const char* kStopsAtOneLitre = "UPDATE pumps SET DriverParams = 'sd:1000' WHERE SideNumber = 1";

// The operator's answers to the return receipt question, and what was asked.
class ScriptedReturnReceipts final : public pumps::IReturnReceiptDialog {
public:
    int answer = 0;
    std::vector<std::string> texts;
    std::vector<int> kinds;
    int Ask(const std::string& text, int kind) override
    {
        texts.push_back(text);
        kinds.push_back(kind);
        return answer;
    }
};

class FuellingJob : public station::testing::ServicesFixture {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override { c.Exec(kStopsAtOneLitre); }

    pumps::TPump& Pump() { return *data->Forecourt().fuelingPoints.Items().front()->EnabledPumps().front(); }
    devices::TDemoEcrDriver& Register() { return *dynamic_cast<devices::TDemoEcrDriver*>(services->Ecr()->Driver()); }
    // Receipts on the tape: "КАССОВЫЙ ЧЕК/ПРИХОД" or "КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА".
    int TapeCount(const std::string& head)
    {
        int n = 0;
        for (const std::string& l : Register().Tape()->TapeLines()) n += l.find(head) != std::string::npos;
        return n;
    }
    // Turns until the pump's output stops short of its dose.
    void RunUntilStopped()
    {
        for (int i = 0; i < 3000 && !(Pump().GetCtlState() == pumps::psPaused ||
                                      Pump().GetCtlState() == pumps::psStopped); ++i)
            Turn();
    }
    // Turns until the job is gone and the pump free, the register idle.
    void RunUntilFree()
    {
        for (int i = 0; i < 3000 && (Pump().HasJob() || Pump().GetCtlState() != pumps::psIdle); ++i) {
            Turn();
            if (i % 20 == 0) SettleRegister();
        }
        SettleRegister();
    }
    // The information records of the job in the station's event log.
    std::vector<std::string> InfoRecords(std::int64_t jobId)
    {
        std::vector<std::string> texts;
        auto records = services->EventLog().Enumeration();
        while (auto rec = records->Next())
            if (auto* info = dynamic_cast<data::TApplicationInfoRec*>(rec.get()); info && rec->EventGroupID() == jobId)
                texts.push_back(info->msg);
        return texts;
    }
};

TEST_F(FuellingJob, UndeliveredPartOfAPrepaidReceiptGoesBackAsAsked)
{
    const std::string refusal =
        "Отказ оператора от печати чека возврата: Заправочное место (ТРК):1 Продукт:АИ-92 Сумма к возврату:78,60";
    struct Case {
        const char* name;
        bool operatorAsked;  // a return receipt dialog is registered
        std::int32_t retCheckType, retCheckKind;
        int answer;
        int kindAsked;  // -2: not asked
        int sales, returns;
        bool refusalRecord;
    } cases[] = {
        {"nobody to ask: the undelivered part", false, 0, 2, 0, -2, 0, 1, false},
        {"the operator takes one return receipt", true, 0, 2, 0, 2, 0, 1, false},
        {"the operator takes two receipts", true, 0, 2, 1, 2, 1, 1, false},
        {"the operator refuses the return receipt", true, 2, 2, -1, 2, 0, 0, true},
        {"returns are off at the station", true, 1, 0, -1, -1, 0, 0, true},
        {"the station's own kind goes to the operator", true, 0, 1, 1, 1, 1, 1, false},
    };
    pumps::TForecourt& fc = data->Forecourt();
    for (int i = 0; i < 50 && Pump().GetCtlState() != pumps::psIdle; ++i) Turn();
    ASSERT_EQ(Pump().GetCtlState(), pumps::psIdle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReturnReceipts dialog;
        dialog.answer = c.answer;
        fc.services.returnReceiptDialog = c.operatorAsked ? &dialog : nullptr;
        fc.config.retCheckType = c.retCheckType;
        fc.config.retCheckKind = c.retCheckKind;
        const int salesBefore = TapeCount("ЧЕК/ПРИХОД");
        const int returnsBefore = TapeCount("ЧЕК/ВОЗВРАТ");

        // 2.5 l paid in advance with its receipt; the pump stops at 1 l and
        // the operator ends the job.
        ASSERT_EQ(station::StartCashFuelling(fc, 1, 2.5, false), "");
        const std::int64_t jobId = Pump().Job.JobId;
        RunUntilStopped();
        ASSERT_EQ(Pump().GetOutputSoFar(), 1000);
        Pump().CancelStart();
        RunUntilFree();
        fc.services.returnReceiptDialog = nullptr;
        ASSERT_FALSE(Pump().HasJob()) << boxes.Texts();

        EXPECT_EQ(TapeCount("ЧЕК/ПРИХОД") - salesBefore, 1 + c.sales) << "the receipt before fuelling first";
        EXPECT_EQ(TapeCount("ЧЕК/ВОЗВРАТ") - returnsBefore, c.returns);
        if (c.kindAsked == -2) {
            EXPECT_TRUE(dialog.kinds.empty());
        } else {
            ASSERT_EQ(dialog.kinds, std::vector<int>{c.kindAsked});
            const std::string& text = dialog.texts.front();
            EXPECT_EQ(text.rfind("TРК 1/АИ-92: ", 0), 0u) << text;
            const std::string tail = ".\rCумма к возврату: 78,60";
            EXPECT_TRUE(text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
                << text;
        }
        const std::vector<std::string> infos = InfoRecords(jobId);
        EXPECT_EQ(std::count(infos.begin(), infos.end(), refusal), c.refusalRecord ? 1 : 0);
    }
}

TEST_F(FuellingJob, TheBuyerIsNamedOnTheReceipt)
{
    struct Case {
        const char* name;
        pumps::TBuyer buyer;
        std::vector<std::string> lines;  // the buyer's lines of the receipt
    } cases[] = {
        {"a buyer with an e-mail",
         {"Иван Петров", "7707083893", "ivan@example.ru", "azs@example.ru"},
         {"Почта покупателя: ivan@example.ru", "Почта отправителя: azs@example.ru", "Покупатель: Иван Петров",
          "ИНН покупателя: 7707083893"}},
        {"a buyer with a phone", {"", "", "+79000000000", "azs@example.ru"},
         {"Телефон покупателя: +79000000000", "Почта отправителя: azs@example.ru"}},
        {"nobody named", {}, {}},
    };
    auto buyerLine = [](const std::string& l) {
        for (const char* head : {"Почта покупателя", "Телефон покупателя", "Почта отправителя", "Покупатель:",
                                 "ИНН покупателя"})
            if (l.rfind(head, 0) == 0) return true;
        return false;
    };
    for (int i = 0; i < 50 && Pump().GetCtlState() != pumps::psIdle; ++i) Turn();
    ASSERT_EQ(Pump().GetCtlState(), pumps::psIdle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Register().Tape()->TapeLines().size();
        pumps::TJobOrder order;
        order.dose = 500;
        order.receiptMode = 1;
        order.customer = c.buyer;
        ASSERT_TRUE(Pump().StartByTerminal(order, nullptr)) << boxes.Texts();
        RunUntilFree();
        const std::vector<std::string> tape = Register().Tape()->TapeLines();
        std::vector<std::string> lines;
        for (std::size_t i = before; i < tape.size(); ++i)
            if (buyerLine(tape[i])) lines.push_back(tape[i]);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
