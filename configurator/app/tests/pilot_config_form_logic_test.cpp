// The bank terminal's settings window without a display: its checks, what
// it shows and saves, the library buttons on the emulator, the refund
// without a card and the business-card server check against a loopback
// server.
#include "configurator/app/pilot_config_form_logic.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "configurator/app/tests/config_test_support.h"
#include "devices/terminals/bank/multi_input.h"
#include "devices/terminals/bank/pilot_config.h"
#include "devices/terminals/bank/pilot_wrapper.h"
#include "devices/terminals/bank/tests/local_http_server.h"
#include "platform/os/tests/test_folder.h"

namespace configurator {
namespace {

using terminals::TPilotPcxConfig;

// Each row edits a form filled from a default TPilotPcxConfig, so the edited fields alone decide
// the outcome. The department rows fix the range by its edges: -1 and 14 pass, -2 and 15 fail.
// Blanks around the number are ignored, and an empty field passes too.
TEST(PilotConfigForm, Checks)
{
    struct Case {
        const char* name;
        std::function<void(TPilotFormFields&)> edit;
        std::string message;  // empty: passes
        // Compared only when a check fails; in the passing rows page and showPage are fillers.
        TPilotPage page;
        bool showPage;
    } cases[] = {
        {"department -1", [](TPilotFormFields& f) { f.department = "-1"; }, "", TPilotPage::Pilot, false},
        {"department 14", [](TPilotFormFields& f) { f.department = " 14 "; }, "", TPilotPage::Pilot, false},
        {"no department", [](TPilotFormFields& f) { f.department = ""; }, "", TPilotPage::Pilot, false},
        {"department 15", [](TPilotFormFields& f) { f.department = "15"; }, "Неправильный номер отдела",
         TPilotPage::Pilot, false},
        {"department -2", [](TPilotFormFields& f) { f.department = "-2"; }, "Неправильный номер отдела",
         TPilotPage::Pilot, false},
        {"department not a number", [](TPilotFormFields& f) { f.department = "два"; }, "Неправильный номер отдела",
         TPilotPage::Pilot, false},
        {"cut method without a mark",
         [](TPilotFormFields& f) {
             // Method 1 is the case that demands a cut mark. The next row leaves the same empty
             // mark with method 2 and has to pass, so the mark must not be demanded for every
             // method.
             f.printMethod = 1;
             f.cutSequence = "";
         },
         "Не задан признак отрезки чека", TPilotPage::Pilot, true},
        {"another method needs no mark",
         [](TPilotFormFields& f) {
             f.printMethod = 2;
             f.cutSequence = "";
         },
         "", TPilotPage::Pilot, false},
        {"bonus sum not a number", [](TPilotFormFields& f) { f.minBonus = "триста"; },
         "Значение поля \"Минимальная сумма списания бонусов\" не является числом", TPilotPage::Bonuses, true},
        {"business cards with the bank's bonuses",
         [](TPilotFormFields& f) {
             // The trading point is still empty here, as the row that lacks it shows, yet the
             // clash with the bonuses is what gets reported. That check therefore has to come
             // before the one for the trading point.
             f.dnbSupport = true;
             f.supportsBonuses = true;
         },
         "\"Спасибо от Сбербанка\" не работает вместе с топливными бизнес-картами", TPilotPage::Dnb, false},
        {"business cards without a main URL",
         [](TPilotFormFields& f) {
             f.dnbSupport = true;
             // Two blanks must count as no URL. The trading point is filled in so that the URL is
             // the one thing left to complain about.
             f.dnbPrimary = "  ";
             f.dnbHostId = "AZS";
         },
         "Не задан основной URL", TPilotPage::Dnb, true},
        {"business cards without the trading point",
         [](TPilotFormFields& f) {
             // Relies on a default configuration having an empty trading point; a default value
             // there would make this row pass.
             f.dnbSupport = true;
             f.dnbPrimary = "http://a";
         },
         "Не задан идентификатор торговой точки", TPilotPage::Dnb, true},
        {"business cards set up",
         [](TPilotFormFields& f) {
             f.dnbSupport = true;
             f.dnbPrimary = "http://a";
             f.dnbHostId = "AZS";
         },
         "", TPilotPage::Pilot, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for every row keeps one row's edits out of the next.
        TPilotConfigFormLogic logic;
        logic.DataToForm(TPilotPcxConfig());
        c.edit(logic.fields);
        const auto check = logic.Validate();
        EXPECT_EQ(check.ok, c.message.empty());
        EXPECT_EQ(check.message, c.message);
        if (!check.ok) {
            EXPECT_EQ(check.page, c.page);
            EXPECT_EQ(check.showPage, c.showPage);
        }
    }
}

// The first half checks what stored settings look like on the form, the second what goes back into
// the settings after a single edit.
TEST(PilotConfigForm, ShownAndSaved)
{
    TPilotPcxConfig stored;
    stored.Department = 3;
    stored.MinBonusPaymentSumm = 150.5;
    // Product 95 alone gets a discount, so 92 shows what the form does for a product with no
    // stored entry.
    stored.AddProdDiscount(95, 2, 1.5);
    stored.ProxyUserPass = "секрет";
    // 933 differs from the 643 that an unreadable currency is saved as, which lets the table below
    // tell a default from a kept value.
    stored.Dnb.CurrencyCode = 933;
    TPilotConfigFormLogic logic;
    logic.LoadProducts({{92, "АИ-92"}, {95, "АИ-95"}});
    logic.DataToForm(stored);
    EXPECT_EQ(logic.fields.department, "3");
    EXPECT_EQ(logic.fields.minBonus, "150,50") << "#0.00 in the station's number format";
    EXPECT_EQ(logic.fields.dnbCurrency, "933");
    ASSERT_EQ(logic.products.size(), 2u);
    EXPECT_EQ(logic.products[0].discountType, 0) << "a product without a discount shows type 0";
    EXPECT_EQ(logic.products[0].discountValue, 0);
    EXPECT_EQ(logic.products[1].discountType, 2);
    EXPECT_FALSE(logic.CutSequenceEnabled());
    // The answer follows the field as it stands now; no new DataToForm is needed after the edit.
    logic.fields.printMethod = 1;
    EXPECT_TRUE(logic.CutSequenceEnabled());

    struct Case {
        const char* name;
        std::function<void(TPilotFormFields&)> edit;
        // Judges the written configuration, not the form's fields, so a value that is right on
        // screen but lost on saving still fails.
        std::function<bool(const TPilotPcxConfig&)> saved;
    } cases[] = {
        {"nothing changed keeps the proxy password",
         [](TPilotFormFields&) {}, [](const TPilotPcxConfig& c) { return c.ProxyUserPass == "секрет"; }},
        {"empty department saves 0", [](TPilotFormFields& f) { f.department = " "; },
         [](const TPilotPcxConfig& c) { return c.Department == 0; }},
        {"bad delay saves 1000", [](TPilotFormFields& f) { f.interCallDelay = "x"; },
         [](const TPilotPcxConfig& c) { return c.InterCallDelay == 1000; }},
        {"bonus sum with a point", [](TPilotFormFields& f) { f.minBonus = "12.5"; },
         [](const TPilotPcxConfig& c) { return c.MinBonusPaymentSumm == 12.5; }},
        {"bonus sum with a comma", [](TPilotFormFields& f) { f.minBonus = "12,25"; },
         [](const TPilotPcxConfig& c) { return c.MinBonusPaymentSumm == 12.25; }},
        {"bonus sum not a number saves 300", [](TPilotFormFields& f) { f.minBonus = "x"; },
         [](const TPilotPcxConfig& c) { return c.MinBonusPaymentSumm == 300; }},
        {"business-card texts trimmed, bad numbers as defaults",
         [](TPilotFormFields& f) {
             // The stored currency is 933, yet the emptied field must save 643: a bad number falls
             // back to the default and not to the previous setting. The same goes for "x" as the
             // response time, which becomes 20.
             f.dnbPrimary = " http://a ";
             f.dnbHostId = " AZS ";
             f.dnbMaxResponse = "x";
             f.dnbCurrency = "";
         },
         [](const TPilotPcxConfig& c) {
             return c.Dnb.PrimaryEndpoint == "http://a" && c.Dnb.HostID == "AZS" && c.Dnb.MaxResponseSeconds == 20 &&
                    c.Dnb.CurrencyCode == 643;
         }},
        {"the loyalty control's library, trimmed", [](TPilotFormFields& f) { f.pcxLibrary = " /opt/bank/libpcx.so "; },
         [](const TPilotPcxConfig& c) { return c.PcxLibrary == "/opt/bank/libpcx.so"; }},
        {"every product saved, those without a discount too", [](TPilotFormFields&) {},
         [](const TPilotPcxConfig& c) {
             // Both start at 9, a value no product here has, so the zeros expected for 92 can only
             // come from GetProdDiscount. The && chain matters: each call has to run before its
             // type and value are compared, and the second call reuses the same variables.
             std::uint8_t type = 9;
             double value = 9;
             return c.Products.size() == 2 && c.GetProdDiscount(92, type, value) && type == 0 && value == 0 &&
                    c.GetProdDiscount(95, type, value) && type == 2 && value == 1.5;
         }},
    };
    for (const Case& c : cases) {
        TPilotConfigFormLogic form;
        form.LoadProducts({{92, "АИ-92"}, {95, "АИ-95"}});
        form.DataToForm(stored);
        c.edit(form.fields);
        // Starting from a copy of the stored settings matches real saving, where FormToData writes
        // over an existing configuration. With 80 added the list holds 80 and 95; after saving it
        // must hold just 92 and 95, which the size check of 2 in the last row proves.
        TPilotPcxConfig out = stored;
        out.AddProdDiscount(80, 1, 1);  // a stale entry the form replaces
        form.FormToData(out);
        EXPECT_TRUE(c.saved(out)) << c.name;
    }
}

// Multi-input dialogs of the emulator answered with their defaults (or
// cancelled).
class EmulatorDialogs {
public:
    // Replaces the process-wide shower and keeps the earlier one for the destructor. The lambda
    // holds this object's address, so the object must neither move nor die while it is installed.
    EmulatorDialogs()
    {
        previous_ = terminals::SetMultiInputShower([this](terminals::TMultiInputForm& form) {
            // Recorded before the accept test, so a cancelled dialog leaves its title as well. The
            // refund refused by the library depends on this when it expects one title.
            titles.push_back(form.Title());
            if (!accept) return false;
            std::vector<terminals::TInputState> states;
            // One state for every input, in index order, each with the form's own initial value:
            // the same as pressing OK without typing.
            for (std::size_t i = 0; i < form.Count(); ++i) states.push_back(form.InitialState(i));
            form.Accept(states);
            return true;
        });
    }
    ~EmulatorDialogs() { terminals::SetMultiInputShower(previous_); }
    bool accept = true;
    std::vector<std::string> titles;

private:
    terminals::TMultiInputShower previous_;
};

class PilotConfigFormLibrary : public ::testing::Test {
protected:
    PilotConfigFormLibrary()
    {
        // The wrapper's pauses between library calls pass at once.
        previousSleeper = terminals::SetPilotSleeper([](std::int64_t) {});
        // The hooks reach the fixture through this and read its fields when called, so a test may
        // change passwordGiven after the form has been built. The counter shows whether the
        // password was asked for at all.
        hooks.checkAdminPassword = [this] {
            ++passwordAsked;
            return passwordGiven;
        };
        hooks.logEvent = [this](const std::string& e) { events.push_back(e); };
        hooks.toClipboard = [this](const std::string& t) { clipboard = t; };
    }
    // The sleeper is global, so without this later tests in the process would run with no pauses.
    // The body runs before the members are destroyed, so the emulator's dialogs are put back after
    // it.
    ~PilotConfigFormLibrary() override { terminals::SetPilotSleeper(previousSleeper); }
    terminals::TPilotSleeper previousSleeper;
    testing::ScriptedDialogs boxes;
    EmulatorDialogs emulator;
    TPilotFormHooks hooks;
    int passwordAsked = 0;
    bool passwordGiven = true;
    std::vector<std::string> events;
    std::string clipboard;
};

// One form goes through the whole sequence, and each step builds on the last: failed load,
// emulator load, pinpad, card, cancelled card, release.
TEST_F(PilotConfigFormLibrary, ButtonsOnTheEmulator)
{
    TPilotConfigFormLogic form(hooks);
    form.fields.libraryPath = "/nonexistent/libpilot_nt.so";
    form.LoadLibrary();
    EXPECT_FALSE(form.LibraryLoaded()) << "a failed load keeps no library";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // text after the bracket is the loader's reason, which differs between systems and is left
    // uncompared.
    EXPECT_EQ(boxes.boxes[0].message.rfind("Не удалось загрузить библиотеку /nonexistent/libpilot_nt.so (", 0), 0u)
        << boxes.boxes[0].message;
    EXPECT_EQ(form.versionLabel, "???");

    // The library path is still the one that failed, so the load must succeed on the emulator flag
    // alone.
    form.fields.emulator = true;
    form.LoadLibrary();
    ASSERT_TRUE(form.LibraryLoaded());
    EXPECT_NE(form.versionLabel.find(" (эмулятор), Идентификатор терминала: 00012345"), std::string::npos)
        << form.versionLabel;
    form.TestPinPad();
    EXPECT_TRUE(boxes.Shown("Тест связи с ПИН-падом прошел успешно"));
    form.ReadCard();
    EXPECT_EQ(clipboard.rfind("Последние 4 цифры номера карты: 1234\r\nХэш карты: ", 0), 0u) << clipboard;
    emulator.accept = false;
    // Earlier boxes, such as the failed load and the pinpad result, would otherwise spoil the
    // count of one below.
    boxes.boxes.clear();
    form.ReadCard();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Ошибка");
    EXPECT_EQ(boxes.boxes[0].message.rfind("Ошибка 2000\r\n2000: ", 0), 0u) << boxes.boxes[0].message;
    form.FreeLibrary();
    EXPECT_FALSE(form.LibraryLoaded());
    // With no library the button throws instead of showing a box, so a caller has to check
    // LibraryLoaded first.
    EXPECT_THROW(form.TestPinPad(), rtl::Exception);
}

// The rows follow the order of the gates: reference, sum, password, confirmation, library. Each
// stops at one gate, and nothing may reach the log until all the gates before the library are
// passed.
TEST_F(PilotConfigFormLibrary, RefundWithoutACard)
{
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> inputs;
        bool password;
        int confirm;  // 1 "Да", 2 "Нет"
        bool accept;  // the emulator's answer
        // How many inputs were asked for. A bad reference stops after one, so the sum is never
        // requested; every later outcome needs both.
        int prompts;
        std::string box;  // the last box
        // True for a refusal by the library too: the entry records the attempt, not its success.
        bool logged;
    } cases[] = {
        {"reference of 11 characters", {"12345678901"}, true, 1, true, 1, "Неправильный номер ссылки", false},
        {"reference of 13 characters", {"1234567890123"}, true, 1, true, 1, "Неправильный номер ссылки", false},
        {"sum that is no amount", {"123456789012", "сто"}, true, 1, true, 2, "Неправильная сумма", false},
        {"administrator password not given", {"123456789012", "100,50"}, false, 1, true, 2, "", false},
        {"not confirmed", {"123456789012", "100.5"}, true, 2, true, 2,
         "Провести возврат без карты на сумму 100,50 по ссылке 123456789012?", false},
        {"refunded", {"123456789012", "100,5"}, true, 1, true, 2, "Возврат произведен успешно", true},
        {"refused by the library", {"123456789012", "100,5"}, true, 1, false, 2,
         "Не удалось провести вовзврат. Код: 99", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPilotConfigFormLogic form(hooks);
        form.fields.emulator = true;
        form.LoadLibrary();
        // Cleared after LoadLibrary, so the counts cover the refund alone. The fixture serves all
        // rows, which is why every recorder and counter is reset here.
        boxes.boxes.clear();
        boxes.prompts.clear();
        boxes.inputs.assign(c.inputs.begin(), c.inputs.end());
        boxes.answers = {c.confirm};
        passwordGiven = c.password;
        passwordAsked = 0;
        events.clear();
        emulator.accept = c.accept;
        emulator.titles.clear();
        form.RefundWithoutCard();
        EXPECT_EQ(static_cast<int>(boxes.prompts.size()), c.prompts);
        // The row without the password names no box, so nothing is claimed about messages there;
        // its proof is the empty log.
        if (!c.box.empty()) {
            ASSERT_FALSE(boxes.boxes.empty());
            EXPECT_EQ(boxes.boxes.back().message, core::CloseSentence(c.box));
        }
        EXPECT_EQ(events.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            // "100,5" was typed and "100,50" is logged, so the sum is formatted again from the
            // parsed amount. The library's result follows the colon and is not compared.
            EXPECT_EQ(events[0].rfind("Возврат без карты на сумму 100,50 по ссылке 123456789012: ", 0), 0u)
                << events[0];
            ASSERT_EQ(emulator.titles.size(), 1u);
            EXPECT_NE(emulator.titles[0].find("без карты"), std::string::npos) << emulator.titles[0];
            EXPECT_EQ(passwordAsked, 1);
        }
    }
}

TEST_F(PilotConfigFormLibrary, BusinessCardServerCheck)
{
    const std::string dir = os::testing::FreshTestFolder("dnb_check");
    // The environment belongs to the whole process; the final 1 makes this folder replace any
    // value already set.
    setenv("NR_DATA_DIR", dir.c_str(), 1);
    terminals::testing::LocalHttpServer server;
    struct Case {
        const char* name;
        std::vector<terminals::testing::Reply> replies;
        std::string box;
    } cases[] = {
        {"the server answers", {{terminals::testing::Reply::Answer, 200, "application/json", R"({"Method":"IsClientResponse"})"}},
         "Соединение произведено успешно"},
        {"the server fails",
         {{terminals::testing::Reply::Answer, 500, "text/plain", "oops"}},
         "Ошибка подключения: Не удалось получить ответ от сервера топливных бизнес-карт Сбербанка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Script(c.replies);
        TPilotConfigFormLogic form(hooks);
        form.DataToForm(TPilotPcxConfig());
        form.fields.dnbSupport = true;
        // The blanks around the address must be trimmed before connecting, otherwise the check
        // could not reach the server.
        form.fields.dnbPrimary = " " + server.Url() + " ";
        form.fields.dnbHostId = "AZS-1";
        boxes.boxes.clear();
        form.CheckDnbLink();
        // Exactly one box, whether the server answers or fails.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].message, core::CloseSentence(c.box));
    }
    EXPECT_FALSE(server.Requests().empty()) << "the check went to the loopback server";
    unsetenv("NR_DATA_DIR");
}

TEST(PilotConfigForm, SetupWindowSavesOnlyOnOk)
{
    TPilotPcxConfig settings;
    settings.Department = 4;
    // Captured by reference, so the same window is first cancelled and then accepted.
    bool ok = false;
    TPilotSetupWindow window(
        [&](TPilotConfigFormLogic& logic) {
            // Runs on both calls. On the second it also proves that the "7" typed before
            // cancelling was dropped and the form was filled again from the settings.
            EXPECT_EQ(logic.fields.department, "4");
            EXPECT_EQ(logic.products.size(), 1u);
            logic.fields.department = "7";
            return ok;
        },
        {});
    EXPECT_FALSE(window.Edit(3, {{95, "АИ-95"}}, settings));
    EXPECT_EQ(settings.Department, 4) << "cancelled: nothing taken";
    ok = true;
    EXPECT_TRUE(window.Edit(3, {{95, "АИ-95"}}, settings));
    EXPECT_EQ(settings.Department, 7);
}

}  // namespace
}  // namespace configurator
