// Counting with the scanner: scans come through the program's barcode
// router, queued for the main thread, into the stock count editor; the
// quantity dialog is scripted and runs the queued calls as its modal loop
// would.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/headless_dispatcher.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/inventory_editor.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/shell/barcode_routing.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;

constexpr char kScanA[] = "4600000000013";  // ware 101, one a scan
constexpr char kScanB[] = "4600000000020";  // ware 102, 0.5 a scan

// Declared ahead because the fixture's scripts take this dialog by reference, while the dialog in
// turn keeps a reference to the fixture.
class TScriptedQtyEntry;

class InventoryScan : public warehouse::testing::KindsTest {
public:
    void SetUp() override
    {
        KindsTest::SetUp();
        // The dispatcher in place before the test is kept so that TearDown can put it back.
        previous = rtl::SetUiDispatcher(&dispatcher);
        router = std::make_unique<TBarCodeRouter>(
            dispatcher, holder, [] { return true; }, [](const std::string&) {});
    }
    void TearDown() override
    {
        // The router was built on this fixture's dispatcher and holder, so it goes before the
        // earlier dispatcher returns.
        router.reset();
        rtl::SetUiDispatcher(previous);
        KindsTest::TearDown();
    }
    TInventoryEnv Env();
    // Drains until a pass handles nothing, so calls queued by other queued calls are served too. A
    // dialog script may call it as well: the scan is then delivered while the outer Scan is still
    // running.
    void Scan(const std::string& code)
    {
        router->BarCodeReady(code);
        while (dispatcher.ProcessPending() > 0) {
        }
    }
    // The editor listening on the holder, as the window makes it listen.
    void Listen(TInventoryEditor& e)
    {
        // The editor is captured by reference, so no scan may come after it is gone. A test whose
        // editor dies before its last scan has to detach the listener first.
        listener = holder.Attach([&e](const std::string& code) { e.InputBarcode(code); });
    }

    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previous = nullptr;
    TBarCodeHolder holder;
    std::unique_ptr<TBarCodeRouter> router;
    std::int32_t listener = 0;
    TFakePrompts prompts;
    // What each opened dialog does, by ware; the default accepts.
    std::map<std::int32_t, std::function<bool(TScriptedQtyEntry&)>> scripts;
    // Filled as a dialog opens, while finalTexts is filled as it ends. With one dialog opened
    // inside another, the same index in the two lists would mean different dialogs.
    std::vector<std::int32_t> opened;
    std::vector<std::string> finalTexts;
};

class TScriptedQtyEntry final : public IInventoryQtyEntry {
public:
    explicit TScriptedQtyEntry(InventoryScan& test) : test_(test) {}
    // Seeds the logic with the scan's quantity, runs the ware's script, drains the queue and only
    // then decides. The caller's qty is written only on acceptance, so a refusal or an unreadable
    // text leaves it as it came.
    bool Exec(std::int32_t ware, const std::string& barcode, double existing, double& qty,
              const std::string&) override
    {
        logic.Start(ware, barcode, qty);
        existingText = TQtyEntryLogic::ExistingText(existing);
        test_.opened.push_back(ware);
        bool accept = true;
        const auto script = test_.scripts.find(ware);
        if (script != test_.scripts.end()) accept = script->second(*this);
        // Calls the script left queued run before the verdict, so a confirmation among them still
        // counts.
        while (test_.dispatcher.ProcessPending() > 0) {  // the modal loop serves the queue
        }
        test_.finalTexts.push_back(logic.Text());
        // A confirmation outweighs a script that returned false; without one, that false cancels
        // the dialog.
        if (!accept && !confirmed_) return false;
        std::string error;
        const auto value = logic.Result(error);
        if (!value) return false;
        qty = *value;
        return true;
    }
    void IncQty(double x) override { logic.IncQty(x); }
    bool QtyChanged() const override { return logic.QtyChanged(); }
    // Only marks the dialog; Exec reads the mark after the queue is empty. Nothing clears it,
    // which works because makeQtyEntry builds a new dialog on each call.
    void Confirm() override { confirmed_ = true; }
    std::int32_t WareCode() const override { return logic.wareCode; }
    const std::string& Barcode() const override { return logic.barcode; }
    double ScanQty() const override { return logic.scanQty; }

    TQtyEntryLogic logic;
    std::string existingText;

private:
    InventoryScan& test_;
    bool confirmed_ = false;
};

TInventoryEnv InventoryScan::Env()
{
    TInventoryEnv env;
    env.findWareByBarcode = [](const std::string& code) {
        if (code == kScanA) return TInventoryScanWare{101, false, 1};
        if (code == kScanB) return TInventoryScanWare{102, false, 0.5};
        // Any other code yields a default-constructed ware, which the editor must take as not
        // found.
        return TInventoryScanWare{};
    };
    env.makeQtyEntry = [this] { return std::make_unique<TScriptedQtyEntry>(*this); };
    return env;
}

TEST_F(InventoryScan, ThreeScansIntoTheOpenDialog)
{
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    e.scanMode = e.askQtyDuringScan = true;
    Listen(e);
    // The opening scan gives 1 and the two scans made inside the dialog add 1 each, so the text
    // ends at 3 and no second dialog opens.
    scripts[101] = [this](TScriptedQtyEntry&) {
        Scan(kScanA);
        Scan(kScanA);
        return true;
    };
    Scan(kScanA);
    ASSERT_EQ(opened, (std::vector<std::int32_t>{101}));
    EXPECT_EQ(finalTexts[0], "3");
    ASSERT_EQ(e.Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].newQuantity, 3);
    EXPECT_TRUE(e.Pending().empty());
    EXPECT_TRUE(e.IsAutomatic(101));
}

TEST_F(InventoryScan, ScanAfterATypedNumberIsRefusedAndTheNumberKept)
{
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    e.scanMode = e.askQtyDuringScan = true;
    Listen(e);
    scripts[101] = [this](TScriptedQtyEntry& d) {
        // The typed 7 differs from the scanned total of 1, so the number counts as changed and
        // both following scans are turned away.
        d.logic.SetText("7");
        Scan(kScanA);
        Scan(kScanB);  // another ware while a changed number waits: refused too
        return true;
    };
    Scan(kScanA);
    EXPECT_EQ(finalTexts[0], "7");
    EXPECT_TRUE(prompts.Shown(std::string("error: ") + kInventoryBarcodeRefused));
    ASSERT_EQ(e.Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].newQuantity, 7);
    EXPECT_EQ(opened, (std::vector<std::int32_t>{101}));
}

TEST_F(InventoryScan, ScanOfAnotherWareAcceptsTheOpenDialogThenOpensItsOwn)
{
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    e.scanMode = e.askQtyDuringScan = true;
    Listen(e);
    scripts[101] = [this](TScriptedQtyEntry&) {
        Scan(kScanB);
        return false;  // only the queued confirmation accepts it
    };
    Scan(kScanA);
    EXPECT_EQ(opened, (std::vector<std::int32_t>{101, 102}));
    ASSERT_EQ(e.Lines().size(), 2u);
    // Ware 101 keeps its single scan of 1. Ware 102 has no script, so its dialog accepts by
    // default with 0.5.
    EXPECT_DOUBLE_EQ(*e.Lines()[e.Find(101)].newQuantity, 1);
    EXPECT_DOUBLE_EQ(*e.Lines()[e.Find(102)].newQuantity, 0.5);
}

TEST_F(InventoryScan, ScanModeDecidesWhetherTheCountGrows)
{
    struct TCase {
        bool scanMode;
        std::optional<double> want;
    };
    // Without scan mode, two scans list the ware but leave its new quantity unset; with it they
    // add up, 1 + 1 = 2. Neither case opens a dialog, as askQtyDuringScan is not switched on.
    for (const TCase c : {TCase{false, std::nullopt}, TCase{true, 2.0}}) {
        TInventoryEditor e(prompts, Env());
        e.NewDocument();
        e.scanMode = c.scanMode;
        Listen(e);
        Scan(kScanA);
        Scan(kScanA);
        // The holder outlives this pass's editor, so a listener left attached would call a
        // destroyed editor on the next pass's scans.
        holder.Detach(listener);
        ASSERT_EQ(e.Lines().size(), 1u) << c.scanMode;
        EXPECT_EQ(e.Lines()[0].newQuantity, c.want) << c.scanMode;
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(InventoryScan, UnknownBarcodeAndReadOnlyChangeNothing)
{
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    e.scanMode = true;
    Listen(e);
    Scan("4600000000099");
    EXPECT_TRUE(prompts.Shown("info: Товар со штрих-кодом (или GTIN) 4600000000099 не найден"));
    EXPECT_TRUE(e.Lines().empty());
    // Ware 101 is known but not listed, so a read-only document answers with a message where an
    // editable one would gain a line.
    e.SetReadOnly(true);
    Scan(kScanA);
    EXPECT_TRUE(prompts.Shown("info: В позициях нет товара \"Товар 101\""));
    EXPECT_TRUE(e.Lines().empty());
}

TEST_F(InventoryScan, TerminalAddsToTheListedCount)
{
    TInventoryEditor e(prompts, Env());
    e.NewDocument();
    e.InsertPicked(101);
    e.SetNewQuantity(0, 3);
    // The one scripted answer, a yes to the question about deleting the terminal's data.
    prompts.answers = {true};
    int printed = 0;
    // Ware 101 is listed with 3 and gets 2 more, making 5; ware 102 gets a new line with 4. The
    // two unknown codes are only counted in the warning. The callback must run once, between that
    // warning and the question.
    EXPECT_TRUE(e.TakeTerminalData({{101, 2}, {102, 4}}, {"111", "222"}, [&] {
        ++printed;
        EXPECT_TRUE(prompts.Shown("warning: ")) << "the warning comes first";
        EXPECT_FALSE(prompts.Shown("confirm: ")) << "the question comes after";
    }));
    EXPECT_EQ(printed, 1);
    ASSERT_EQ(e.Lines().size(), 2u);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].newQuantity, 5);
    EXPECT_DOUBLE_EQ(*e.Lines()[1].newQuantity, 4);
    EXPECT_DOUBLE_EQ(e.Lines()[1].oldQuantity, 0);
    EXPECT_FALSE(e.IsAutomatic(102));
    EXPECT_TRUE(prompts.Shown("warning: С ТСД принято неизвестных штрих-кодов: 2\r\nОни проигнорированы"));
    EXPECT_TRUE(prompts.Shown("confirm: Данные успешно считаны. Удалить данные из ТСД?"));
}

TEST(InventoryQtyEntry, TotalsAndChanges)
{
    TQtyEntryLogic q;
    q.Start(101, "x", 1.5);
    EXPECT_EQ(q.Text(), "1,5");
    // A scan moves the total and the value it is compared with together, so 1.5 + 1.5 = 3 does not
    // count as a change by the user.
    q.IncQty(1.5);
    EXPECT_EQ(q.Text(), "3");
    EXPECT_FALSE(q.QtyChanged());
    struct TCase {
        const char* text;
        bool changed;
        bool readable;
    };
    // Each text is compared with the scanned total of 3. Surrounding spaces and a difference of
    // 0.0004 are ignored, while 0.001 counts as a change. Unreadable or empty text counts as
    // changed too, and gives no result.
    for (const TCase c : {TCase{"3", false, true}, TCase{" 3,0004 ", false, true}, TCase{"3,001", true, true},
                          TCase{"abc", true, false}, TCase{"", true, false}}) {
        q.SetText(c.text);
        EXPECT_EQ(q.QtyChanged(), c.changed) << c.text;
        std::string error;
        EXPECT_EQ(q.Result(error).has_value(), c.readable) << c.text;
        if (!c.readable) {
            EXPECT_EQ(error.rfind("Неправильное количество: ", 0), 0u);
        }
    }
    // An existing quantity this small is treated as none, so no text is shown for it.
    EXPECT_EQ(TQtyEntryLogic::ExistingText(0.000001), "");
    EXPECT_EQ(TQtyEntryLogic::ExistingText(2.25), "Уже добавлено: 2,25");
}

}  // namespace
}  // namespace warehouse::editors
