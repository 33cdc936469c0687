// The terminal setup and menu upgrade dialogs without their windows: the
// fields loaded from and saved into a configuration with their refusals,
// the sheet and actions the fields allow, and the actions and the upgrade
// against the simulated terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <chrono>
#include <functional>
#include <thread>

#include "devices/terminals/simulators/vimo_simulator.h"
#include "drivers/vimo/vimo_pages.h"
#include "drivers/vimo/vimo_setup.h"
#include "devices/terminals/vimo/vimo_texts.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/test_folder.h"

namespace vimo {
namespace {

// The products are added as 95, 92, 50. The model lists them by name instead, with АИ-92 first and
// ДТ last, though 50 is the lowest code.
terminals::TProductList Products()
{
    terminals::TProductList list;
    list.Add(95, "АИ-95", 0);
    list.Add(92, "АИ-92", 0);
    list.Add(50, "ДТ", 0);
    return list;
}

TEST(VimoSetupModel, ListsAndLoadedFields)
{
    const terminals::TProductList products = Products();
    TVimoTermConfigModel m(products);
    // Three products and the leading "<Нет>" entry, which stands for no product.
    ASSERT_EQ(m.ProductItems().size(), 4u);
    EXPECT_EQ(m.ProductItems()[0].Name, "<Нет>");
    EXPECT_EQ(m.ProductItems()[1].Name, "АИ-92");
    EXPECT_EQ(m.ProductItems()[3].Code, 50);
    EXPECT_EQ(TVimoTermConfigModel::ChannelNames().size(), 12u);
    EXPECT_EQ(TVimoTermConfigModel::ChannelNames()[4], "C4-4");
    EXPECT_EQ(TVimoTermConfigModel::PresetNames()[3], "На остаток карты (полный бак)");
    EXPECT_STREQ(TVimoTermConfigModel::Caption(), "Конфигурация терминала \"ВИМО-1\"");
    EXPECT_EQ(m.AddressText, "1");
    EXPECT_EQ(m.UidText, "00.00.00.00");

    TVimoTermConfig c;
    // Port -1 together with an IP means a network terminal, and the single port field then shows
    // the IP.
    c.Port = -1;
    c.IP = "10.1.2.3";
    c.Channel = 5;
    c.Settings.AvailPumps.LoadFromString("2,4");
    c.Settings.PresetType = 2;
    c.Settings.SelectProdsByNumKeys = true;
    // Digit records are kept under the character's code, so 53 is '5' and lands in DigitRows[4],
    // the rows starting at digit 1. Codes of the product keys start at 1, so code 2 lands in
    // KeyProducts[1].
    c.Settings.KeyMap.AddRecord(53, 92, "92-й", "АИ-92");  // digit 5
    c.Settings.KeyMap.AddRecord(2, 95, "АИ-95");
    // Product 77 is not in the list, so its key loads as kNoProduct.
    c.Settings.KeyMap.AddRecord(3, 77, "снят с продажи");
    m.LoadFromConfig(c);
    EXPECT_EQ(m.PortText, "10.1.2.3");
    EXPECT_EQ(m.ChannelIndex, 5);
    EXPECT_EQ(m.AddressText, "1") << "a terminal without an address starts at 1";
    EXPECT_EQ(m.PumpsText, "2,4");
    EXPECT_EQ(m.PresetType, 2);
    EXPECT_TRUE(m.DigitSheetVisible());
    EXPECT_FALSE(m.KeySheetVisible());
    EXPECT_EQ(m.DigitRows[4].Product, 92);
    EXPECT_EQ(m.DigitRows[4].Text, "92-й");
    EXPECT_EQ(m.KeyProducts[1], 95);
    EXPECT_EQ(m.KeyProducts[2], kNoProduct);
    // c leaves both limits alone, so the fields show defaults. The volume is stored in
    // thousandths: the configuration's default of 900'000 reads as 900.
    EXPECT_EQ(m.MaxVolumeText, "900");
    EXPECT_EQ(m.MaxAmountText, "1000");

    // This flag alone picks the sheet: digit rows when true, product keys when false.
    m.ByDigitKeys = false;
    EXPECT_TRUE(m.KeySheetVisible());
    EXPECT_EQ(m.AdvancedCaption(), "Дополнительно >>");
    m.AdvancedShown = true;
    EXPECT_EQ(m.AdvancedCaption(), "<< Скрыть");
    m.DigitRows[0].Product = 50;
    m.CopyProductNameToRow(0);
    EXPECT_EQ(m.DigitRows[0].Text, "ДТ");
}

// Each case fills the same fields except the port and the fifth digit row, then either saves them
// or expects one refusal with its text, its field and an unchanged configuration.
TEST(VimoSetupModel, SavedFieldsAndRefusals)
{
    const terminals::TProductList products = Products();
    struct Case {
        const char* name;
        const char* port;
        bool digits;
        std::int32_t digit5Product;
        const char* digit5Text;
        const char* refusal;  // nullptr: saved
        std::int32_t savedPort;
        const char* savedIp;
    };
    // How the port text is read: digits alone are a COM number from 1 to 255, so "300" gets the
    // COM refusal. Any other text must be an IP of four parts up to 255, so "10.0.1" and
    // "terminal" get the IP refusal. Empty text is allowed and saves as port -1 without an IP.
    static constexpr Case kCases[] = {
        {"ip", "192.168.0.10", false, kNoProduct, "", nullptr, -1, "192.168.0.10"},
        {"com", "3", false, kNoProduct, "", nullptr, 3, ""},
        {"com 255", "255", false, kNoProduct, "", nullptr, 255, ""},
        {"empty port", "", false, kNoProduct, "", nullptr, -1, ""},
        {"com 300", "300", false, kNoProduct, "", "\"300\" не является правильным номером СОМ-порта", 0, ""},
        {"com 0", "0", false, kNoProduct, "", "\"0\" не является правильным номером СОМ-порта", 0, ""},
        {"ip 256", "10.0.0.256", false, kNoProduct, "", "\"10.0.0.256\" не является правильным IP-адресом", 0, ""},
        {"three parts", "10.0.1", false, kNoProduct, "", "\"10.0.1\" не является правильным IP-адресом", 0, ""},
        {"name", "terminal", false, kNoProduct, "", "\"terminal\" не является правильным IP-адресом", 0, ""},
        {"digit without text", "3", true, 92, " ", "Для \"АИ-92\" не задан текст на дисплее", 0, ""},
        {"digit with text", "3", true, 92, "92", nullptr, 3, ""},
        {"digit text of no product", "3", true, kNoProduct, "", nullptr, 3, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TVimoTermConfigModel m(products);
        m.PortText = c.port;
        m.ChannelIndex = 2;
        m.AddressText = "7";
        m.PumpsText = "1, 3";
        m.MaxVolumeText = "abc";
        m.MaxAmountText = "250";
        m.SilentRefund = true;
        m.ByDigitKeys = c.digits;
        // Filled in every case, also when digits are chosen, to show below that the records of the
        // other method are dropped.
        m.KeyProducts[0] = 95;
        m.DigitRows[4] = {c.digit5Product, c.digit5Text};
        TVimoTermConfig config;
        // A marker value: if a refused save had begun to write, 42 would be gone.
        config.Port = 42;
        if (c.refusal) {
            try {
                m.SaveToConfig(config);
                ADD_FAILURE();
            } catch (const EVimoSetupInput& e) {
                EXPECT_STREQ(e.what(), c.refusal);
                // The one refused case with digits on is the blank display text, so the flag is
                // enough to tell which field the exception must name. Row 4 is the row of digit 5.
                EXPECT_EQ(e.Field, c.digits ? TVimoSetupField::DigitText : TVimoSetupField::Port);
                if (c.digits) {
                    EXPECT_EQ(e.Row, 4);
                }
            }
            EXPECT_EQ(config.Port, 42) << "a refused save leaves the configuration";
            continue;
        }
        m.SaveToConfig(config);
        EXPECT_EQ(config.Port, c.savedPort);
        EXPECT_EQ(config.IP, c.savedIp);
        EXPECT_EQ(config.Channel, 2);
        EXPECT_EQ(config.Address, 7);
        // The pump list is normalized on the way: "1, 3" comes back as "1,3".
        EXPECT_EQ(config.Settings.AvailPumps.SaveToString(), "1,3");
        // "abc" is no number, and a limit is not refused for that: the default takes its place.
        // The valid 250 beside it is kept.
        EXPECT_EQ(config.Settings.MaxVolumePreset, kDefaultMaxVolumePreset);
        EXPECT_EQ(config.Settings.MaxAmountPreset, rtl::Currency::FromInt(250));
        EXPECT_TRUE(config.Settings.SilentRefund);
        EXPECT_EQ(config.Settings.SelectProdsByNumKeys, c.digits);
        // Only the records of the chosen method are kept.
        const TVimoKeyMap& keys = config.Settings.KeyMap;
        if (c.digits) {
            EXPECT_EQ(keys.FindByKeyCode(1), nullptr);
            const TVimoKeyMapRecord* five = keys.FindByKeyCode(53);
            // A digit row without a product is not an error and leaves no record, even with its
            // text empty.
            EXPECT_EQ(five != nullptr, c.digit5Product != kNoProduct);
            if (five) {
                EXPECT_EQ(five->KeyText.value_or(""), c.digit5Text);
            }
        } else {
            // An ASSERT, because the next line dereferences the record. The name АИ-95 comes from
            // the product list by code 95, since the key sheet holds only codes.
            ASSERT_NE(keys.FindByKeyCode(1), nullptr);
            EXPECT_EQ(keys.FindByKeyCode(1)->ProductName, "АИ-95");
            EXPECT_EQ(keys.FindByKeyCode(53), nullptr);
        }
    }
    // An address that is not one is refused, the configuration untouched.
    // The regression: an empty address was saved as -1, and the terminal
    // then never started.
    struct AddressCase {
        const char* name;
        const char* text;
        const char* refusal;  // nullptr: saved
        std::int32_t saved;
    } addresses[] = {
        {"empty", "", "Не задан адрес", 0},
        {"blanks", "  ", "Не задан адрес", 0},
        {"zero", "0", "\"0\" не является правильным адресом терминала (от 1 до 250)", 0},
        {"above 250", "251", "\"251\" не является правильным адресом терминала (от 1 до 250)", 0},
        {"no number", "x1", "\"x1\" не является правильным адресом терминала (от 1 до 250)", 0},
        {"the first", "1", nullptr, 1},
        {"the last", "250", nullptr, 250},
    };
    // Both ends of the range, 1 and 250, are accepted, while 0 and 251 are refused. Blanks count
    // as no address at all, and "x1" gets the range text. The port is not filled in, which does
    // not stop a save.
    for (const AddressCase& a : addresses) {
        SCOPED_TRACE(a.name);
        TVimoTermConfigModel m(products);
        m.AddressText = a.text;
        TVimoTermConfig config;
        config.Address = 77;
        if (a.refusal) {
            try {
                m.SaveToConfig(config);
                ADD_FAILURE();
            } catch (const EVimoSetupInput& e) {
                EXPECT_STREQ(e.what(), a.refusal);
                EXPECT_EQ(e.Field, TVimoSetupField::Address);
            }
            EXPECT_EQ(config.Address, 77);
        } else {
            m.SaveToConfig(config);
            EXPECT_EQ(config.Address, a.saved);
        }
    }
}

// Answers for the user and writes down the dialogs in the order they come, so a test can check
// both text and sequence. ShowInfo goes to info instead and keeps just the latest text.
class NoUi : public IVimoSetupUi {
public:
    bool Ask(const std::string& text) override
    {
        log.push_back("ask " + text);
        return answer;
    }
    void Inform(const std::string& text) override { log.push_back("inform " + text); }
    void Warn(const std::string& title, const std::string& text) override { log.push_back(title + ": " + text); }
    void ShowInfo(const std::string& text) override { info = text; }
    void RunMenuUpgrade() override
    {
        log.push_back("upgrade");
        // Calling an empty std::function throws, so a test that sets no upgrade gets only the log
        // entry.
        if (upgrade) upgrade();
    }
    bool answer = true;
    std::string info;
    std::vector<std::string> log;
    std::function<void()> upgrade;
};

constexpr int kSetupCom = 48;  // COM48

// Joins a model to a simulated terminal with address 3 and UID 0x12345678 through a COM number,
// with the registry in a fresh test folder. The registry folders and the device path are
// process-wide, so TearDown has to reset both for the tests that follow.
class SetupOnTheTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = os::testing::FreshTestFolder("vimo_setup_sim");
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
        // The path is registered under the number that the user types: "48" in PortText leads to
        // the simulator.
        os::SetComPortDevicePath(kSetupCom, sim.SlavePath());
        model.PortText = std::to_string(kSetupCom);
        model.ChannelIndex = 0;
        model.AddressText = "3";
        // The model's pauses take no real time.
        model.Sleep = [](std::int32_t) {};
    }
    void TearDown() override
    {
        os::SetComPortDevicePath(kSetupCom, "");
        os::SetRegistryFolders({}, {});
    }
    // The command bytes that reached the simulator, in order of arrival.
    std::vector<std::uint8_t> Commands()
    {
        std::vector<std::uint8_t> out;
        for (const auto& r : sim.Requests()) out.push_back(r.Command);
        return out;
    }

    TVimoSimulator sim{3, 0x12345678};
    terminals::TProductList products = Products();
    // Built from products, so it must stay declared after it: members are initialized in the order
    // of declaration.
    TVimoTermConfigModel model{products};
    NoUi ui;
};

TEST_F(SetupOnTheTerminal, UidAddressStatusAndMenuVersion)
{
    // Showing the UID needs a port and a channel, and the status needs an address too. The actions
    // by UID stay off because the field still holds its initial zeros.
    EXPECT_TRUE(model.CanShowUid());
    EXPECT_TRUE(model.CanGetStatus());
    EXPECT_FALSE(model.CanUseUid());
    model.ShowUid();
    // No answer comes: the request reaches the terminal after the link closed.
    for (int i = 0; i < 400 && Commands().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Commands(), std::vector<std::uint8_t>{kCmdShowDeviceUid});

    // The address actions check the UID field first.
    for (const auto& [uid, text] : std::vector<std::pair<std::string, std::string>>{
             {"", "UID не указан"}, {"00.00.00.00", "UID не указан"}, {"zz.1", "Неверный формат UID"}}) {
        // An empty field and all zeros both count as not given, while "zz.1" is given but
        // malformed. Each refusal points at the UID field.
        model.UidText = uid;
        try {
            model.GetAddress(ui);
            ADD_FAILURE() << uid;
        } catch (const EVimoSetupInput& e) {
            EXPECT_EQ(e.what(), text);
            EXPECT_EQ(e.Field, TVimoSetupField::Uid);
        }
    }
    // The simulator's UID 0x12345678, written as hexadecimal bytes with dots.
    model.UidText = "12.34.56.78";
    EXPECT_TRUE(model.CanUseUid());
    // Emptied to show that the terminal is found by its UID alone, and that the 3 seen afterwards
    // was put there by the confirmed answer.
    model.AddressText = "";
    ui.answer = true;
    model.GetAddress(ui);
    EXPECT_EQ(ui.log.back(), "ask Адрес = 3\r\nСохранить?");
    EXPECT_EQ(model.AddressText, "3");

    // SetAddress takes the new address from this field. It asks first, and a "no" ends it before
    // anything is written.
    model.AddressText = "9";
    ui.answer = false;
    model.SetAddress(ui);
    EXPECT_EQ(sim.Address(), 3) << "not confirmed, not written";
    ui.answer = true;
    // From here on the simulator answers at 9, which is also what AddressText holds, so the status
    // request below still reaches it.
    model.SetAddress(ui);
    EXPECT_EQ(sim.Address(), 9);
    EXPECT_EQ(ui.log.back(), "inform Адрес успешно записан");

    model.GetStatus(ui);
    EXPECT_NE(ui.info.find("\r\n"), std::string::npos);
    EXPECT_FALSE(ui.info.empty());

    // The high byte is shown before the dot and the low byte as two digits after it, so 0x0100
    // becomes "1.00". The first argument, 0x0101, is therefore not the menu's version.
    sim.SetVersions(0x0101, 0x0100, 0x0100);
    model.ReadMenuVersion();
    EXPECT_EQ(model.MenuVersionText, "1.00");

    // Missing fields are named before any link opens.
    model.PortText = "";
    try {
        model.ShowUid();
        ADD_FAILURE();
    } catch (const EVimoSetupInput& e) {
        EXPECT_STREQ(e.what(), "Не задан СОМ-порт");
    }
    model.PortText = std::to_string(kSetupCom);
    model.ChannelIndex = -1;
    // CanShowUid only tells whether the action is offered. ShowUid checks the fields again itself
    // and throws when called anyway.
    EXPECT_FALSE(model.CanShowUid());
    try {
        model.ShowUid();
        ADD_FAILURE();
    } catch (const EVimoSetupInput& e) {
        EXPECT_STREQ(e.what(), "Не задан СОМ-канал");
    }
    // The channel is put back so that the address is the one thing missing for the status.
    model.ChannelIndex = 0;
    model.AddressText = "";
    EXPECT_FALSE(model.CanGetStatus());
    try {
        model.GetStatus(ui);
        ADD_FAILURE();
    } catch (const EVimoSetupInput& e) {
        EXPECT_STREQ(e.what(), "Не задан адрес");
    }
}

// The upgrade runs inside UpgradeMenu, through the dialog hook, as it does with a window. The
// object lives in the outer pointer, so its final state can be checked after the call.
TEST_F(SetupOnTheTerminal, MenuUpgradeWritesEveryPageAndEndsAtOneHundred)
{
    std::vector<std::int32_t> progress;
    std::vector<bool> closable;
    std::unique_ptr<TVimoMenuUpgrade> upgrade;
    ui.upgrade = [&] {
        // The upgrade gets a function that opens the link, not an open link, so the connection is
        // made only within Run.
        upgrade = std::make_unique<TVimoMenuUpgrade>([&] { return model.OpenConnection(true); });
        upgrade->Sleep = [](std::int32_t) {};
        upgrade->OnProgress = [&](std::int32_t p) {
            progress.push_back(p);
            // Sampled at every report, the last one included: even at 100 closing stays forbidden,
            // and it is allowed only once Run has ended.
            closable.push_back(upgrade->CanClose());
        };
        EXPECT_TRUE(upgrade->Run());
    };
    model.UpgradeMenu(ui);
    // The warning about the current settings must come before the upgrade starts, so it is the
    // first entry in the log.
    ASSERT_EQ(ui.log.front(), "Предупреждение: Убедитесь, что терминал подключен в соответсвии с текущими настройками");
    ASSERT_TRUE(upgrade);
    TVimoPageDescrCollection pages;
    LoadBuiltInPageSet(pages);
    ASSERT_EQ(pages.GetCount(), 30);
    // One report for each of the 30 pages. The 29th is still below 100, so 100 appears only when
    // the last page is done.
    ASSERT_EQ(progress.size(), 30u);
    EXPECT_LT(progress[28], 100);
    EXPECT_EQ(progress[29], 100);
    for (bool c : closable) EXPECT_FALSE(c) << "no close while pages are written";
    EXPECT_TRUE(upgrade->CanClose());
    EXPECT_EQ(upgrade->Prompt, "\r\nОбновление успешно выполнено");
    EXPECT_EQ(upgrade->PromptColour, TVimoMenuUpgrade::kGreen);
    // The setup reads the version again: the built-in menu's 1.01.
    EXPECT_EQ(model.MenuVersionText, "1.01");
}

TEST_F(SetupOnTheTerminal, AMenuUpgradeOnASilentTerminalFailsAndMayBeClosed)
{
    // Far more silence than the upgrade's attempts use up, so no page gets an answer. Run then
    // returns false and keeps the reason in ErrorText instead of throwing.
    sim.SilenceNext(1000);
    TVimoMenuUpgrade upgrade([&] { return model.OpenConnection(true); });
    upgrade.Sleep = [](std::int32_t) {};
    EXPECT_FALSE(upgrade.Run());
    EXPECT_EQ(upgrade.Prompt, "\r\nОШИБКА ОБНОВЛЕНИЯ");
    EXPECT_EQ(upgrade.PromptColour, TVimoMenuUpgrade::kMaroon);
    EXPECT_FALSE(upgrade.ErrorText.empty());
    EXPECT_TRUE(upgrade.CanClose());
    // Progress moves only with written pages, and here not even the first got through.
    EXPECT_EQ(upgrade.Progress, 0);
    EXPECT_STREQ(TVimoMenuUpgrade::kErrorTitle, "Ошибка обновления");

    // A link that does not open is a plain failure; the prompt stays.
    model.PortText = "";
    TVimoMenuUpgrade unopened([&] { return model.OpenConnection(true); });
    // The empty port makes OpenConnection throw, and Run lets that exception pass to the caller.
    // Only failures on an open link become the failure prompt.
    EXPECT_THROW(unopened.Run(), EVimoSetupInput);
    EXPECT_EQ(unopened.Prompt, "ВНИМАНИЕ!\r\nИдет обновление ПО терминала\r\nНе выключайте терминал!");
}

}  // namespace
}  // namespace vimo
