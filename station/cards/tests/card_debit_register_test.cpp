// The registered debits across shift openings, restarts and disk failures:
// nothing a card is still owed is lost, the file is replaced only whole.
#include "station/cards/card_debit_register.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "station/cards/tests/card_records_test_util.h"

namespace station {
namespace {

// The disk, or a failure while `failing` is set.
class SwitchableDisk final : public ICardFileOpener {
public:
    std::unique_ptr<rtl::TStream> OpenForUpdate(const std::string& path, std::int32_t timeoutMs,
                                                std::string& error) override
    {
        if (failing) {
            error = "устройство не готово";
            return nullptr;
        }
        return DiskCardFileOpener().OpenForUpdate(path, timeoutMs, error);
    }
    std::atomic<bool> failing{false};
};

std::unique_ptr<TDebitAndRefundData> Debit(std::int32_t id, std::int32_t shift, std::int32_t refund,
                                           bool inProgress = false, std::int32_t term = 1)
{
    auto r = std::make_unique<TDebitAndRefundData>();
    r->TranID = id;
    r->ShiftID = shift;
    r->TermID = term;
    r->Quantity = 10000;
    r->RefundState = refund;
    r->FuelingPointID = 2;
    r->ProductCode = 3;
    r->Completing = inProgress;
    if (inProgress) r->Flags |= kPurseCompleting;
    return r;
}

class DebitRegisterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testing::TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        file = folder + kDebitFileName;
    }
    std::unique_ptr<TCardDebitRegister> Open(std::int32_t relay)
    {
        auto r = std::make_unique<TCardDebitRegister>(file, disk, 0);
        r->SetRelayId(relay);
        return r;
    }
    // The ids a fresh register of that shift loads, with their quantities.
    std::map<std::int32_t, std::int32_t> Reloaded(std::int32_t relay)
    {
        auto r = Open(relay);
        r->Load({});
        std::map<std::int32_t, std::int32_t> out;
        r->ForEach([&](TDebitAndRefundData& d) {
            out[d.TranID] = d.RefundState;
            return true;
        });
        return out;
    }
    std::string folder, file;
    SwitchableDisk disk;
};

TEST_F(DebitRegisterTest, OpenDebitsSurviveShiftOpeningAndRestart)
{
    auto reg = Open(7);
    std::string error;
    struct Row {
        const char* name;
        std::int32_t id, refund;
        bool inProgress;
        bool kept;
    } rows[] = {
        {"owes the card a refund", 1, 500, false, true},
        {"fuelling under way", 2, 0, true, true},
        {"settled: everything dispensed", 3, 0, false, false},
        {"closed after its refund", 4, -1, false, false},
    };
    for (const auto& r : rows) ASSERT_TRUE(reg->Record(Debit(r.id, 7, r.refund, r.inProgress), error)) << error;
    reg->SetRelayId(8);
    ASSERT_TRUE(reg->Compact(true, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    const auto afterRestart = Reloaded(9);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(reg->FindAny(r.id) != nullptr, r.kept) << "in memory after the shift opening";
        EXPECT_EQ(afterRestart.contains(r.id), r.kept) << "in the file after a restart two shifts on";
    }
    EXPECT_EQ(afterRestart.at(1), 500);
    EXPECT_EQ(afterRestart.at(2), 10000) << "a debit stored in progress loads as refundable in full";
}

TEST_F(DebitRegisterTest, CompactionThatCannotReplaceTheFileLeavesItWhole)
{
    auto reg = Open(1);
    std::string error;
    ASSERT_TRUE(reg->Record(Debit(1, 1, 0), error));
    ASSERT_TRUE(reg->Record(Debit(2, 1, 300), error));
    const auto before = std::filesystem::file_size(file);
    // The temporary name is taken by a folder with a file in it.
    std::filesystem::create_directories(file + ".tmp/held");
    reg->SetRelayId(2);
    EXPECT_FALSE(reg->Compact(true, error));
    EXPECT_EQ(std::filesystem::file_size(file), before);
    // The kept debit is still written where it was: a later change lands
    // in place, and a restart still finds it.
    EXPECT_EQ(reg->FindAny(1), nullptr) << "memory is compacted all the same";
    ASSERT_TRUE(reg->RefundFailed(2, 250, error)) << error;
    const auto loaded = Reloaded(2);
    EXPECT_EQ(loaded.at(2), 250);
}

TEST_F(DebitRegisterTest, FailedSavesAreKeptRetriedAndNeverDropped)
{
    auto reg = Open(1);
    std::string error;
    disk.failing = true;
    EXPECT_FALSE(reg->Record(Debit(1, 1, 0), error));
    EXPECT_NE(error.find("устройство не готово"), std::string::npos) << error;
    EXPECT_EQ(reg->UnsavedCount(), 1u);
    ASSERT_NE(reg->Find(1), nullptr) << "the debit stays in memory";
    // A shift opening while the disk is away does not drop it either.
    EXPECT_FALSE(reg->Compact(true, error));
    ASSERT_NE(reg->Find(1), nullptr);
    EXPECT_EQ(reg->RetryUnsaved(error), 1u);
    disk.failing = false;
    // The next registration stores the waiting one first.
    ASSERT_TRUE(reg->Record(Debit(2, 1, 0), error)) << error;
    EXPECT_EQ(reg->UnsavedCount(), 0u);
    const auto loaded = Reloaded(1);
    EXPECT_TRUE(loaded.contains(1));
    EXPECT_TRUE(loaded.contains(2));
}

TEST_F(DebitRegisterTest, ChangesReachTheFileAtOnce)
{
    struct Row {
        const char* name;
        std::function<void(TCardDebitRegister&, std::string&)> change;
        std::int32_t refundAfterRestart;
    } rows[] = {
        {"money refund failed: the whole debit again",
         [](TCardDebitRegister& r, std::string& e) { r.MarkMoneyDebitForRefund(1, e); }, 1},
        {"undispensed quantity", [](TCardDebitRegister& r, std::string& e) { r.SetRefundQty(1, 400, e); }, 400},
        {"refund done", [](TCardDebitRegister& r, std::string& e) { r.MarkRefunded(1, e); }, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(file);
        auto reg = Open(1);
        std::string error;
        auto d = Debit(1, 1, 0);
        d->Quantity = 1;
        ASSERT_TRUE(reg->Record(std::move(d), error));
        row.change(*reg, error);
        auto again = Open(1);
        again->Load({});
        TDebitAndRefundData* r = again->FindAny(1);
        if (row.refundAfterRestart == -1) {
            EXPECT_EQ(r, nullptr) << "closed debits stay out of memory";
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->RefundState, row.refundAfterRestart);
        }
    }
}

TEST_F(DebitRegisterTest, RefundQuantityIsSetOnlyOnce)
{
    auto reg = Open(1);
    std::string error;
    ASSERT_TRUE(reg->Record(Debit(1, 1, 0), error));
    EXPECT_TRUE(reg->SetRefundQty(1, 300, error));
    EXPECT_FALSE(reg->SetRefundQty(1, 900, error));
    EXPECT_EQ(reg->Find(1)->RefundState, 300);
    EXPECT_FALSE(reg->SetRefundQty(77, 1, error)) << "unknown debit";
}

TEST_F(DebitRegisterTest, OtherTerminalsStayOutOfMemoryButInTheFile)
{
    auto reg = Open(1);
    std::string error;
    ASSERT_TRUE(reg->Record(Debit(1, 1, 100, false, 1), error));
    ASSERT_TRUE(reg->Record(Debit(2, 1, 100, false, 2), error));
    auto again = Open(1);
    const auto result = again->Load([](std::int32_t term) { return term == 1; });
    EXPECT_EQ(result.maxTranId, 2);
    EXPECT_EQ(result.kept, 1);
    EXPECT_NE(again->FindAny(1), nullptr);
    EXPECT_EQ(again->FindAny(2), nullptr);
    EXPECT_EQ(Reloaded(1).size(), 2u) << "loading changes nothing in the file";
}

TEST_F(DebitRegisterTest, ReservingATerminalTwiceFails)
{
    auto reg = Open(1);
    EXPECT_TRUE(reg->Reserve(3));
    EXPECT_FALSE(reg->Reserve(3));
    reg->Release(3);
    EXPECT_TRUE(reg->Reserve(3));
}

}  // namespace
}  // namespace station
