// The journal's tests on a current trade database: documents of every kind
// written as other editors store them, closed shifts and the current
// shift's checks, the journal's host answering as the test says, a slice
// service that records what it was asked, boxes that answer as told and
// the log lines the journal writes.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/datetime.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::testing {

// Boxes recorded as "caption: text"; questions answer from `answers`
// (yes when empty).
class TJournalBoxes final : public core::IDialogService {
public:
    // Installs itself for its own lifetime and keeps the service it replaced. Nested instances
    // must end in reverse order, otherwise a destroyed one would be put back.
    TJournalBoxes() : previous_(core::SetDialogService(this)) {}
    ~TJournalBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.caption + ": " + r.message);
        // A box with at most one button asks nothing, so it uses up no answer from the queue.
        if (r.buttons.size() <= 1) return 1;
        bool yes = true;
        if (!answers.empty()) {
            yes = answers.front();
            answers.pop_front();
        }
        // 1 is yes and 2 is no. With `answers` = {false} the first question gives 2 and the next,
        // the queue being empty, gives 1.
        return yes ? 1 : 2;
    }
    // Text prompts and folder choices are declined and leave no trace in `shown`.
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<std::string> shown;
    std::deque<bool> answers;

private:
    core::IDialogService* previous_;
};

// What the journal asked of the slices: "confirm <moment>",
// "reorganize <moment>", "disable <moment>".
class TRecordingSlices final : public ISliceService {
public:
    TRecordingSlices() : previous_(SetSliceService(this)) {}
    ~TRecordingSlices() override { SetSliceService(previous_); }
    void SetReorganizingNeeded(bool needed, rtl::TDateTime moment) override
    {
        // A call that lifts the mark is recorded as "clear", so it cannot pass for a "reorganize"
        // in an exact comparison.
        calls.push_back(std::string(needed ? "reorganize " : "clear ") + std::to_string(moment.Value()));
    }
    bool ConfirmSlicesDisablingOnDocDeleting(rtl::TDateTime docTime) override
    {
        // Recorded before the possible throw, so a refused confirmation still shows in `calls`.
        calls.push_back("confirm " + std::to_string(docTime.Value()));
        if (refuse) throw rtl::EAbort("");
        return true;
    }
    void DisableSlicesAfter(rtl::TDateTime moment) override
    {
        calls.push_back("disable " + std::to_string(moment.Value()));
    }
    std::vector<std::string> calls;
    bool refuse = false;

private:
    ISliceService* previous_;
};

// Test moments lie in December 2026, so a day and an hour are enough. SqlAt repeats the year and
// month and must be changed together with this.
inline rtl::TDateTime At(int day, int hour, int minute = 0, int second = 0)
{
    return rtl::EncodeDateTime(2026, 12, day, hour, minute, second, 0);
}
// The result carries its own quotes and goes into the SQL text as it is: SqlAt(5, 10) gives
// '2026-12-05 10:00:00' with the quotes.
inline std::string SqlAt(int day, int hour, int minute = 0, int second = 0)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "'2026-12-%02d %02d:%02d:%02d'", day, hour, minute, second);
    return buf;
}

class JournalTest : public KindsTest {
public:
    void SetUp() override
    {
        // Must come first, since `db`, which the collection reads through below, belongs to the
        // base fixture.
        KindsTest::SetUp();
        TJournalHost host;
        // Read at the time of the call, so a test may switch `relayInProgress` between two loads.
        host.RelayInProgress = [this] { return relayInProgress; };
        // Earlier than the checks the tests store, so these all fall into the current shift.
        host.CurrentShiftStart = [] { return At(1, 0); };
        host.CheckReorganizingNeeded = [this] { hostCalls.push_back("banner"); };
        host.NoteReorganizationNeeded = [this] { hostCalls.push_back("note"); };
        host.ReorganizeAndChangeRestsOnConfirm = [this] { hostCalls.push_back("offer"); };
        host.TransferFolders = [this](std::int32_t) { return transferFolders; };
        host.OwnTradeObject = [] { return 7; };
        // The callbacks point into this test object. The previous host is kept so that TearDown
        // can remove them before the object dies.
        previousHost_ = SetJournalHost(std::move(host));
        previousHook_ = core::SetOnLogLine([this](const std::string& line) {
            logLines.push_back(line);
        });
        jdocs.SetReadQuery(db.get());
        // Codes 3 and 9 are the known names; tests use other codes, such as 17, to reach the
        // fallback texts.
        jdocs.SetNamesSource([] {
            return std::vector<std::pair<std::int32_t, std::string>>{{3, "ООО Поставщик"}, {9, "АО Девятый"}};
        });
        jdocs.LoadNames();
        // The sort setting is shared by the whole process. It is reset here and in TearDown, so a
        // descending order cannot leak into another test.
        JournalSort() = TJournalSort{};
    }
    void TearDown() override
    {
        // The hook and the host still refer to this object, so both are taken out before the base
        // fixture is torn down.
        core::SetOnLogLine(previousHook_);
        SetJournalHost(std::move(previousHost_));
        JournalSort() = TJournalSort{};
        KindsTest::TearDown();
    }

    // ---- documents as their editors store them ----
    void Op(int code, int opType, const std::string& at, const std::string& docNo, const char* sourceDocId = nullptr,
            bool reversed = false)
    {
        // opType 1, 2, 3 and 4 load as journal kinds 0, 3, 1 and 2. `at` comes already quoted from
        // SqlAt, and `docNo` is inserted unescaped, so it must not contain an apostrophe.
        Sql("insert into wareOps (code, opType, docNo, dateTime, docID, fMainStore, isComplete, sourceDocID, reason, "
            "IsReversed) values (" +
            std::to_string(code) + ", " + std::to_string(opType) + ", '" + docNo + "', " + at + ", '" + DocId(code) +
            "', 0, 1, " + (sourceDocId ? "'" + std::string(sourceDocId) + "'" : std::string("NULL")) +
            ", 'порча', " + (reversed ? "1" : "0") + ")");
    }
    void OpLine(int code, int op, int ware, double oldAmount, double newAmount, double oldPrice, double newPrice,
                double incSelfPrice)
    {
        // For a stock count the two amounts are before and after, as in 10 and 12. The tests'
        // postings and write-offs leave the old amount at 0 and put the quantity in the new one.
        Sql("insert into waresInOps (code, wareOpCode, wareCode, oldAmount, newAmount, oldPrice, newPrice, "
            "incSelfPrice) values (" +
            std::to_string(code) + ", " + std::to_string(op) + ", " + std::to_string(ware) + ", " + N(oldAmount) +
            ", " + N(newAmount) + ", " + N(oldPrice) + ", " + N(newPrice) + ", " + N(incSelfPrice) + ")");
    }
    void Coming(int code, const std::string& at, int isInternal, int flags, int provider, const char* supplier = nullptr,
                const std::string& primaryNo = "Н-1")
    {
        // isInternal and flags choose the kind: 0 and 0 give 4; with isInternal 1, flags 0 give 6,
        // 1 gives 10, and 5, 6, 7 give 12, 13, 14. `provider` is an object's code for kinds 6 and
        // 10. `supplier` is raw SQL. The header sums are fixed at 120, 80 and 7, whatever the
        // lines say.
        Sql("insert into wareComings (code, docNo, dateTime, docID, providerCode, isInternal, flags, isComplete, "
            "fMainStore, nds, includeNDS, primaryDocNo, docSumm, selfSumm, NdsSumm, SupplierCode, Notes, IsReversed) "
            "values (" +
            std::to_string(code) + ", 'П-" + std::to_string(code) + "', " + at + ", '" + DocId(code) + "', " +
            std::to_string(provider) + ", " + std::to_string(isInternal) + ", " + std::to_string(flags) +
            ", 1, 0, 0, 0, '" + Quoted(primaryNo) + "', 120, 80, 7, " + (supplier ? supplier : "NULL") + ", 'срочно', 0)");
    }
    void ComingLine(int code, int coming, int ware, double amount, double incPrice, double selfPrice,
                    double retPrice)
    {
        // oldRetPrice is fixed at 45, which the deletion log test relies on.
        Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, incPrice, selfPrice, retPrice, "
            "oldRetPrice) values (" +
            std::to_string(code) + ", " + std::to_string(coming) + ", " + std::to_string(ware) + ", " + N(amount) +
            ", " + N(incPrice) + ", " + N(selfPrice) + ", " + N(retPrice) + ", 45)");
    }
    void Moving(int code, const std::string& at, int flags, int dest, const std::string& sourceDocId = "")
    {
        // flags 0 loads as a transfer, kind 7, with `dest` an object; flags 1 loads as a return to
        // the provider, kind 5. An empty `sourceDocId` is stored as NULL.
        Sql("insert into wareMovings (code, docNo, dateTime, docID, sourceDocID, destCode, flags, fMainStore, "
            "isComplete, IsReversed) values (" +
            std::to_string(code) + ", 'М-" + std::to_string(code) + "', " + at + ", '" + DocId(code) + "', " +
            (sourceDocId.empty() ? std::string("NULL") : "'" + sourceDocId + "'") + ", " + std::to_string(dest) +
            ", " + std::to_string(flags) + ", 0, 1, 0)");
    }
    void MovingLine(int code, int moving, int ware, double amount, double incPrice, double retPrice)
    {
        Sql("insert into waresInMovings (code, wareMovingCode, wareCode, incAmount, incPrice, retPrice) values (" +
            std::to_string(code) + ", " + std::to_string(moving) + ", " + std::to_string(ware) + ", " + N(amount) +
            ", " + N(incPrice) + ", " + N(retPrice) + ")");
    }
    void Shift(int code, int order, const std::string& start, const std::string& end)
    {
        // `order` is the number people see: order 7 is shown as "смена 7", whatever the code.
        Sql("insert into relays (code, relay_order, start_dt, end_dt) values (" + std::to_string(code) + ", " +
            std::to_string(order) + ", " + start + ", " + end + ")");
    }
    void Interval(int code, int shift, const std::string& start, const std::string& end)
    {
        Sql("insert into relay_sell_intervals (code, relay_code, start_dt, end_dt) values (" + std::to_string(code) +
            ", " + std::to_string(shift) + ", " + start + ", " + end + ")");
    }
    void Detail(int interval, int ware, double cost, double selfSum, double ndsSum, double origCost = 0,
                double origByDoc = 0, int payment = 1)
    {
        // The sums are totals for the row, whose amount is fixed at 1. The columns take the VAT
        // before the cost sum, while the parameters have them the other way round.
        Sql("insert into relay_sell_details (interval_code, ware_code, payment_id, amount, cost, orig_cost, nds_sum, "
            "self_sum, orig_cost_by_document) values (" +
            std::to_string(interval) + ", " + std::to_string(ware) + ", " + std::to_string(payment) + ", 1, " +
            N(cost) + ", " + N(origCost) + ", " + N(ndsSum) + ", " + N(selfSum) + ", " + N(origByDoc) + ")");
    }
    void Check(int id, const std::string& at) { Sql("insert into wareChecks (checkID, checkTime) values (" + std::to_string(id) + ", " + at + ")"); }
    void Sell(int check, int ware, double amount, double cost, double selfPrice, bool isReturn = false,
              double origPrice = 0, double price = 0, double discounted = 0)
    {
        // A return keeps positive figures and is marked by isReturn; the journal does the
        // subtracting. `cost` is the total of the line, `selfPrice` the price of one unit.
        Sql("insert into wareSell (checkID, wareCode, amount, cost, selfPrice, isReturn, origPrice, price, "
            "discountedPrice) values (" +
            std::to_string(check) + ", " + std::to_string(ware) + ", " + N(amount) + ", " + N(cost) + ", " +
            N(selfPrice) + ", " + (isReturn ? "1" : "0") + ", " + N(origPrice) + ", " + N(price) + ", " +
            N(discounted) + ")");
    }

    static std::string N(double v) { return std::to_string(v); }
    // Doubles each apostrophe, so that "' OR 1=1 --" is stored as that very text.
    static std::string Quoted(const std::string& text)
    {
        std::string out;
        for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out;
    }
    // Sixteen upper-case hex digits with leading zeros: DocId(31) is "000000000000001F".
    static std::string DocId(int code)
    {
        char buf[20];
        std::snprintf(buf, sizeof buf, "%016X", code);
        return buf;
    }

    // The kinds of the loaded rows in order.
    std::vector<int> Kinds() const
    {
        std::vector<int> out;
        for (int i = 0; i < jdocs.Count(); ++i) out.push_back(jdocs.Get(i)->GetKind());
        return out;
    }
    // Looks for kind and code together, because documents in different tables may share a code.
    // Gives null when the row is not loaded.
    TJDoc* Find(int kind, int code) const
    {
        for (int i = 0; i < jdocs.Count(); ++i) {
            if (jdocs.Get(i)->GetKind() == kind && jdocs.Get(i)->code == code) return jdocs.Get(i);
        }
        return nullptr;
    }
    // By default an empty set, which means every kind, and a period from 1 December up to, but not
    // including, 31 December 00:00. Incomplete documents are left out.
    void Load(TJDocKindSet kinds = {}, rtl::TDateTime start = At(1, 0), rtl::TDateTime end = At(31, 0))
    {
        jdocs.LoadDocs(false, kinds, start, end, false);
    }

    TJDocsCollection jdocs;
    bool relayInProgress = false;
    std::vector<std::string> hostCalls;
    std::vector<std::string> logLines;
    std::vector<std::string> transferFolders;

private:
    TJournalHost previousHost_;
    core::LogLineHook previousHook_;
};

}  // namespace warehouse::testing
