// The barcodes of a ware on the station database: the row checks in their
// order, the rights and the office's barcodes, the writes of "OK" with the
// events 51 and 63 read back, the scanner input, the workstation's texts,
// and a failing statement that leaves every barcode as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/events/catalogue_records.h"
#include "data/events/event_record.h"
#include "data/events/shop_event_log.h"
#include "data/shop/barcodes.h"
#include "data/shop/tests/shop_storage_fixture.h"
#include "platform/db/db_error.h"

namespace data {
namespace {

// Keeps each record as the bytes it was stored with and decodes them only when asked, so the tests
// check what a reader of the log would get, not the object the logic had in hand.
class TMemoryLog : public TShopEventLog {
public:
    TMemoryLog() : TShopEventLog(1) {}
    // Copies n bytes by length, so zero bytes inside a record survive and the caller's buffer may
    // go away after the call.
    void StoreDataRec(const void* r, std::size_t n) override { stored.emplace_back(static_cast<const char*>(r), n); }
    // Decodes the whole log anew on each call, in the order of storing; the caller owns the
    // records it gets.
    std::vector<std::unique_ptr<TDataRec>> Records() const
    {
        std::vector<std::unique_ptr<TDataRec>> out;
        for (const std::string& b : stored)
            out.push_back(TDataRec::EmitCompleteRecordFromMem(b.data(), static_cast<std::int64_t>(b.size())));
        return out;
    }
    std::vector<std::string> stored;
};

// Fails every statement that holds failOn, as a database would.
class TFailingAdapter final : public TShopStorageAdapter {
public:
    // failOn is copied here, so changing the fixture's string later has no effect on an adapter
    // that already exists.
    TFailingAdapter(db::IDeskConnection& c, const std::string& failOn) : inner_(c), failOn_(failOn) {}
    std::string BackEndName() const override { return inner_.BackEndName(); }
    bool IsFirebird() const override { return false; }
    // Reads are passed on unchecked; failOn is looked for in Exec alone.
    db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& p = {}) override
    {
        return inner_.Query(sql, p);
    }
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& p = {}) override
    {
        // The empty test comes first because find of an empty string succeeds at position 0, which
        // would make every Exec throw. The throw comes before the inner call, so the failing
        // statement itself changes nothing.
        if (!failOn_.empty() && sql.find(failOn_) != std::string::npos)
            throw db::EDatabaseError("отказ базы данных");
        return inner_.Exec(sql, p);
    }
    std::string ConvertBooleanForSQL(bool v) const override { return inner_.ConvertBooleanForSQL(v); }
    std::string DateTimeToSQL(rtl::TDateTime v) const override { return inner_.DateTimeToSQL(v); }
    rtl::Variant BoolValue(bool v) const override { return inner_.BoolValue(v); }
    rtl::Variant DateTimeValue(rtl::TDateTime v) const override { return inner_.DateTimeValue(v); }
    // Transactions go to the real connection, so a rollback after a thrown statement really takes
    // back the earlier ones.
    void StartTransaction() override { inner_.StartTransaction(); }
    void CommitTransaction() override { inner_.CommitTransaction(); }
    void RollbackTransaction() override { inner_.RollbackTransaction(); }
    bool InTransaction() override { return inner_.InTransaction(); }
    bool HasTable(const std::string& n) override { return inner_.HasTable(n); }

private:
    TDeskShopStorageAdapter inner_;
    std::string failOn_;
};

// Gives each test the seeded barcodes, an adapter that can fail, a log in memory and a scripted
// user. The logic under test is built from Context(), while Stored() and Events() look at the
// results without going through it.
class BarCodesTest : public testing::ShopStorageTest {
protected:
    void SetUp() override
    {
        ShopStorageTest::SetUp();
        // Ware 10 holds a barcode of its own and one from the office; ware 11
        // holds a barcode ware 10 may take too.
        Exec("INSERT INTO BarCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
             "('4600000000015', 10, 1, 1, 1), ('4600000000022', 10, 1, 6, 0), ('4600000000039', 11, 2, 1, 0)");
        // failOn is still empty here, so this adapter lets every statement through. A test that
        // wants a failure has to build another one.
        adapter = std::make_unique<TFailingAdapter>(*connection, failOn);
    }

    // The context holds plain pointers to the fixture's adapter and log, and its callbacks hold
    // this. It takes the adapter that exists at the time of the call, so a test that replaces the
    // adapter must do so before calling Context().
    TBarCodesContext Context(TBarCodeRights rights = TBarCodeRights::All(), bool mainStore = true)
    {
        TBarCodesContext c;
        c.Db = adapter.get();
        c.EventLog = &log;
        c.Rights = rights;
        c.MainStore = mainStore;
        // Records the question and replies with the value answer has at that moment, so a test may
        // change the reply after the logic is built. The second argument is ignored.
        c.Confirm = [this](const std::string& q, bool) {
            questions.push_back(q);
            return answer;
        };
        c.Warn = [this](const std::string& w) { warnings.push_back(w); };
        return c;
    }
    // Reads the table over the connection itself, so it shows what was written and not what the
    // logic holds. The order is that of text: '04600000000053' comes before '4600000000015'. A
    // non-zero IsInternal adds " local".
    std::vector<std::string> Stored(std::int32_t ware)
    {
        std::vector<std::string> out;
        for (const auto& r :
             connection->Query("SELECT BarCode, IsInternal FROM BarCodes WHERE WareCode = ? ORDER BY BarCode",
                               {rtl::Variant(ware)})
                 .Rows)
            out.push_back(rtl::VarToStr(r[0]) + (rtl::VarToInt(r[1]) ? " local" : ""));
        return out;
    }
    // Turns the log into short texts that compare in order: ware 10, code 96385074, multiplier 10
    // and unit 1 give "51 10 96385074 x10 u1". The quantity is cut to a whole number. Any other
    // record becomes "?", so an unexpected event fails the comparison instead of being passed
    // over.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> out;
        for (const auto& r : log.Records()) {
            if (auto* n = dynamic_cast<TNewBarCodeRec*>(r.get()))
                out.push_back("51 " + std::to_string(n->wc) + " " + n->bc + " x" + std::to_string(int(n->qty)) +
                              " u" + std::to_string(n->aux));
            else if (auto* d = dynamic_cast<TBarcodeDeletedRec*>(r.get()))
                out.push_back("63 " + std::to_string(d->wc) + " " + d->bc);
            else
                out.push_back("?");
        }
        return out;
    }
    // Tells three outcomes apart: no stop gives "", a stop with a text gives that text, and a stop
    // without one gives a marker. Without the marker a silent refusal would look like success.
    static std::string StopText(const std::optional<TBarCodeStop>& stop)
    {
        return stop ? (stop->Text.empty() ? "<молча>" : stop->Text) : "";
    }

    // Read when an adapter is built, not when a statement runs.
    std::string failOn;
    std::unique_ptr<TFailingAdapter> adapter;
    TMemoryLog log;
    std::vector<std::string> questions, warnings;
    // The reply to every question; yes unless a test says otherwise.
    bool answer = true;
};

// One typed row posted on ware 10: what stops it, and what was asked.
struct RowCase {
    const char* name;
    std::string barcode;
    double multiplier;
    bool answer;
    bool markScanned;
    // Goes into the row's DontPropagate; when false, the barcode is meant for the office too and
    // needs globalRight.
    bool local;
    bool globalRight;
    std::string stop;      // "" posted, "<молча>" a silent stop
    std::string question;  // the one question asked, "" none
    std::string rowAfter;  // the row's barcode afterwards
};

TEST_F(BarCodesTest, RowChecksRunInTheirOrder)
{
    // The two format questions are taken from the variant, while the other texts are spelled out
    // and must match to the letter.
    const std::string invalid = TBarCodesVariant::Warehouse().InvalidText;
    const std::string nonStandard = TBarCodesVariant::Warehouse().NonStandardText;
    const std::string otherWares = "Такой штрих-код уже используется для других товаров (коды товаров: 11)\n\rВсе "
                                   "равно продолжить?";
    // The first case breaks two rules at once, a zero multiplier and an empty code, and expects
    // the multiplier's text, which fixes the order of those checks. For 4600000000046 the EAN-13
    // sum is 4 + 3 * (6 + 4) = 34, so the check digit is 6 and the same code ending in 7 raises
    // the question. Fourteen digits raise it too, unless a marking scan supplied them; that
    // exception does not reach other lengths such as 12345.
    const std::vector<RowCase> cases = {
        {"zero multiplier before an empty code", "", 0, true, false, true, true,
         "Неправильный коэффициент пересчёта\nКоэффициент пересчёта должен быть больше нуля", "", ""},
        {"negative multiplier", "4600000000046", -1, true, false, true, true,
         "Неправильный коэффициент пересчёта\nКоэффициент пересчёта должен быть больше нуля", "", "4600000000046"},
        {"blank code", "   ", 1, true, false, true, true, "Не введен штрих-код", "", "   "},
        {"a row of this ware holds it", " 4600000000015 ", 1, true, false, true, true,
         "Такой штрих-код уже присутствует у данного товара", "", " 4600000000015 "},
        {"another ware holds it, yes", "4600000000039", 1, true, false, true, true, "", otherWares, "4600000000039"},
        {"another ware holds it, no clears the code", "4600000000039", 1, false, false, true, true, "<молча>",
         otherWares, ""},
        {"valid EAN-13", "4600000000046", 1, true, false, true, true, "", "", "4600000000046"},
        {"valid EAN-8 trimmed", " 96385074 ", 1, true, false, true, true, "", "", "96385074"},
        {"bad check digit, yes", "4600000000047", 1, true, false, true, true, "", invalid, "4600000000047"},
        {"bad check digit, no", "4600000000047", 1, false, false, true, true, "<молча>", invalid, "4600000000047"},
        {"14 digits typed by hand", "04600000000046", 1, true, false, true, true, "", invalid, "04600000000046"},
        {"14 digits after a marking scan", "04600000000046", 1, true, true, true, true, "", "", "04600000000046"},
        {"other length, yes", "12345", 1, true, false, true, true, "", nonStandard, "12345"},
        {"other length, no", "12345", 1, false, false, true, true, "<молча>", nonStandard, "12345"},
        {"other length even after a marking scan", "12345", 1, true, true, true, true, "", nonStandard, "12345"},
        {"global without the right", "4600000000046", 1, true, false, false, false,
         "Вам запрещено создавать штрих-коды, передаваемые в офис", "", "4600000000046"},
        {"local without the global right", "4600000000046", 1, true, false, true, false, "", "", "4600000000046"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and lives through the whole loop, so the questions of
        // the case before must go.
        questions.clear();
        answer = c.answer;
        TBarCodeRights rights = TBarCodeRights::All();
        rights.CreateGlobal = c.globalRight;
        TBarCodesLogic logic(Context(rights));
        // A new logic for each case starts again from the stored rows. Post does not write to the
        // table: 4600000000046 is posted in several cases and is never refused as a duplicate.
        logic.Open(10, "Чай", "", -1, 1);
        ASSERT_TRUE(logic.Append());
        // Sets by hand the flag that a marking scan would set.
        logic.SetMarkScanned(c.markScanned);
        TBarCodeRow& row = logic.PendingRow();
        row.BarCode = c.barcode;
        row.Multiplier = c.multiplier;
        row.DontPropagate = c.local;
        EXPECT_EQ(StopText(logic.Post()), c.stop);
        EXPECT_EQ(questions, c.question.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.question});
        // The new row stands after the two stored ones, so it is the last, at index 2.
        const std::size_t last = logic.Rows().size() - 1;
        // Shows what becomes of the typed text. A posted code is trimmed, a refused one keeps its
        // spaces, and "no" to the question about another ware empties it, while "no" to a format
        // question leaves it.
        EXPECT_EQ(logic.Rows()[last].BarCode, c.rowAfter);
        // A refused row stays in edit; a posted one does not.
        EXPECT_EQ(logic.Pending().has_value(), !c.stop.empty());
    }
}

// Without a user's input, a new row is local or global by the kind of store, and its unit is the
// one given to Open.
TEST_F(BarCodesTest, NewRowsTakeTheDefaultsOfTheMode)
{
    struct Case {
        const char* name;
        bool mainStore;
        std::int32_t unit;
        bool local;
        std::int32_t rowUnit;
    } cases[] = {
        {"main store: global, the given unit", true, 2, false, 2},
        {"local store: local, the ware's unit", false, -1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBarCodesLogic logic(Context(TBarCodeRights::All(), c.mainStore));
        // A unit of -1 stands for the ware's own: the second case passes -1 and its row gets unit
        // 1, while the first passes 2 and keeps it.
        logic.Open(10, "Чай", "", c.unit, 1);
        EXPECT_EQ(logic.LocalColumnVisible(), !c.mainStore);
        const auto at = logic.Append();
        ASSERT_TRUE(at);
        const TBarCodeRow& row = logic.Rows()[*at];
        EXPECT_EQ(row.IsInternal, c.local);
        EXPECT_EQ(row.DontPropagate, c.local);
        EXPECT_TRUE(row.IsAdded && row.IsChanged);
        EXPECT_EQ(row.UnitCode, c.rowUnit);
        EXPECT_EQ(row.Multiplier, 1);
    }
}

// Either of the first two rights lets rows be added, so "edit only" may insert as well. Changing
// and deleting stored rows need the edit right.
TEST_F(BarCodesTest, CaptionsAndWhatTheRightsAllow)
{
    struct Case {
        const char* name;
        TBarCodeRights rights;
        std::string caption;
        bool insert, edit, remove;
    } cases[] = {
        {"both rights", {true, true, true}, "Штрих-коды/GTIN", true, true, true},
        {"create only", {true, false, true}, "Штрих-коды/GTIN (ТОЛЬКО СОЗДАНИЕ)", true, false, false},
        {"edit only", {false, true, true}, "Штрих-коды/GTIN (ТОЛЬКО РЕДАКТИРОВАНИЕ)", true, true, true},
        {"neither", {false, false, false}, "Штрих-коды/GTIN (ТОЛЬКО ПРОСМОТР)", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBarCodesLogic logic(Context(c.rights));
        // The third argument is a code scanned before the list was opened; it becomes a third row
        // when rows may be added and is dropped otherwise.
        logic.Open(10, "Чай", "4600000000046", -1, 1);
        EXPECT_EQ(logic.Caption(), c.caption);
        EXPECT_EQ(logic.CanInsert(), c.insert);
        EXPECT_EQ(logic.CanEdit(), c.edit);
        EXPECT_EQ(logic.CanDelete(), c.remove);
        // The scanned code is appended only where rows may be added.
        EXPECT_EQ(logic.Rows().size(), c.insert ? 3u : 2u);
        // Ends any edit that is under way, so that the next call is judged by the rights alone.
        logic.Cancel();
        EXPECT_EQ(StopText(logic.Edit(0)), c.edit ? "" : "<молча>");
        logic.Cancel();
        // A refused deletion gives its reason, while a refused edit above is silent.
        EXPECT_EQ(StopText(logic.Delete(0)), c.remove ? "" : "Не достаточно прав для выполнения действия.");
    }
}

TEST_F(BarCodesTest, TheOfficesBarcodesAtALocalStoreStayAsTheyAre)
{
    // Row 1 ('...022') came from the office.
    struct Case {
        const char* name;
        bool singleObject;
        std::string edit, remove;
    } cases[] = {
        {"several trade objects", false, "Этот штрих-код изменять нельзя", "Этот штрих-код удалить нельзя"},
        {"a single trade object", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule applies outside the main store, hence the false; all rights are granted, so a
        // refusal can come only from where the barcode was made.
        TBarCodesContext context = Context(TBarCodeRights::All(), false);
        context.SingleTradeObject = c.singleObject;
        TBarCodesLogic logic(context);
        logic.Open(10, "Чай", "", -1, 1);
        // Makes sure that index 1 is the office's barcode, since the checks below go by index.
        ASSERT_EQ(logic.Rows()[1].BarCode, "4600000000022");
        EXPECT_EQ(logic.LocalColumnReadOnly(), !c.singleObject);
        EXPECT_EQ(logic.RowLooksEditable(1), c.singleObject);
        EXPECT_TRUE(logic.RowLooksEditable(0));
        EXPECT_EQ(StopText(logic.Edit(1)), c.edit);
        // With a single trade object the edit has begun, and it must end before the same row is
        // deleted.
        logic.Cancel();
        EXPECT_EQ(StopText(logic.Delete(1)), c.remove);
        // The store's own barcode may always change.
        EXPECT_EQ(StopText(logic.Edit(0)), "");
    }
}

// Walks four changes through one Accept: a replaced text, a deletion, a new global code and a new
// local one.
TEST_F(BarCodesTest, OkWritesTheChangesAndTheirEventsInTheMainStore)
{
    TBarCodesLogic logic(Context());
    logic.Open(10, "Чай", "", -1, 1);
    // Changing a stored barcode's text replaces it; deleting writes event 63;
    // a new global barcode writes event 51; a new local one writes nothing.
    ASSERT_EQ(StopText(logic.Edit(0)), "");
    logic.PendingRow().BarCode = "4600000000046";
    ASSERT_EQ(StopText(logic.Post()), "");
    // The replaced barcode keeps its place at index 0, so index 1 is still the office's.
    ASSERT_EQ(StopText(logic.Delete(1)), "");
    ASSERT_TRUE(logic.Append());
    logic.PendingRow().BarCode = "96385074";
    logic.PendingRow().Multiplier = 10;
    ASSERT_EQ(StopText(logic.Post()), "");
    ASSERT_TRUE(logic.Append());
    logic.PendingRow().BarCode = "4600000000053";
    logic.PendingRow().DontPropagate = true;
    // The last row was never posted by the test; Accept posts the row in edit before it writes,
    // which is why 4600000000053 is stored below.
    ASSERT_EQ(StopText(logic.Accept()), "");
    EXPECT_EQ(Stored(10), (std::vector<std::string>{"4600000000046 local", "4600000000053 local", "96385074"}));
    // Both deletions come ahead of the new barcode. The replaced code is announced as deleted
    // although it was local, and the deletion of 4600000000022 follows it.
    EXPECT_EQ(Events(), (std::vector<std::string>{"63 10 4600000000015", "63 10 4600000000022",
                                                  "51 10 96385074 x10 u1"}));
    // The replaced barcode was local and stays so: no event 51 for it.
}

TEST_F(BarCodesTest, ALocalBarcodeMadeGlobalIsAnnounced)
{
    TBarCodesLogic logic(Context());
    logic.Open(10, "Чай", "", -1, 1);
    ASSERT_EQ(StopText(logic.Edit(0)), "");
    // The text stays the same, so the barcode is not announced as deleted; it loses its local mark
    // and goes out as new, with its stored multiplier 1 and unit 1.
    logic.PendingRow().DontPropagate = false;
    ASSERT_EQ(StopText(logic.Accept()), "");
    EXPECT_EQ(Stored(10), (std::vector<std::string>{"4600000000015", "4600000000022"}));
    EXPECT_EQ(Events(), (std::vector<std::string>{"51 10 4600000000015 x1 u1"}));
}

// The row leaves the table just as in the main store, but without the event 63 that would be
// written there.
TEST_F(BarCodesTest, OutsideTheMainStoreADeletionIsNotAnnounced)
{
    TBarCodesContext context = Context(TBarCodeRights::All(), false);
    TBarCodesLogic logic(context);
    logic.Open(10, "Чай", "", -1, 1);
    ASSERT_EQ(StopText(logic.Delete(0)), "");
    ASSERT_EQ(StopText(logic.Accept()), "");
    EXPECT_EQ(Stored(10), (std::vector<std::string>{"4600000000022"}));
    EXPECT_TRUE(Events().empty());
}

TEST_F(BarCodesTest, ABarcodeOfAnotherWareBelongsToBothAfterYes)
{
    TBarCodesLogic logic(Context());
    logic.Open(10, "Чай", "", -1, 1);
    ASSERT_TRUE(logic.Append());
    logic.PendingRow().BarCode = "4600000000039";
    // Accept runs the row checks on the row in edit, and the fixture's default answer says yes to
    // the question about ware 11. The same code then stands in two rows of the table, one for each
    // ware.
    ASSERT_EQ(StopText(logic.Accept()), "");
    EXPECT_EQ(Stored(11), (std::vector<std::string>{"4600000000039"}));
    EXPECT_EQ(Stored(10),
              (std::vector<std::string>{"4600000000015 local", "4600000000022", "4600000000039"}));
}

TEST_F(BarCodesTest, AFailingStatementLeavesEveryBarcodeAndTellsNobody)
{
    // Matched as plain text, so it must be spelled as the logic spells its statement; otherwise
    // nothing throws and the test fails at EXPECT_THROW.
    failOn = "INSERT INTO BarCodes";
    // The adapter from SetUp holds a copy of the empty failOn, so a new one is needed, and it must
    // be in place before Context() takes its pointer.
    adapter = std::make_unique<TFailingAdapter>(*connection, failOn);
    TBarCodesLogic logic(Context());
    logic.Open(10, "Чай", "", -1, 1);
    ASSERT_EQ(StopText(logic.Delete(1)), "");
    ASSERT_TRUE(logic.Append());
    logic.PendingRow().BarCode = "4600000000046";
    // The error reaches the caller of Accept as an exception, not as a stop with a text.
    EXPECT_THROW(logic.Accept(), db::EDatabaseError);
    // The deletion before the failing insert went back with it.
    EXPECT_EQ(Stored(10), (std::vector<std::string>{"4600000000015 local", "4600000000022"}));
    // In the main store the deletion would have given event 63. The memory log cannot take a
    // record back, so an empty log means that nothing was stored in it before the writes had
    // succeeded.
    EXPECT_TRUE(Events().empty());
}

TEST_F(BarCodesTest, ScannedTexts)
{
    // A GS1 code: 01 leads the 14-digit GTIN 04600000000046, and 21 leads the serial number. The
    // GTIN alone becomes the barcode, with its leading zero kept.
    const std::string marking = "0104600000000046" "21" "ABCDEFGHIJK";
    struct Case {
        const char* name;
        std::string scanned;
        bool answer;
        // With 0 the group has no marking type: a marking scan then warns but still adds its row.
        std::int32_t markType;
        std::string stop;
        std::vector<std::string> rows;  // the barcodes afterwards
        std::vector<std::string> asked;
        std::vector<std::string> warned;
        bool markScanned;
    } cases[] = {
        {"letters", "ABCDEFGH", true, 1, "неизвестный штрих-код",
         {"4600000000015", "4600000000022"}, {}, {}, false},
        {"this ware's own: located only", "4600000000022", true, 1, "", {"4600000000015", "4600000000022"}, {},
         {}, false},
        {"a new code is appended", "4600000000046", true, 1, "",
         {"4600000000015", "4600000000022", "4600000000046"}, {}, {}, false},
        {"a marking code reduces to its GTIN", marking, true, 1, "",
         {"4600000000015", "4600000000022", "04600000000046"}, {}, {}, true},
        {"a marking scan in a group without a marking type", marking, true, 0, "",
         {"4600000000015", "4600000000022", "04600000000046"}, {}, {kNoMarkTypeText}, true},
        {"another ware's, no", "4600000000039", false, 1, "", {"4600000000015", "4600000000022"},
         {"Такой штрих-код уже задан для товара Кофе\nНазначить этот штрих-код?"}, {}, false},
        {"another ware's, yes", "4600000000039", true, 1, "",
         {"4600000000015", "4600000000022", "4600000000039"},
         {"Такой штрих-код уже задан для товара Кофе\nНазначить этот штрих-код?"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        warnings.clear();
        // "No" to a scanned code of another ware adds no row at all, unlike a typed row, which
        // stays in the list with its code emptied.
        answer = c.answer;
        TBarCodesLogic logic(Context());
        logic.Open(10, "Чай", "", -1, c.markType);
        const auto result = logic.Scan(c.scanned);
        EXPECT_EQ(StopText(result.Stop), c.stop);
        std::vector<std::string> rows;
        for (const auto& r : logic.Rows())
            rows.push_back(r.BarCode);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(questions, c.asked);
        EXPECT_EQ(warnings, c.warned);
        // Set by the two marking scans alone; this flag is what later lets a 14-digit code be
        // posted without a question.
        EXPECT_EQ(logic.MarkScanned(), c.markScanned);
    }
}

TEST_F(BarCodesTest, AScanFillsTheEmptyRowBeingTyped)
{
    TBarCodesLogic logic(Context());
    logic.Open(10, "Чай", "", -1, 1);
    const auto at = logic.Append();
    ASSERT_TRUE(at);
    // The scan goes into the row being typed and returns its index, so no second row is added.
    EXPECT_EQ(logic.Scan("4600000000046").Row, at);
    EXPECT_EQ(logic.PendingRow().BarCode, "4600000000046");
    // A row that already holds text keeps it.
    EXPECT_EQ(logic.Scan("96385074").Row, at);
    EXPECT_EQ(logic.PendingRow().BarCode, "4600000000046");
}

// A new ware's barcodes live in a list that the caller hands in and takes back with NewWareList();
// Accept checks the rows but leaves the table alone.
TEST_F(BarCodesTest, ANewWaresListIsRebuiltAndNothingIsWritten)
{
    TBarCodesLogic logic(Context(TBarCodeRights::All(), false));
    logic.OpenForNewWare("Новый", {{"4600000000046", 1, 1, true}}, 1, 1);
    EXPECT_TRUE(logic.CanInsert());
    ASSERT_TRUE(logic.Append());
    logic.PendingRow().BarCode = "96385074";
    logic.PendingRow().Multiplier = 6;
    // Outside the main store a new row starts as local, so the mark has to be cleared to see a
    // global one come back in the list.
    logic.PendingRow().DontPropagate = false;
    ASSERT_EQ(StopText(logic.Accept()), "");
    const auto list = logic.NewWareList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].BarCode, "4600000000046");
    EXPECT_TRUE(list[0].Local);
    EXPECT_EQ(list[1].BarCode, "96385074");
    EXPECT_EQ(list[1].Multiplier, 6);
    EXPECT_FALSE(list[1].Local);
    // The three rows are those inserted in SetUp.
    EXPECT_EQ(rtl::VarToInt(connection->Query("SELECT COUNT(*) FROM BarCodes").Rows[0][0]), 3);
    // Without the edit right the list cannot change.
    TBarCodesLogic viewOnly(Context({true, false, true}, false));
    viewOnly.OpenForNewWare("Новый", {}, 1, 1);
    EXPECT_FALSE(viewOnly.CanInsert());
}

TEST_F(BarCodesTest, TheWorkstationsVariant)
{
    TBarCodesContext context = Context(TBarCodeRights::All(), false);
    context.Variant = TBarCodesVariant::Station();
    context.SingleTradeObject = true;  // changes nothing at the workstation
    TBarCodesLogic logic(context);
    // The last argument, 0, is the group without a marking type, which in the other variant makes
    // a marking scan warn.
    logic.Open(10, "Чай", "", -1, 0);
    EXPECT_EQ(logic.Caption(), "Штрих-коды");
    EXPECT_EQ(logic.Title(), "Штрих-коды для Чай");
    EXPECT_EQ(StopText(logic.Edit(1)), "Это штрих-код изменять нельзя");
    EXPECT_EQ(StopText(logic.Delete(1)), "Этот штрих-код удалить нельзя");
    // Another ware's barcode is not asked about; a duplicate has its text.
    ASSERT_TRUE(logic.Append());
    logic.PendingRow().BarCode = "4600000000015";
    EXPECT_EQ(StopText(logic.Post()), "Повторяющийся штрих-код (или GTIN)");
    // The refused row is still in edit, so its text is simply replaced and posted again.
    logic.PendingRow().BarCode = "4600000000039";
    EXPECT_EQ(StopText(logic.Post()), "");
    EXPECT_TRUE(questions.empty());
    ASSERT_TRUE(logic.Append());
    logic.PendingRow().BarCode = "12345";
    // Takes effect at once, because the callback reads answer when it is asked.
    answer = false;
    EXPECT_EQ(StopText(logic.Post()), "<молча>");
    EXPECT_EQ(questions, (std::vector<std::string>{TBarCodesVariant::Station().NonStandardText}));
    // Drops the refused 12345. If it stayed in edit, the scan below would land on a row that
    // already holds text and be lost.
    logic.Cancel();
    // No marking-type warning at the workstation.
    logic.Scan("0104600000000053" "21" "SERIAL12345");
    EXPECT_TRUE(warnings.empty());
    // answer is still false, so a question about the 14 scanned digits would have stopped this;
    // the marking scan spares them from it.
    ASSERT_EQ(StopText(logic.Accept()), "");
    // Both new barcodes are local, the default outside the main store, and the office's barcode is
    // still there after its refused edit and deletion.
    EXPECT_EQ(Stored(10), (std::vector<std::string>{"04600000000053 local", "4600000000015 local", "4600000000022",
                                                    "4600000000039 local"}));
}

}  // namespace
}  // namespace data
