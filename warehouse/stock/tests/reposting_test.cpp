// Re-posting runs: the corrections written back into the documents, the
// revaluation of a receipt made, replayed first and made again by a later
// run, and the period initialisation with its confirmations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stock_fixture.h"
#include "warehouse/stock/slice_maker.h"
#include "warehouse/stock/stock_slice.h"

namespace warehouse::stock {
namespace {

using rtl::TDateTime;
using rtl::Variant;
using testing::Doc;
using testing::L;

constexpr double kHour = 1.0 / 24.0;
constexpr double kSecond = 1.0 / 86400.0;
const TDateTime kDay(46000.0);
TDateTime At(double hours) { return kDay + hours * kHour; }

class RepostingTest : public testing::StockDbTest {
protected:
    int Make(bool reorganize, TDateTime moment, bool initDocs = false)
    {
        TSliceHost host;
        host.Pause = [](int) {};
        host.AllowIncorrectWaresDuringInitDocs = [this] { return allowIncorrect; };
        TSliceCallbacks c;
        c.OnLog = [this](const std::string& t) { log.push_back(t); };
        return MakeWareSlice(Sql(), *docs_, host, reorganize, false, initDocs, moment, c);
    }
    bool Called(const std::string& call) const
    {
        return std::find(docs_->calls.begin(), docs_->calls.end(), call) != docs_->calls.end();
    }
    bool Logged(const std::string& text) const { return std::find(log.begin(), log.end(), text) != log.end(); }
    double Item(std::int32_t slice, std::int32_t ware, const char* column)
    {
        return Num(std::string("SELECT ") + column + " FROM wslice_items WHERE slice_code = ? AND ware_code = ?",
                   {Variant(slice), Variant(ware)});
    }
    int Count(const std::string& sql) { return rtl::VarToInt(Value(sql)); }

    std::vector<std::string> log;
    bool allowIncorrect = false;
};

TEST_F(RepostingTest, CorrectionsOfSelfPricesByTheMoneyAndSelfPriceRules)
{
    struct Row {
        const char* name;
        std::uint8_t kind;
        double average, stored;
        bool corrected;
        const char* office;
    };
    const Row rows[] = {
        {"write-off 10.004 on an average of 10.0 keeps its price", data::kDocWriteOff, 10.0, 10.004, false, ""},
        {"write-off 10.004 on an average of 10.01 takes 10.01", data::kDocWriteOff, 10.01, 10.004, true, "correct"},
        {"transfer 0.000005 off the average is left", data::kDocMove, 10.0, 10.000005, false, ""},
        {"transfer 0.0001 off the average takes it", data::kDocMove, 10.0, 10.0001, true, "save"},
        {"cashless expenditure 0.0001 off takes it", data::kDocCashlessExpenditure, 10.0, 10.0001, true, "save"},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Reopen("row" + std::to_string(++n));
        AddWare(1);
        docs_->Add(Doc(data::kDocReception, 1, At(1), {L(1, 5, r.average, 0)}));
        docs_->Add(Doc(r.kind, 2, At(2), {L(1, 1, r.stored, 0)}));
        ASSERT_GT(Make(true, At(3)), 0) << ::testing::PrintToString(log);
        const std::string key = std::to_string(r.kind) + ":2";
        EXPECT_EQ(Called("save " + key), r.corrected);
        if (r.corrected) {
            EXPECT_TRUE(Called("office " + key + " " + r.office));
            EXPECT_DOUBLE_EQ(docs_->Find(r.kind, 2)->Lines[0].SelfPrice, r.average) << "saved as corrected";
        } else {
            EXPECT_DOUBLE_EQ(docs_->Find(r.kind, 2)->Lines[0].SelfPrice, r.stored);
        }
    }
}

TEST_F(RepostingTest, AReceiptsRevaluationIsMadeReplayedFirstAndMadeAgainByTheNextRun)
{
    AddWare(3);
    docs_->Add(Doc(data::kDocReception, 1, At(1), {L(3, 3, 10, 0)}));
    TReplayDoc receipt = Doc(data::kDocExtIncome, 50, At(4), {L(3, 5, 12, 60, 0)}, "ПР-7");
    receipt.DocSumm = 300;
    docs_->Add(receipt);
    const int first = Make(true, At(5));
    ASSERT_GT(first, 0) << ::testing::PrintToString(log);
    EXPECT_TRUE(Called("create 3:900 sent"));
    const TReplayDoc* revaluation = docs_->Find(data::kDocRevaluation, 900);
    ASSERT_NE(revaluation, nullptr);
    EXPECT_EQ(revaluation->DocNo, "На осн. приёма ПР-7");
    EXPECT_NEAR(revaluation->DateTime.Value(), (At(4) - kSecond).Value(), 1e-9);
    EXPECT_EQ(revaluation->SourceDocId, receipt.DocId);
    ASSERT_EQ(revaluation->Lines.size(), 1u);
    EXPECT_DOUBLE_EQ(revaluation->Lines[0].Quantity, 3) << "the stock before the receipt";
    EXPECT_DOUBLE_EQ(revaluation->Lines[0].OldRetPrice, 0);
    EXPECT_DOUBLE_EQ(revaluation->Lines[0].RetPrice, 60);
    EXPECT_DOUBLE_EQ(Item(first, 3, "quantity"), 8);
    EXPECT_EQ(Item(first, 3, "is_valid"), 1) << "replayed on 3, before the receipt's own 5";
    EXPECT_DOUBLE_EQ(Num("SELECT retail_price FROM wslice_prices WHERE slice_code = ? AND ware_code = 3",
                         {Variant(first)}),
                     60);
    EXPECT_FALSE(Called("save 4:50")) << "the receipt itself needed nothing";

    // The past changes before the receipt: the next run deletes that
    // revaluation, skips it where the list meets it, and makes a new one.
    SetReorganizingNeeded(Sql(), true, At(0.5));
    docs_->calls.clear();
    const int second = Make(true, At(6));
    ASSERT_GT(second, first);
    EXPECT_TRUE(Called("delete 3:900"));
    EXPECT_TRUE(Called("create 3:901 sent"));
    EXPECT_EQ(docs_->Find(data::kDocRevaluation, 900), nullptr);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM wareOps WHERE opType = 2"), 1);
    EXPECT_EQ(Item(first, 3, "is_valid"), 1);
    EXPECT_DOUBLE_EQ(Item(first, 3, "quantity"), 8);

    // A plain build replays the stored revaluation as any other.
    log.clear();
    SetReorganizingNeeded(Sql(), false, At(0));
    Sql().ExecSQL("DELETE FROM wslices");
    Sql().ExecSQL("DELETE FROM wslice_items");
    Sql().ExecSQL("DELETE FROM wslice_prices");
    docs_->calls.clear();
    const int plain = Make(false, At(6));
    EXPECT_EQ(Item(plain, 3, "is_valid"), 1);
    EXPECT_FALSE(Called("create 3:902 sent"));
}

TEST_F(RepostingTest, PeriodInitialisation)
{
    struct Row {
        const char* name;
        bool negative;       // a write-off takes the ware below zero
        bool allowIncorrect;
        std::deque<bool> answers;
        std::deque<std::string> inputs;
        bool failCreate;
        bool sliceSaved;
        int wareOpsLeft;
        const char* mark;  // a log line or a box that must be there
    };
    const Row rows[] = {
        {"ДА deletes the old documents and posts two new ones", false, false, {true}, {"ДА"}, false, true, 2,
         "Инициализация товародвижений проведена успешно."},
        {"да in lower case is not carried out", false, false, {true}, {"да"}, false, true, 3,
         "ИНИЦИАЛИЗАЦИЯ ДОКУМЕНТОВ НЕ ПРОВЕДЕНА"},
        {"a refused question keeps everything", false, false, {false}, {}, false, true, 3, ""},
        {"cancelling the typed confirmation ends the build", false, false, {true}, {}, false, false, 3, ""},
        {"a failed posting leaves every old document and is reported", false, false, {true}, {"ДА"}, true, true, 3,
         "Ошибка: Инициализация товародвижений не была проведена: ошибка проведения."},
        {"invalid wares without the option: no question", true, false, {}, {}, false, true, 3,
         "В срезе присутствуют некорректные товары. Инициализация не была проведена"},
        {"invalid wares with the option: asked and carried out", true, true, {true}, {"ДА"}, false, true, 2,
         "Инициализация товародвижений проведена успешно."},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Reopen("init" + std::to_string(++n));
        log.clear();
        allowIncorrect = r.allowIncorrect;
        AddWare(1);
        docs_->Add(Doc(data::kDocReception, 1, At(1), {L(1, 5, 10, 0)}));
        TReplayDoc price = Doc(data::kDocRevaluation, 2, At(1.5), {L(1, 5, -1, 40, 0)});
        docs_->Add(price);
        docs_->Add(Doc(data::kDocWriteOff, 3, At(2), {L(1, r.negative ? 6 : 1, 10, 40)}));
        docs_->failCreate = r.failCreate;
        testing::TBoxes boxes;
        boxes.answers = r.answers;
        boxes.inputs = r.inputs;
        const int code = Make(false, At(3), true);
        EXPECT_EQ(code > 0, r.sliceSaved) << ::testing::PrintToString(log);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM wareOps"), r.wareOpsLeft);
        if (*r.mark) {
            const bool inLog = Logged(r.mark);
            const bool inBox = std::find(boxes.shown.begin(), boxes.shown.end(), r.mark) != boxes.shown.end();
            EXPECT_TRUE(inLog || inBox) << r.mark;
        }
        if (r.wareOpsLeft == 2) {
            const TReplayDoc* count = docs_->Find(data::kDocInventory, 900);
            const TReplayDoc* prices = docs_->Find(data::kDocRevaluation, 901);
            ASSERT_NE(count, nullptr);
            ASSERT_NE(prices, nullptr);
            EXPECT_EQ(count->DocNo, "Инвентаризация");
            EXPECT_EQ(prices->DocNo, "Назначение розн. цен");
            EXPECT_NEAR(count->DateTime.Value(), (At(3) - 2 * kSecond).Value(), 1e-9);
            EXPECT_DOUBLE_EQ(count->Lines[0].Quantity, r.negative ? -1 : 4);
            EXPECT_DOUBLE_EQ(count->Lines[0].SelfPrice, 10);
            EXPECT_DOUBLE_EQ(prices->Lines[0].RetPrice, 40);
            EXPECT_DOUBLE_EQ(prices->Lines[0].Quantity, r.negative ? -1 : 4);
        }
    }
}

// A re-posting build disables the slices from its moment on before it
// knows whether it will make one. A period closing at a moment before
// every document (the closing form offers today 00:00) made no slice and
// left every slice after that moment disabled, the opening stock's too:
// the balance sheet then asked for a re-posting, which started from no
// slice. A build that makes no slice and writes nothing gives them back;
// one that wrote documents leaves them disabled, as the written documents
// need them rebuilt.
TEST_F(RepostingTest, ABuildThatMakesNoSliceAndWritesNothingLeavesTheSlicesActive)
{
    struct Row {
        const char* name;
        bool brokenDocument;   // a document whose lines cannot be loaded, before the moment
        bool correctedFirst;   // a write-off the build corrects and saves before the broken one
        int result;
        bool slicesActive;
    };
    const Row rows[] = {
        {"a closing before every document: empty, the slices stay active", false, false, -1, true},
        {"a build stopped by a document it cannot load, nothing written: active", true, false, -2, true},
        {"a build that saved a corrected document, then stopped: disabled", true, true, -2, false},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Reopen("noslice" + std::to_string(++n));
        log.clear();
        AddWare(1);
        // The stock of a later day in two slices, as the demo's opening one
        // and a later one stand.
        docs_->Add(Doc(data::kDocReception, 1, At(4), {L(1, 7, 10, 0)}));
        const int opening = Make(false, At(5));
        ASSERT_GT(opening, 0) << ::testing::PrintToString(log);
        docs_->Add(Doc(data::kDocReception, 2, At(6), {L(1, 3, 10, 0)}));
        const int later = Make(false, At(7));
        ASSERT_GT(later, opening);
        if (r.correctedFirst) {
            docs_->Add(Doc(data::kDocReception, 3, At(0.5), {L(1, 2, 10, 0)}));
            docs_->Add(Doc(data::kDocWriteOff, 4, At(0.6), {L(1, 1, 12, 0)}));
        }
        if (r.brokenDocument) {
            docs_->Add(Doc(data::kDocWriteOff, 5, At(0.8), {L(1, 1, 10, 0)}));
            docs_->docs.erase({0, 5});  // its header stays, its lines are gone
        }
        docs_->calls.clear();
        EXPECT_EQ(Make(true, At(1)), r.result) << ::testing::PrintToString(log);
        EXPECT_EQ(Called("save " + std::to_string(data::kDocWriteOff) + ":4"), r.correctedFirst);
        for (const int code : {opening, later})
            EXPECT_EQ(Count("SELECT is_active FROM wslices WHERE code = " + std::to_string(code)),
                      r.slicesActive ? 1 : 0)
                << "slice " << code;
        EXPECT_EQ(HaveDisabledSlicesUpTo(Sql(), At(8)), !r.slicesActive);
        EXPECT_DOUBLE_EQ(Item(later, 1, "quantity"), 10) << "the slice's own rows are kept either way";
    }
}

}  // namespace
}  // namespace warehouse::stock
