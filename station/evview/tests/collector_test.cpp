// The collector's replay of a journal built from real records, the shift
// index query, the product map and the period text.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "station/evview/ev_reports.h"
#include "station/evview/tests/journal_fixture.h"

namespace station::ev {
namespace {

using testing::At;
using testing::TJournalBuilder;
using testing::TStationDb;

using TNotice = std::pair<int, std::string>;

// Records the replay: the types seen, the calls of the four virtuals; can
// fail or ask to stop at a chosen record.
class TRecordingCollector : public TAbstractCollector {
public:
    TRecordingCollector(rtl::TStream& stream)
        : TAbstractCollector([this](int code, const std::string& text) { Notice(code, text); },
                             kJournalStreamVersion, stream)
    {
    }

    std::vector<int> types;
    int begins = 0;
    int ends = 0;
    int progress = 0;
    // At the record of that number (1-based): throw, or ask to stop.
    int failAt = 0;
    bool failWithNonException = false;
    int terminateAt = 0;
    bool failInBegin = false;
    bool failInEnd = false;

    std::vector<TNotice> Notices()
    {
        std::lock_guard hold(lock_);
        return notices_;
    }

protected:
    void ProcessRecord(data::TDataRec& rec) override
    {
        types.push_back(rec.RecType());
        const int n = static_cast<int>(types.size());
        if (n == terminateAt)
            Terminate();
        if (n == failAt) {
            if (failWithNonException)
                throw 42;
            throw rtl::Exception("Сбой разбора записи");
        }
    }
    void BeginCollect() override
    {
        ++begins;
        if (failInBegin)
            throw rtl::Exception("Сбой начала");
    }
    void EndCollect() override
    {
        ++ends;
        if (failInEnd)
            throw rtl::Exception("Сбой конца");
    }
    void ReportProgress() override
    {
        ++progress;
        PostToWindow("Обработано событий: " + std::to_string(EventCount()), kCollectorProgress);
    }

private:
    void Notice(int code, const std::string& text)
    {
        std::lock_guard hold(lock_);
        notices_.emplace_back(code, text);
    }
    std::mutex lock_;
    std::vector<TNotice> notices_;
};

// The last notice, which is the only one with a code other than progress.
TNotice Final(TRecordingCollector& c)
{
    const auto all = c.Notices();
    int finals = 0;
    for (const auto& n : all)
        finals += n.first != kCollectorProgress;
    EXPECT_EQ(finals, 1) << "exactly one final notice";
    return all.empty() ? TNotice{99, ""} : all.back();
}

const rtl::Currency kPrice = rtl::Currency::FromDouble(52.5);

// Two complete shifts, with one fuelling between them that belongs to no
// shift (it must not be replayed).
struct TwoShifts {
    TJournalBuilder journal;
    TEvRelayRow first, second;
    TwoShifts()
    {
        first = journal.Shift(1, At(1, 8), At(1, 20), [](TJournalBuilder& j) {
            j.Output(At(1, 9), 1, 1, 92, 10'000, kPrice);
            j.Output(At(1, 10), 3, 2, 95, 20'000, kPrice);
        });
        journal.Output(At(1, 21), 2, 1, 92, 5'000, kPrice);
        second = journal.Shift(2, At(2, 8), At(2, 20),
                               [](TJournalBuilder& j) { j.Output(At(2, 9), 2, 1, 92, 30'000, kPrice); });
    }
};

TEST(Collector, NoShiftPostsNoDataAndCollectsNothing)
{
    TJournalBuilder journal;
    TRecordingCollector c(journal.Stream());
    c.Execute();
    EXPECT_EQ(c.Notices(), (std::vector<TNotice>{{kCollectorError, "Нет данных для построения отчёта"}}));
    EXPECT_EQ(c.ErrorText(), "Нет данных для построения отчёта");
    EXPECT_EQ(c.begins, 0);
    EXPECT_EQ(c.ends, 0);
}

TEST(Collector, ReplaysEachShiftFromItsStartUpToItsEnd)
{
    TwoShifts j;
    TRecordingCollector c(j.journal.Stream());
    c.SetRelays({j.first, j.second});
    c.Execute();
    EXPECT_EQ(c.types, (std::vector<int>{17, 1, 1, 18, 17, 1, 18}));
    EXPECT_EQ(c.EventCount(), 7);
    EXPECT_EQ(c.begins, 1);
    EXPECT_EQ(c.ends, 1);
    // A fast replay reports its progress after the first shift only.
    EXPECT_EQ(c.progress, 1);
    EXPECT_EQ(Final(c), TNotice(kCollectorDone, "Данные подготовлены!"));
    EXPECT_TRUE(c.ErrorText().empty());
}

// A shift whose end record is missing is replayed until an end record or the
// end of the stream, and the shifts after it are replayed all the same.
TEST(Collector, ShiftWithoutEndRecordRunsOnAndTheNextShiftIsStillReplayed)
{
    struct Case {
        const char* name;
        bool lastShiftOpen;  // the stream ends inside the second shift
        std::vector<int> order;  // indexes of the shifts to replay
        std::vector<int> types;
    };
    const std::vector<Case> cases = {
        // The first shift lost its end: its replay runs through the second
        // shift up to that one's end; the second is then replayed itself.
        {"end lost in the middle", false, {0, 1}, {17, 1, 17, 1, 18, 17, 1, 18}},
        // The last shift is still open: replayed to the end of the stream,
        // and the shift listed after it is replayed from its own position.
        {"open last shift", true, {1, 0}, {17, 1, 17, 1, 17, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TJournalBuilder journal;
        std::vector<TEvRelayRow> shifts;
        shifts.push_back(journal.Shift(1, At(1, 8), At(1, 20),
                                       [](TJournalBuilder& b) { b.Output(At(1, 9), 1, 1, 92, 1000, kPrice); },
                                       false));
        shifts.push_back(journal.Shift(2, At(2, 8), At(2, 20),
                                       [](TJournalBuilder& b) { b.Output(At(2, 9), 1, 1, 92, 1000, kPrice); },
                                       !k.lastShiftOpen));
        TRecordingCollector c(journal.Stream());
        std::vector<TEvRelayRow> relays;
        for (int i : k.order)
            relays.push_back(shifts[static_cast<std::size_t>(i)]);
        c.SetRelays(relays);
        c.Execute();
        EXPECT_EQ(c.types, k.types);
        EXPECT_EQ(c.EventCount(), static_cast<std::int64_t>(k.types.size()));
        EXPECT_EQ(Final(c), TNotice(kCollectorDone, "Данные подготовлены!"));
    }
}

TEST(Collector, TerminateStopsAfterTheCurrentShift)
{
    TwoShifts j;
    TRecordingCollector c(j.journal.Stream());
    c.SetRelays({j.first, j.second});
    c.terminateAt = 2;  // inside the first shift
    c.Execute();
    // The first shift is replayed to its end, the second not at all.
    EXPECT_EQ(c.types, (std::vector<int>{17, 1, 1, 18}));
    EXPECT_EQ(c.ends, 1);
    EXPECT_EQ(Final(c), TNotice(kCollectorError, "Подготовка данных прервана"));
}

TEST(Collector, FailureEndsTheCollectionWithItsMessageAndEndCollectOnce)
{
    struct Case {
        const char* name;
        int failAt;
        bool nonException;
        bool inBegin;
        bool inEnd;
        std::string message;
        int begins;
        int ends;
        std::size_t replayed;
    };
    const std::vector<Case> cases = {
        {"in a record", 2, false, false, false, "Сбой разбора записи", 1, 1, 2},
        {"no exception object", 3, true, false, false, "!!! Ошибка !!!", 1, 1, 3},
        {"in BeginCollect", 0, false, true, false, "Сбой начала", 1, 1, 0},
        {"in EndCollect", 0, false, false, true, "Сбой конца", 1, 1, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TwoShifts j;
        TRecordingCollector c(j.journal.Stream());
        c.SetRelays({j.first, j.second});
        c.failAt = k.failAt;
        c.failWithNonException = k.nonException;
        c.failInBegin = k.inBegin;
        c.failInEnd = k.inEnd;
        c.Execute();
        EXPECT_EQ(c.begins, k.begins);
        EXPECT_EQ(c.ends, k.ends);
        EXPECT_EQ(c.types.size(), k.replayed);
        EXPECT_EQ(c.ErrorText(), k.message);
        EXPECT_EQ(Final(c), TNotice(kCollectorError, k.message));
    }
}

TEST(Collector, DamagedRecordEndsTheCollectionAsAnError)
{
    TwoShifts j;
    rtl::TMemoryStream& s = j.journal.Stream();
    // One byte of the second shift's fuelling changes: it ends where the
    // end record starts, its check sum in the 4 bytes before the last.
    s.Memory()[j.second.closeFPos - 3] ^= 0x5A;
    TRecordingCollector c(s);
    c.SetRelays({j.first, j.second});
    c.Execute();
    EXPECT_EQ(c.types, (std::vector<int>{17, 1, 1, 18, 17}));
    EXPECT_EQ(c.ends, 1);
    EXPECT_EQ(c.ErrorText(), "Ошибка в данных записи события: несовпадение контрольной суммы");
    EXPECT_EQ(Final(c), TNotice(kCollectorError, c.ErrorText()));
}

TEST(Collector, ResumeRunsTheReplayOnItsOwnThread)
{
    TwoShifts j;
    TRecordingCollector c(j.journal.Stream());
    c.SetRelays({j.first, j.second});
    c.Resume();
    c.WaitFor();
    EXPECT_EQ(c.EventCount(), 7);
    EXPECT_EQ(Final(c), TNotice(kCollectorDone, "Данные подготовлены!"));
    const auto notices = c.Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], TNotice(kCollectorProgress, "Обработано событий: 4"));
}

// ---- the shift index query ----

TEST(SelectRelays, TakesShiftsOpenedInThePeriodWithBothTimesAndAStart)
{
    TStationDb st;
    // Inserted out of order.
    st.AddRelay({5, At(5, 8), At(5, 20), 500, 600});
    st.AddRelay({1, At(1, 8), At(1, 20), 100, 200});   // opened before the period
    st.AddRelay({2, At(2, 8), At(2, 20), 200, 300});   // opened at the begin
    st.AddRelay({4, At(4, 8), At(4, 20), -1, 450});    // start never seen
    st.AddRelay({3, At(3, 8), rtl::TDateTime(), 300, -1});  // still open
    st.AddRelay({6, At(6, 8), At(6, 20), 600, 700});   // opened at the end
    st.AddRelay({7, At(6, 8) + 1.0 / 86400000, At(6, 21), 700, 800});  // 1 ms after
    const auto rows = SelectRelays(st.Db(), At(2, 8), At(6, 8));
    std::vector<std::int64_t> ids;
    for (const auto& r : rows)
        ids.push_back(r.relayId);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 5, 6}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].openFPos, 500);
    EXPECT_EQ(rows[1].closeFPos, 600);
    EXPECT_NEAR(rows[1].openTime.Value(), At(5, 8).Value(), 1e-9);
    EXPECT_NEAR(rows[1].closeTime.Value(), At(5, 20).Value(), 1e-9);
}

// ---- products ----

TEST(ProductMap, NamesAndSortOrdersWithTheirFallbacks)
{
    TStationDb st;
    st.AddProduct(92, "АИ-92");
    st.AddProduct(95, "АИ-95");
    // The station's products table has no sort order: the code stands for it.
    st.DropProductSortOrder();
    LoadProductInfo(st.Db());
    struct Case {
        std::int32_t code;
        const char* name;
        std::int32_t sortOrder;
    };
    for (const Case& k : std::vector<Case>{{92, "АИ-92", 92}, {95, "АИ-95", 95}, {7, "<НП-7>", 7}}) {
        EXPECT_EQ(ProductNameOf(k.code), k.name) << k.code;
        EXPECT_EQ(ProductSortOrderOf(k.code), k.sortOrder) << k.code;
    }

    // A products table that has one: its value; a code read twice keeps its
    // last row; a reload replaces the whole map.
    db::TSqliteDeskConnection other(":memory:");
    other.Exec("CREATE TABLE Products (ProductCode INTEGER, ProductName TEXT, SortOrder INTEGER)");
    other.Exec("INSERT INTO Products VALUES (80, 'ДТ', 3), (76, 'А-76', 1), (80, 'ДТ зимнее', 2), (98, 'АИ-98', NULL)");
    LoadProductInfo(other);
    for (const Case& k : std::vector<Case>{{80, "ДТ зимнее", 2}, {76, "А-76", 1}, {98, "АИ-98", 0}, {92, "<НП-92>", 92}}) {
        EXPECT_EQ(ProductNameOf(k.code), k.name) << k.code;
        EXPECT_EQ(ProductSortOrderOf(k.code), k.sortOrder) << k.code;
    }
}

TEST(PeriodText, BothMomentsInShortFormJoinedByADash)
{
    const std::string text = PeriodText(At(1, 8, 5), At(2, 20, 30));
    EXPECT_EQ(text, rtl::FormatDateTime("ddddd t", At(1, 8, 5)) + " - " + rtl::FormatDateTime("ddddd t", At(2, 20, 30)));
    EXPECT_EQ(text, "01.12.2026 8:05 - 02.12.2026 20:30");
}

}  // namespace
}  // namespace station::ev
