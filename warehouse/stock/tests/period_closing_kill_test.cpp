// A period closing whose process is killed part way, then the next start.
// A re-posting build used to disable every slice from its moment on, in a
// commit of its own, before it replayed anything: a closing killed after
// that left every slice disabled (a demo's opening stock among them) with
// the invalid-data flag clear, nothing was said at the next start, and the
// balance sheet then asked for a re-posting that started from no slice.
// Now the build disables them inside the transaction of its first write:
// cut off before that write commits, the slices are as they were; cut off
// after it, the next start sees the disabled slices and asks for the
// re-posting, which rebuilds them from the slice before them.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "stock_fixture.h"
#include "warehouse/documents/slice_forms_logic.h"
#include "warehouse/stock/slice_maker.h"
#include "warehouse/stock/stock_slice.h"
#include "warehouse/stock/stock_slice_service.h"

extern char** environ;

namespace warehouse::stock {
namespace {
namespace closing {

using rtl::TDateTime;
using rtl::Variant;
using testing::Doc;
using testing::L;

constexpr double kHour = 1.0 / 24.0;
const TDateTime kDay(46000.0);  // 2025-12-09 00:00
TDateTime At(double hours) { return kDay + hours * kHour; }

// The documents of the station: a receipt before each of its two slices,
// and before the closing's moment a receipt and a write-off, which the
// replay finds in order unless told to find the write-off's stored cost
// wrong (12 where the average is 0): then it corrects and saves it.
void AddDocuments(testing::TDocumentsDouble& docs, bool correctedWriteOff)
{
    docs.Add(Doc(data::kDocReception, 1, At(4), {L(1, 7, 10, 0)}));
    docs.Add(Doc(data::kDocReception, 2, At(6), {L(1, 3, 10, 0)}));
    docs.Add(Doc(data::kDocReception, 3, At(0.5), {L(1, 2, 0, 0)}));
    docs.Add(Doc(data::kDocWriteOff, 4, At(0.6), {L(1, 1, correctedWriteOff ? 12 : 0, 0)}));
}

// The statements of the closing's process, which dies at the first one
// that begins with killOn.
class TKillingStatements final : public data::tradedb::ITradeStatements {
public:
    TKillingStatements(data::tradedb::ITradeStatements& real, std::string killOn)
        : real_(real), killOn_(std::move(killOn))
    {
    }
    void ExecSQL(const std::string& sql, const std::vector<Variant>& params) override
    {
        Check(sql);
        real_.ExecSQL(sql, params);
    }
    Variant SelectValue(const std::string& sql, const std::vector<Variant>& params) override
    {
        Check(sql);
        return real_.SelectValue(sql, params);
    }
    bool Exists(const std::string& table, const std::string& condition) override
    {
        return real_.Exists(table, condition);
    }
    db::TDeskRows OpenRecordSet(const std::string& sql, const std::vector<Variant>& params) override
    {
        Check(sql);
        return real_.OpenRecordSet(sql, params);
    }
    void StartTransaction() override { real_.StartTransaction(); }
    void CommitTransaction() override { real_.CommitTransaction(); }
    void RollbackTransaction() override { real_.RollbackTransaction(); }
    bool InTransaction() override { return real_.InTransaction(); }
    void BeginReadRun() override { real_.BeginReadRun(); }
    void EndReadRun() override { real_.EndReadRun(); }
    void DiscardMetadataCache() override { real_.DiscardMetadataCache(); }

private:
    void Check(const std::string& sql)
    {
        if (sql.rfind(killOn_, 0) == 0) ::raise(SIGKILL);
    }
    data::tradedb::ITradeStatements& real_;
    std::string killOn_;
};

// The closing's process: the period closing as its dialog runs it (the
// closing through the slice building form, which runs the re-posting
// build up to the moment) over the parent's database, killed at the
// statement NR_CLOSING_KILL_ON names.
class PeriodClosingChild : public testing::StockDbTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("NR_CLOSING_CHILD_DB")) GTEST_SKIP() << "runs only as the closing's process";
        StockDbTest::SetUp();
    }
};

TEST_F(PeriodClosingChild, ClosesThePeriodAndIsKilled)
{
    db_.reset();
    storage_.reset();
    sql_.reset();
    docs_.reset();
    db_ = Open(std::getenv("NR_CLOSING_CHILD_DB"));
    storage_ = data::tradedb::TradeShopStorage(*db_);
    sql_ = std::make_unique<data::tradedb::TShopStorageStatements>(*storage_);
    TKillingStatements killing(*sql_, std::getenv("NR_CLOSING_KILL_ON"));
    docs_ = std::make_unique<testing::TDocumentsDouble>(*sql_);
    AddDocuments(*docs_, std::getenv("NR_CLOSING_CORRECTED") != nullptr);
    testing::TBoxes boxes;
    TSliceFormsHost host;
    host.IsAllowedToReorganize = [] { return true; };
    host.IsReorganizingNeeded = [this] { return IsReorganizingNeeded(Sql()); };
    host.RelayInProgress = [] { return true; };
    host.IsDateTimeInClosedPeriod = [](TDateTime) { return false; };
    host.Now = [] { return At(20); };
    host.MakeWareSlice = [&](bool reorganize, bool apply, bool closePeriod, const TSliceRunCallbacks& cb,
                             TDateTime moment) {
        TSliceHost h;
        h.Now = [] { return At(20); };
        h.Pause = [](int) {};
        TSliceCallbacks c;
        c.OnLog = cb.OnLog;
        return MakeWareSlice(killing, *docs_, h, reorganize, apply, closePeriod, moment, c);
    };
    ClosePeriod(host, [](TSliceBuildingLogic&, const std::function<void()>& run) { run(); }, false, At(1));
    ADD_FAILURE() << "the closing ended: " << ::testing::PrintToString(boxes.shown);
}

class PeriodClosingKill : public testing::StockDbTest {
protected:
    // This test program started as the closing's process; the signal that
    // ended it (0: it ended by itself).
    int KilledClosing(const std::string& database, const std::string& killOn, bool correctedWriteOff)
    {
        const std::string self = "/proc/self/exe";
        std::string filter = "--gtest_filter=PeriodClosingChild.ClosesThePeriodAndIsKilled";
        char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("NR_FB_CHILD=1");
        env.push_back("NR_CLOSING_CHILD_DB=" + database);
        env.push_back("NR_CLOSING_KILL_ON=" + killOn);
        if (correctedWriteOff) env.push_back("NR_CLOSING_CORRECTED=1");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    int Count(const std::string& sql) { return rtl::VarToInt(Value(sql)); }
    double Active(int code) { return Num("SELECT is_active FROM wslices WHERE code = ?", {Variant(code)}); }
};

TEST_F(PeriodClosingKill, AClosingKilledAnywhereLeavesTheSlicesAsTheyWereOrSaysAtTheNextStartThatTheyNeedRebuilding)
{
    struct Row {
        const char* name;
        const char* killOn;
        bool correctedWriteOff;
        bool slicesActive;  // after the kill, as the next start finds them
    };
    const Row rows[] = {
        {"killed while it reads the documents of the interval", "SELECT code, dateTime, isReversed, ReverseDate FROM "
                                                                "wareOps WHERE opType = ? AND dateTime > ?",
         false, true},
        {"killed inside the new slice's save, after it disabled the later slices",
         "INSERT INTO wslice_items", false, true},
        {"killed after a corrected document and the slices' disabling were committed",
         "INSERT INTO wslice_items", true, false},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Reopen("closing" + std::to_string(++n));
        AddWare(1);
        AddDocuments(*docs_, r.correctedWriteOff);
        TSliceHost host;
        host.Pause = [](int) {};
        host.Now = [] { return At(20); };
        // The two slices before the closing, as the slices of earlier days
        // (a demo's opening one among them) stand.
        const int first = MakeWareSlice(Sql(), *docs_, host, false, false, false, At(5));
        const int second = MakeWareSlice(Sql(), *docs_, host, false, false, false, At(7));
        ASSERT_GT(first, 0);
        ASSERT_GT(second, first);
        const int slicesBefore = Count("SELECT COUNT(*) FROM wslices");
        const std::string database = folder_ + "/closing" + std::to_string(n) + ".fdb";
        // The closing's process works on this database alone: the test's
        // connection goes, as the program's would at its end.
        docs_.reset();
        sql_.reset();
        storage_.reset();
        db_.reset();
        ASSERT_EQ(KilledClosing(database, r.killOn, r.correctedWriteOff), SIGKILL)
            << "the closing's process was killed";

        // The next start.
        db_ = Open(database);
        storage_ = data::tradedb::TradeShopStorage(*db_);
        sql_ = std::make_unique<data::tradedb::TShopStorageStatements>(*storage_);
        docs_ = std::make_unique<testing::TDocumentsDouble>(*sql_);
        AddDocuments(*docs_, r.correctedWriteOff);
        EXPECT_EQ(Active(first), r.slicesActive ? 1 : 0);
        EXPECT_EQ(Active(second), r.slicesActive ? 1 : 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM wslices"), slicesBefore) << "no slice of the closing";
        EXPECT_EQ(Num("SELECT is_data_invalid FROM tradeConfig"), 0) << "the flag as it was";
        TStockSliceServiceOptions options;
        options.Now = [] { return At(20); };
        TStockSliceService service(*storage_, host, options);
        EXPECT_EQ(service.IsReorganizingNeeded(), !r.slicesActive)
            << "the main window's banner asks for the re-posting exactly when slices were left disabled";

        // The re-posting it asks for (or the balance sheet's plain slice)
        // comes to the documents' stock either way.
        EXPECT_GT(MakeWareSlice(Sql(), *docs_, host, true, true, false, At(20)), 0);
        EXPECT_DOUBLE_EQ(Num("SELECT amount FROM wares WHERE code = 1"), 11);
        EXPECT_DOUBLE_EQ(Num("SELECT quantity FROM wslice_items WHERE slice_code = ? AND ware_code = 1",
                             {Variant(first)}),
                         8)
            << "rebuilt from the documents before it";
        EXPECT_FALSE(service.IsReorganizingNeeded());
    }
}

}  // namespace closing
}  // namespace
}  // namespace warehouse::stock
