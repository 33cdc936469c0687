// The terminal prices form's logic: the last terminal price per purse kept
// in the registry store and offered again only for the same product and
// station price, damaged values logged and ignored, the rows read back
// without the form, OK's refusal and what it stores, and the prices the
// terminal gets with and without the form.
#include <gtest/gtest.h>

#include "drivers/proccard/proccard_prices_form.h"
#include "drivers/proccard/proccard_term.h"
#include "drivers/proccard/tests/proccard_station_p.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"

namespace proccard::prices_form_test {
namespace {

using testing::ProccardStation;
using testing::PurseLine;

// Station code of the product. It is the first item of a stored price line and differs from the
// terminal's own product code, which is 3 in the rows below.
constexpr int kDiesel = 95;

// Each test on a registry of its own.
class Registry {
public:
    // Registry access made while the object lives goes to two folders under a fresh test folder,
    // so it has to be constructed before the first Put, Get or form of a test.
    explicit Registry(const std::string& name)
    {
        const std::string dir = os::testing::FreshTestFolder(name);
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
    }
    // Hands empty folder names back, so the folders of one case do not stay set for whatever runs
    // after it.
    ~Registry() { os::SetRegistryFolders("", ""); }
    // Opens the key through the form's own OpenKey, so the value lands exactly where the form will
    // look for it. The ASSERT inside ends only Put itself, not the calling test.
    static void Put(int termId, int purse, const std::string& value)
    {
        os::TRegistry r(os::RegRoot::CurrentUser);
        ASSERT_TRUE(TProccardPricesForm::OpenKey(r, termId));
        r.WriteString("purse" + std::to_string(purse), value);
    }
    // Spells the key path out instead of asking the form, so a changed path in the form shows up
    // as a failed comparison. A key that does not open gives an empty string, the same answer as
    // an empty value.
    static std::string Get(int termId, int purse)
    {
        os::TRegistry r(os::RegRoot::CurrentUser);
        if (!r.OpenKey("Software\\Nirtek Systems\\Proccard\\" + std::to_string(termId) + "\\PricesDlg", false))
            return {};
        return r.ReadString("purse" + std::to_string(purse));
    }
};

TEST(ProccardPricesForm, LastPriceComesBackOnlyForTheSameProductAndStationPrice)
{
    struct Case {
        const char* what;
        std::string stored;
        std::int64_t price;   // the row's terminal price, -1 none
        bool logged;
    };
    // A stored line holds the product code, the station price and the terminal price. Prices are
    // integers with four decimals, written with two and a comma: 524000 is "52,40" and 519000 is
    // "51,90". A line that is whole but belongs to another product or price is dropped silently,
    // while a short or non-numeric one is logged as well.
    const Case cases[] = {
        {"same", "\"95\",\"52,40\",\"51,90\"", 519000, false},
        {"other product", "\"92\",\"52,40\",\"51,90\"", -1, false},
        {"other station price", "\"95\",\"52,50\",\"51,90\"", -1, false},
        {"two items", "\"95\",\"52,40\"", -1, true},
        {"no number", "\"x\",\"52,40\",\"51,90\"", -1, true},
        {"not quoted: five items", "95,52,40,51,90", -1, false},
        {"empty", "", -1, false},
    };
    for (const Case& c : cases) {
        // The registry and the station are made anew for each case, since a value or a log line
        // left by one case would decide the next.
        Registry reg("proccard_prices_restore");
        ProccardStation st("proccard_prices_log", 5, "", {});  // the log hook
        // The empty case writes nothing at all, so it covers a purse that has no stored price yet.
        if (!c.stored.empty()) Registry::Put(7, 2, c.stored);
        TProccardPricesForm form(7);
        // The stored line has to be in place before this call, because the row is expected to
        // carry the restored price right after it.
        form.AddPurse(kDiesel, "ДТ", 3, "ДТ терм.", 2, 524000);
        ASSERT_EQ(form.Rows().size(), 1u);
        EXPECT_EQ(form.Rows()[0].termPrice.value_or(-1), c.price) << c.what;
        // The prefix carries the form's terminal number 7, not the station's 5, followed by
        // product 95 and purse 2.
        EXPECT_EQ(st.Logged("7: Ошибка при чтении последней цены на 95/2: \""), c.logged) << c.what;
        // Not shown: the row's price is the restored one, or the station's.
        form.First();
        // First, Eof and Next move a current row, and the accessors below read that row. With one
        // row, a single Next reaches the end.
        ASSERT_FALSE(form.Eof());
        EXPECT_EQ(form.ProccardProdPrice(), c.price >= 0 ? c.price : 524000) << c.what;
        EXPECT_EQ(form.ProdPrice(), 524000);
        EXPECT_EQ(form.ProccardPurseNo(), 2);
        EXPECT_EQ(form.ProccardProdCode(), 3);
        form.Next();
        EXPECT_TRUE(form.Eof());
    }
}

// Follows two purses through a refused OK and an accepted one, then opens new forms to see who
// gets the stored prices back.
TEST(ProccardPricesForm, OkNeedsEveryPriceAndStoresThemPerTerminal)
{
    Registry reg("proccard_prices_ok");
    TProccardPricesForm form(7);
    form.AddPurse(kDiesel, "ДТ", 3, "ДТ терм.", 2, 524000);
    form.AddPurse(92, "АИ-92", 4, "92 терм.", 5, 480000);
    form.Rows()[0].termPrice = 519000;
    EXPECT_EQ(form.StartRow(), 1) << "the first row without a terminal price";
    std::string error;
    int row = -1;
    EXPECT_FALSE(form.Ok(error, row));
    EXPECT_EQ(error, "Не задана цена терминала для АИ-92");
    EXPECT_EQ(row, 1);
    EXPECT_FALSE(form.CanClose());
    // Row 0 already had its price when OK refused because of row 1, so the empty value shows that
    // all rows are checked before the first one is written.
    EXPECT_EQ(Registry::Get(7, 2), "") << "nothing stored before OK succeeds";
    form.Rows()[1].termPrice = 475000;
    // With every row priced there is no row to point at, and StartRow falls back to 0.
    EXPECT_EQ(form.StartRow(), 0);
    ASSERT_TRUE(form.Ok(error, row));
    EXPECT_TRUE(form.CanClose());
    EXPECT_EQ(Registry::Get(7, 2), "\"95\",\"52,40\",\"51,90\"");
    EXPECT_EQ(Registry::Get(7, 5), "\"92\",\"48,00\",\"47,50\"");
    EXPECT_EQ(Registry::Get(8, 2), "") << "another terminal's purse 2 is its own";
    TProccardPricesForm other(8);
    other.AddPurse(kDiesel, "ДТ", 3, "ДТ терм.", 2, 524000);
    EXPECT_FALSE(other.Rows()[0].termPrice.has_value());
    // A second form for terminal 7 with the same product and station price gets 519000 back from
    // what OK stored.
    TProccardPricesForm again(7);
    again.AddPurse(kDiesel, "ДТ", 3, "ДТ терм.", 2, 524000);
    EXPECT_EQ(again.Rows()[0].termPrice.value_or(-1), 519000);
}

TEST(ProccardPricesForm, TheTerminalGetsThePricesTheFormLeaves)
{
    // Only "amp" together with a window brings the form up. With "ps" alone the window is set but
    // not called, and with "amp" but no window the station's price goes out unchanged.
    struct Case {
        const char* params;
        bool window;
        // Eight digits in hundredths, so the four-decimal price is divided by 100: 524000 becomes
        // 00005240 and 510000 becomes 00005100.
        std::string sent;  // price field of the "T" request of purse 1
        int shown;
    };
    const Case cases[] = {
        {"ps", true, "00005240", 0},
        {"ps;amp", false, "00005240", 0},
        {"ps;amp", true, "00005100", 1},
    };
    for (const Case& c : cases) {
        Registry reg("proccard_prices_sent");
        ProccardStation st("proccard_prices_term", 5, c.params, {PurseLine(kDiesel, 1, 1, "ДТ")});
        core::TIniSections ini;
        ASSERT_TRUE(core::TIniSections::LoadFile(st.dir + "/proccard.cfg", ini));
        TTermRecord term(5);
        term.ReadConfig(ini);
        term.OpenDriver(nullptr);
        // commandDriver is used only after OpenDriver. The empty Sleep takes the driver's pauses
        // out of the test's running time.
        term.commandDriver->Sleep = [](std::int32_t) {};
        int shown = 0;
        if (c.window)
            SetPricesWindow([&shown](TProccardPricesForm& f) {
                ++shown;
                EXPECT_EQ(f.Rows().size(), 1u);
                f.Rows()[0].termPrice = 510000;
                std::string error;
                int row = 0;
                return f.Ok(error, row);
            });
        const NrProductPrice prices[] = {{1, kDiesel, "\xC4\xD2", 524000}};
        term.SetProductPrices(prices, 1);
        // The callback holds a reference to the local counter, so it has to be taken out before
        // the counter's scope ends.
        SetPricesWindow(nullptr);
        EXPECT_EQ(shown, c.shown) << c.params;
        std::vector<std::string> sent;
        // Picks the price requests by the "0111" at position 5. Behind it come two digits of the
        // terminal's product code and one for the decimals, so the price starts at position 12.
        for (const auto& r : st.sim.Requests())
            if (r.rfind("T", 0) == 0 && r.substr(5, 4) == "0111") sent.push_back(r.substr(12));
        EXPECT_EQ(sent, (std::vector<std::string>{c.sent})) << c.params;
        // The purse record has to remember the price that was sent, whether it came from the form
        // or from the station.
        EXPECT_EQ(term.FindProductByPurseNo(1)->termPrice, c.shown ? 510000 : 524000) << c.params;
    }
}

}  // namespace
}  // namespace proccard::prices_form_test
