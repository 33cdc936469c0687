// The terminal's money path: every fuelling it starts becomes a job row of
// the store, money that bought no fuel becomes an advance under the code of
// the customer's receipt, each banknote is counted in the store as it comes,
// and the cash inserted and not yet spent is written with it, so that a
// program that ends mid-order (killed, the power gone) gives it back as an
// advance receipt at its next start.
//
// What a reader must know before changing this:
//  1. The store may fail (a secondary workstation whose link to the main
//     computer dropped). Nothing is lost then: a job, an advance, a banknote
//     count or the inserted cash that could not be written stays pending in
//     memory and is written by the next operation that reaches the store
//     (Flush, also from the poll timer), in the order they were made. A job
//     whose registration failed is completed as any other, so a cash
//     shortfall still becomes an advance.
//  2. The shop event log's fuel advance records are written when the row is,
//     so the office sees each advance once.
//  3. Jobs still running in the store at a start belong to a fuelling the
//     program did not see end. The pumps take their unsettled jobs back
//     from the event log (station services); the first completion of such a
//     pump settles the job from the pump's totals. Such a pump is activated
//     at once, so that it settles at the start and not when the next
//     customer picks it. A job whose pump cannot tell stays running in the
//     store and is logged.
//  4. Everything runs in the main thread (acceptor and register events are
//     delivered there).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drivers/observable_model.h"
#include "devices/pumps/forecourt_services.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_receipts.h"

namespace data {
class TSqConnection;
class TFuelAdvanceOperationRec;
}  // namespace data

namespace station::terminal {

enum TFuelAdvanceKind : std::uint8_t { faJobRemainder = 0, faAbortedCash = 1, faAbortedWithoutEcrCash = 2 };

// One row of pt_jobs.
struct TPtJobRecord {
    std::int32_t rec_id = 0;
    std::int32_t wsid = 0;
    std::string receipt_id;
    rtl::TDateTime created_at{}, completed_at{};
    std::uint8_t state = 0;  // 0 running, 1 completed
    std::int32_t fueling_point = 0;
    std::int32_t fuel_code = 0;
    double retail_price = 0;
    std::int32_t pump_id = 0;
    std::uint8_t payment_method = 0;
    std::int32_t payment_code = 0;
    std::string advance_receipt_id;
    double req_sum = 0, req_vol = 0;
    bool req_by_sum = false;
    double actual_sum = 0, actual_vol = 0;
    // The cash a cash job was started with (currency units); 0 for other
    // jobs and for rows of a store that did not keep it. The dose costs
    // less than the cash as a rule, and the receipt registers only the
    // dose's money, so this is what tells what the customer is owed when
    // the job is settled, also after a restart.
    double cash_received = 0;

    // Not stored: the controller's transaction of the job (-1: unknown, a job
    // found running at a start), and whether memory holds changes the store
    // has not taken yet.
    std::int32_t transaction = -1;
    bool unwritten = false;

    void Insert(data::TSqConnection& db);
    void Update(data::TSqConnection& db);
    // "pt_job record not found" when the row is missing.
    void Load(data::TSqConnection& db, std::int32_t recId);
    // The money of the order not fuelled: what was ordered less what was
    // fuelled, each in whole currency units, so the remainder stored, the
    // one shown and the pump's return receipt are the same figure (the
    // doubles' difference, rounded once, differed from the receipt by a
    // kopeck). 0 for a running job and never below 0.
    rtl::Currency Remainder() const;
};
std::optional<TPtJobRecord> FindJobByCode(data::TSqConnection& db, const std::string& code);

// One row of pt_advances.
struct TPtAdvanceRecord {
    std::int32_t rec_id = 0;
    std::string receipt_id;
    std::uint8_t kind = faJobRemainder;
    double initial_sum = 0;
    rtl::TDateTime created{}, expires{};
    double remains = 0;
    rtl::TDateTime modified{};
    bool inoffice_repaid = false;
    rtl::TDateTime office_repaiddate{};

    // Not stored: the remains last written to the shop event log.
    double loggedRemains = 0;
};
// "advance <rec_id> is not found" when the row is missing.
void LoadAdvance(data::TSqConnection& db, TPtAdvanceRecord& advance, std::int32_t recId);
std::optional<TPtAdvanceRecord> FindAdvanceByCode(data::TSqConnection& db, const std::string& code);

// What the money path asks of the fiscal register.
class IPtMoneyRegister {
public:
    virtual ~IPtMoneyRegister() = default;
    // Queues an advance receipt ("Аванс терминала", section 1); its outcome
    // comes back through TPtMoney::OnAdvanceRegistered. False: nothing was
    // queued.
    virtual bool RegisterAdvance(rtl::Currency amount) = 0;
    virtual void PrintNonFiscalDoc(const std::string& title, const std::vector<std::string>& lines) = 0;
};

// What the cash side does to the bill acceptor besides taking banknotes.
class IPtAcceptorState {
public:
    virtual ~IPtAcceptorState() = default;
    virtual void SetCashCount(std::int32_t count, bool overThreshold) = 0;
};

struct TPtMoneyParts {
    TPtApp* app = nullptr;
    data::TSqConnection* store = nullptr;
    std::int32_t wsid = 0;
    std::int32_t stationNumber = 0;     // RudID
    std::uint32_t installation = 0;     // the high half of fn of own identities
    std::int32_t minReturnDoseMl = 0;   // MinRetCheckDoze
    // The receipt code key; empty: the built-in one (a warning is logged).
    std::optional<std::uint64_t> receiptKey;
    IPtMoneyRegister* ecr = nullptr;
    IPtAcceptorState* acceptor = nullptr;
    // The shop event log's fuel advance operations; none: not logged.
    std::function<void(const data::TFuelAdvanceOperationRec&)> logAdvance;
    // A security message of the station event log (cassette removal).
    std::function<void(const std::string&)> auditLog;
    // The cash-to-bank collection of the whole drawer.
    std::function<void()> collectCash;
    std::function<void()> ringBell;
    std::function<rtl::TDateTime()> now;     // empty: rtl::Now
    std::function<std::int64_t()> micros;    // empty: the monotonic counter
};

class TPtMoney final : public IPtJobs {
public:
    explicit TPtMoney(TPtMoneyParts parts);
    ~TPtMoney() override;
    TPtMoney(const TPtMoney&) = delete;
    TPtMoney& operator=(const TPtMoney&) = delete;

    // At the start, after the station's pumps took their unsettled jobs
    // back: the jobs of this workstation still running in the store, and
    // cash inserted and not spent (an advance receipt is asked for).
    void Recover();
    // Writes what is pending; false when the store still fails.
    bool Flush();
    std::size_t PendingWrites() const;

    // ---- IPtJobs ----
    void JobStarted(pumps::TPump& pump) override;
    std::string NewTicketText() override;
    void Barcode(const std::string& code, std::uint8_t state) override;
    rtl::Currency AdvanceRemaining() override;
    bool AdvanceIsJobRemainder() override;
    rtl::TDateTime AdvanceExpiry() override;
    std::string EmailError(const std::string& text) override;
    void CashServiceItem(std::uint8_t code) override;

    // ---- receipts ----
    std::uint64_t ReceiptKey() const { return key_; }
    std::string ReceiptCode(const TReceiptIdentity& id) const;
    TReceiptIdentity NewReceiptIdentity() const;
    std::string NewReceiptCode() const { return ReceiptCode(NewReceiptIdentity()); }
    // A fiscal receipt printed for a job of the fuelling point (fn, fp, i
    // of its QR): the code of the job that starts there next.
    void ReceiptPrinted(std::int32_t fuelingPoint, const TReceiptIdentity& id);

    // ---- jobs ----
    void RegisterJob(pumps::TPump& pump, const std::string& code);
    void CompleteJob(TPtJobRecord& job, pumps::TPump& pump);
    void FuelTransactionComplete(pumps::TPump& pump);
    const std::vector<TPtJobRecord>& OpenJobs() const { return open_; }

    // ---- advances ----
    void InsertAdvance(TPtAdvanceRecord& advance);
    void UpdateAdvance(TPtAdvanceRecord& advance);
    TPtAdvanceRecord& CurrentAdvance() { return current_; }
    bool LoadCurrentAdvance(const std::string& code);
    void UseReceipt(const std::string& text);
    void JobInfoByCode(const std::string& text);
    bool AdvanceInfoLines(const std::string& code, std::vector<std::string>& lines);
    // The job screen's job (state 24).
    const std::optional<TPtJobRecord>& ManagedJob() const { return managed_; }
    // The home screen's "Возврат": the inserted cash as an advance receipt.
    void RefuseFuelling() override;
    bool ManagedJobScreen(std::string& subCaption, std::vector<std::string>& lines) override;
    // The register's outcome of a queued advance receipt.
    void OnAdvanceRegistered(bool success, const TReceiptIdentity& printed);

    // ---- cash ----
    void OnBanknote(std::int32_t denomination);
    void OnStateInfo(std::uint8_t code, const std::string& text, std::uint8_t device1, std::uint8_t device2,
                     bool accepting);
    void OnCassette(bool removed, rtl::TDateTime removalTime);
    void AddCash(rtl::Currency amount);
    void IncrementBillCounter(std::int32_t denomination);
    // count, below the warning threshold.
    std::pair<std::int32_t, bool> ReadBillCount();
    void UpdateBillCountState();
    void PrintBillReport(bool withCollection);
    void ResetBillCounters();
    void CollectCash();
    // Notified after each banknote (the cash and home screens listen).
    core::TModel MoneyAcceptedEvent;

private:
    rtl::TDateTime Now() const;
    data::TSqConnection& Db() const;
    bool WriteJob(TPtJobRecord& job);
    bool WriteAdvance(TPtAdvanceRecord& advance, bool isNew);
    void WriteCash();
    void ClearCash();
    void LogAdvance(const TPtAdvanceRecord& a, std::uint8_t operation, double amount);
    void Warn(const std::string& text);
    // The same in the plain information dialog (the receipt payment's
    // warnings: the customer is told, nothing failed).
    void Notice(const std::string& text);
    void Bell();

    TPtMoneyParts p_;
    std::uint64_t key_;
    std::vector<TPtJobRecord> open_;
    // Completed jobs and advances the store has not taken yet, in order.
    std::vector<TPtJobRecord> unwrittenJobs_;
    struct TPendingAdvance {
        TPtAdvanceRecord advance;
        bool isNew = true;
        double logAmount = 0;
    };
    std::vector<TPendingAdvance> unwrittenAdvances_;
    std::map<std::int32_t, std::int32_t> unwrittenBills_;
    bool cashUnwritten_ = false;
    std::map<std::string, std::int32_t> advanceIds_;  // written rows by code
    std::map<std::int32_t, TReceiptIdentity> printed_;  // by fuelling point
    TPtAdvanceRecord current_;
    std::optional<TPtJobRecord> managed_;
    rtl::Currency advanceCash_;
};

// The pumps' job notices in the terminal mode: a started fuel transaction
// reaches the application (the job, state 23), a completed one the money
// path (the job settled).
class TPtJobNotices final : public pumps::IJobNotices {
public:
    TPtJobNotices(TPtApp& app, TPtMoney& money, std::function<void()> processMessages = {})
        : app_(app), money_(money), processMessages_(std::move(processMessages))
    {
    }
    void FuelTransactionStarted(pumps::TPump& pump) override { app_.FuelTransactionStarted(&pump); }
    void FuelTransactionComplete(pumps::TPump& pump) override { money_.FuelTransactionComplete(pump); }
    void ProcessMessages() override
    {
        if (processMessages_) processMessages_();
    }

private:
    TPtApp& app_;
    TPtMoney& money_;
    std::function<void()> processMessages_;
};

}  // namespace station::terminal
