// Test support for the register worker: a register whose failures the test
// scripts, operator answers given in advance, the station log of an
// auxiliary workstation whose records the test reads back, and a worker
// side that starts TEcr on the scripted register and waits for outcomes
// while the test's main thread keeps the dispatcher serving.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/events/event_record.h"
#include "data/events/fiscal_records.h"
#include "data/events/rud_event_log.h"
#include "devices/station/fiscal/ecr_driver_registry.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/station/fiscal/tests/fiscal_test_support.h"

namespace devices::testing {

// The kind the scripted register is registered under in these tests.
constexpr std::uint8_t kScriptedKind = 17;

// A register that does what the test scripts: a named operation fails the
// next n times, optionally after the receipt counted (printed despite the
// failure); an operation can be held at a gate until the test opens it.
class ScriptedEcrDriver : public TEcrDriver {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        std::map<std::string, int> failures;  // operation -> failures left
        bool countBeforeFailing = false;      // CloseCheck counts, then fails
        bool gateClosed = false;              // gateAt waits while closed
        std::string gateAt = "OpenCheck";
        bool atGate = false;
        std::vector<std::string> calls;
        std::vector<TCloseCheckParams> closes;
        std::vector<TEcrItem> sales;
        std::vector<std::string> nonFiscal;
        std::map<int, Currency> registers;  // Register(n); -1 unknown when absent
        std::uint32_t capabilities = 0x40000;  // prints the cashier itself
        bool ofdAnswer = false;
        bool runsInWorker = true;
        std::int32_t counter = 10;
    };
    explicit ScriptedEcrDriver(std::shared_ptr<Shared> s) : s_(std::move(s)) {}

    bool PrintLines(const TStringList&) override { return Step("PrintLines"); }
    std::int32_t DocCounter() override
    {
        std::lock_guard g(s_->mutex);
        return s_->counter;
    }
    bool RunsInWorker() const override { return s_->runsInWorker; }
    std::uint32_t Capabilities() const override { return s_->capabilities; }
    void Init(std::int32_t) override {}
    void OpenCheck(const TOpenCheckParams&) override { Step("OpenCheck"); }
    bool RegSale(const TEcrItem& item) override
    {
        Step("RegSale");
        std::lock_guard g(s_->mutex);
        s_->sales.push_back(item);
        return true;
    }
    bool RegReturn(const TEcrReturnItem&) override
    {
        Step("RegReturn");
        std::lock_guard g(s_->mutex);
        ++s_->counter;
        return true;
    }
    bool CloseCheck(const TCloseCheckParams& params) override
    {
        {
            std::lock_guard g(s_->mutex);
            s_->closes.push_back(params);
            if (s_->countBeforeFailing)
                ++s_->counter;
        }
        Step("CloseCheck");
        std::lock_guard g(s_->mutex);
        if (!s_->countBeforeFailing)
            ++s_->counter;
        return true;
    }
    void NonFiscalDoc(const TNonFiscalDoc&) override { Step("NonFiscalDoc"); }
    Currency Register(std::int32_t index) override
    {
        Step("Register");
        std::lock_guard g(s_->mutex);
        const auto it = s_->registers.find(index);
        return it == s_->registers.end() ? Currency::FromInt(-1) : it->second;
    }
    void CashIn(Currency) override { Step("CashIn"); }
    void OpenDrawer(std::int32_t) override { Step("OpenDrawer"); }
    void PrintPrepaySlip(std::int32_t, std::string_view, std::int32_t, Currency, Currency, bool,
                         std::string_view) override
    {
        Step("PrintPrepaySlip");
    }
    bool OfdQueueStatus(TOfdQueueStatus&) override
    {
        Step("OfdQueueStatus");
        return s_->ofdAnswer;
    }
    std::string SerialNumber() override { return "SN-17"; }
    void OpenNonFiscalCheck(bool isReturn, std::string_view title, std::int32_t number) override
    {
        Step("OpenNonFiscalCheck");
        std::lock_guard g(s_->mutex);
        s_->nonFiscal.push_back(std::string(isReturn ? "возврат " : "продажа ") + std::string(title) + " №" +
                                std::to_string(number));
    }
    bool RegNfSale(std::int32_t section, std::string_view name, Currency price, double quantity,
                   Currency amount) override
    {
        Step("RegNfSale");
        std::lock_guard g(s_->mutex);
        s_->nonFiscal.push_back(std::to_string(section) + " " + std::string(name) + " " + FormatMoney(price) + " x " +
                                std::to_string(quantity).substr(0, 5) + " = " + FormatMoney(amount));
        return true;
    }
    bool CloseNonFiscalCheck(Currency amount) override
    {
        Step("CloseNonFiscalCheck");
        std::lock_guard g(s_->mutex);
        s_->nonFiscal.push_back("итог " + FormatMoney(amount));
        return true;
    }
    void SetCashier(const core::TCashierRec& cashier) override
    {
        std::lock_guard g(s_->mutex);
        s_->calls.push_back("SetCashier:" + cashier.Name);
    }

private:
    bool Step(const std::string& name)
    {
        std::unique_lock g(s_->mutex);
        if (name == s_->gateAt) {
            s_->atGate = true;
            s_->cv.notify_all();
            s_->cv.wait(g, [this] { return !s_->gateClosed; });
            s_->atGate = false;
        }
        s_->calls.push_back(name);
        auto it = s_->failures.find(name);
        if (it != s_->failures.end() && it->second > 0) {
            --it->second;
            RaiseEcrError(kEcrErrUnavailable);
        }
        return true;
    }
    std::shared_ptr<Shared> s_;
};

// Answers given in advance: true = "Повтор" / cancel confirmed.
class ScriptedDialogs : public IEcrOperatorDialogs {
public:
    std::deque<bool> retries;   // AskRetry answers; "Отмена" when none left
    std::deque<bool> confirms;  // ConfirmCancel answers; yes when none left
    std::vector<std::string> messages;
    int confirmCount = 0;
    // An operator answers unless told that nobody does.
    bool nobody = false;
    bool AnswersThemselves() const override { return nobody; }
    bool AskRetry(const std::string& message) override
    {
        messages.push_back(message);
        if (retries.empty())
            return false;
        const bool r = retries.front();
        retries.pop_front();
        return r;
    }
    bool ConfirmCancel() override
    {
        ++confirmCount;
        if (confirms.empty())
            return true;
        const bool c = confirms.front();
        confirms.pop_front();
        return c;
    }
};

// The log of workstation 1 hands every record to the link; kept here.
struct RecordLink : data::IStationLinkClient {
    std::mutex mutex;
    std::vector<std::string> blocks;
    void RecordEvent(const void* r, std::size_t n) override
    {
        std::lock_guard g(mutex);
        blocks.emplace_back(static_cast<const char*>(r), n);
    }
    std::vector<std::unique_ptr<data::TDataRec>> Records()
    {
        std::lock_guard g(mutex);
        std::vector<std::unique_ptr<data::TDataRec>> out;
        for (const std::string& b : blocks)
            if (auto r = data::TDataRec::EmitCompleteRecordFromMem(b.data(), static_cast<std::int64_t>(b.size())))
                out.push_back(std::move(r));
        return out;
    }
    struct Operation {
        std::int32_t oper = 0, opresult = 0;
        std::int64_t group = 0;
        double paidsum = 0;
        std::string wn;
    };
    // The register operation records (118) of a tid.
    std::vector<Operation> OperationsOf(std::int32_t tid)
    {
        std::vector<Operation> out;
        for (auto& r : Records())
            if (auto* op = dynamic_cast<data::TEcrOperationRec*>(r.get()); op && op->trid == tid)
                out.push_back({op->oper, op->opresult, op->EventGroupID(), op->paidsum, op->wn});
        return out;
    }
    int CountType(int type)
    {
        int n = 0;
        for (auto& r : Records())
            n += r->RecType() == type;
        return n;
    }
};

inline std::unique_ptr<data::TRudEventLog> LinkedLog(const std::string& dir, RecordLink& link)
{
    data::TRudEventLogSettings s;
    s.wsid = 1;
    s.isMainComputer = false;
    s.dataDir = s.dbDir = dir + "/";
    data::TEventLogServices services;
    services.linkClient = &link;
    return std::make_unique<data::TRudEventLog>(s, services);
}

// The scripted register under a worker, the log, the dialogs, a dispatcher.
class WorkerSide {
public:
    ScopedDispatcher dispatcher;
    std::shared_ptr<ScriptedEcrDriver::Shared> reg = std::make_shared<ScriptedEcrDriver::Shared>();
    ScriptedDialogs dialogs;
    RecordLink link;
    std::unique_ptr<data::TRudEventLog> log;
    TEcrEvents events;
    std::unique_ptr<TEcr> ecr;

    explicit WorkerSide(const std::string& name, TEcrServices services = {}, std::string params = {})
    {
        log = LinkedLog(FreshFolder(name), link);
        FreeEcrDriverRegistry();
        auto shared = reg;
        RegisterEcrDriver(
            kScriptedKind,
            [shared](core::TComChannel*, std::string_view) { return std::make_unique<ScriptedEcrDriver>(shared); },
            true);
        services.eventLog = log.get();
        services.events = &events;
        ecr = std::make_unique<TEcr>(std::move(services));
        ecr->SetOperatorDialogs(&dialogs);
        ecr->Start(1, kScriptedKind, std::move(params), 0, 0);
    }
    ~WorkerSide()
    {
        ecr->Stop();
        ecr->WaitForThread(10000);
        ecr.reset();
        FreeEcrDriverRegistry();
    }
    // The tid's event once published, serving the dispatcher meanwhile.
    TEcrEventRef Await(std::int32_t tid)
    {
        dispatcher->WaitUntil([&] { return events.Find(tid) != nullptr; }, 20000);
        return events.Find(tid);
    }
    void CloseGate()
    {
        std::lock_guard g(reg->mutex);
        reg->gateClosed = true;
    }
    void OpenGate()
    {
        {
            std::lock_guard g(reg->mutex);
            reg->gateClosed = false;
        }
        reg->cv.notify_all();
    }
    void WaitAtGate()
    {
        std::unique_lock lock(reg->mutex);
        reg->cv.wait(lock, [&] { return reg->atGate; });
    }
    // Waits until the worker is idle (for operations that publish nothing).
    void Settle()
    {
        dispatcher->WaitUntil([&] { return ecr->IsIdle(); }, 20000);
    }
};

}  // namespace devices::testing
