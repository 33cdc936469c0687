#include "configurator/app/admin_password.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "configurator/app/tests/config_test_support.h"
#include "core/base/runtime/log.h"
#include "data/db/db_adapter.h"
#include "devices/serial/app_utils.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "devices/terminals/mifare/tests/rfr_test_support.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

using testing::ConfigStation;
using testing::ScriptedDialogs;
namespace dbx = data::dbx;

std::string Stored(const char* field)
{
    rtl::Variant v;
    dbx::SelectTableValues("afscfg", field, "", v);
    return v.IsNull() ? std::string() : rtl::VarToStr(v);
}

TEST(ResetCode, ConfirmationCodeIsKeyedBySecret)
{
    std::set<std::int32_t> codes;
    int differ = 0;
    for (std::int32_t challenge : {100000, 123456, 555555, 999999}) {
        const std::int32_t a = ConfirmationCode(challenge, "секрет станции");
        EXPECT_GE(a, 100000);
        EXPECT_LE(a, 999999);
        EXPECT_EQ(a, ConfirmationCode(challenge, "секрет станции")) << "the support tool computes the same";
        differ += a != ConfirmationCode(challenge, "другой секрет");
        codes.insert(a);
    }
    EXPECT_EQ(differ, 4) << "another station's secret gives other codes";
    EXPECT_EQ(codes.size(), 4u);
}

TEST(ResetCode, AnswerDigits)
{
    const struct {
        const char* answer;
        std::int32_t digits;
    } cases[] = {
        {"123456", 123456}, {"12 34 56", 123456}, {"12-34-56", 123456}, {"abc", -1},
        {"", -1},           {"007", 7},           {"1234567890", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnswerDigits(c.answer), c.digits) << c.answer;
}

TEST(ResetCode, ChallengeFromTheRandomSource)
{
    std::set<std::int32_t> seen;
    for (int i = 0; i < 20; ++i) {
        const std::int32_t c = DrawChallenge();
        EXPECT_GE(c, 100000);
        EXPECT_LE(c, 999999);
        seen.insert(c);
    }
    EXPECT_GT(seen.size(), 15u);
}

TEST(ResetCode, ConfirmationDialog)
{
    const std::int32_t challenge = 424242;
    const std::string right = std::to_string(ConfirmationCode(challenge, "s3cret"));
    const std::string spaced = right.substr(0, 3) + " - " + right.substr(3);
    using Inputs = std::deque<std::optional<std::string>>;
    const struct {
        const char* name;
        Inputs inputs;
        bool confirmed;
        std::size_t prompts;
        int errors;
    } cases[] = {
        {"right code", {right}, true, 1, 0},
        {"right code with separators", {spaced}, true, 1, 0},
        {"wrong then right", {"111111", right}, true, 2, 1},
        {"three wrong codes, no fourth prompt", {"111111", "222222", "333333", right}, false, 3, 3},
        {"empty answer", {"  "}, false, 1, 0},
        {"cancelled", {std::nullopt}, false, 1, 0},
        {"no digit", {"код"}, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        dialogs.inputs = c.inputs;
        TAdminPasswordServices services;
        services.ResetSecret = [] { return std::string("s3cret"); };
        services.Challenge = [&] { return challenge; };
        TAdminPassword pw(services);
        EXPECT_EQ(pw.ConfirmResetCode(kResetCaption), c.confirmed);
        ASSERT_EQ(dialogs.prompts.size(), c.prompts);
        for (const auto& p : dialogs.prompts) {
            EXPECT_EQ(p.caption, kResetCaption);
            EXPECT_EQ(p.message, "Подтверждение для кода 424242") << "the same challenge through the tries";
        }
        EXPECT_EQ(static_cast<int>(dialogs.boxes.size()), c.errors);
    }
}

TEST(ResetCode, NewChallengeAfterThreeFailuresWaits)
{
    ScriptedDialogs dialogs;
    std::vector<int> waits;
    int draws = 0;
    TAdminPasswordServices services;
    services.ResetSecret = [] { return std::string("s3cret"); };
    services.Challenge = [&] { return 100000 + ++draws; };
    services.Wait = [&](int seconds) { waits.push_back(seconds); };
    TAdminPassword pw(services);
    dialogs.inputs = {"1", "2", "3"};
    EXPECT_FALSE(pw.ConfirmResetCode(kResetCaption));
    EXPECT_TRUE(waits.empty()) << "the first reset starts at once";
    dialogs.inputs = {std::to_string(ConfirmationCode(100002, "s3cret"))};
    EXPECT_TRUE(pw.ConfirmResetCode(kResetCaption));
    EXPECT_EQ(waits, (std::vector<int>{kResetLockoutSeconds})) << "after three failures the next challenge waits";
    EXPECT_EQ(draws, 2) << "a new challenge for the next reset";
    dialogs.inputs = {std::nullopt};
    EXPECT_FALSE(pw.ConfirmResetCode(kResetCaption));
    EXPECT_EQ(waits.size(), 1u) << "a success clears the count";
}

TEST(ResetCode, BuiltInSecretWhenNoneIsSetIsWarnedOf)
{
    for (const char* secret : {"", "своя"}) {
        SCOPED_TRACE(*secret ? "the station's secret" : "no secret set");
        std::vector<std::string> lines;
        core::LogLineHook previous = core::SetOnLogLine([&](const std::string& line) { lines.push_back(line); });
        ScriptedDialogs dialogs;
        TAdminPasswordServices services;
        services.ResetSecret = [&] { return std::string(secret); };
        services.Challenge = [] { return 200000; };
        dialogs.inputs = {std::to_string(ConfirmationCode(200000, *secret ? secret : kBuiltInResetSecret))};
        TAdminPassword pw(services);
        EXPECT_TRUE(pw.ConfirmResetCode(kResetCaption));
        core::SetOnLogLine(previous);
        bool warned = false;
        for (const std::string& l : lines)
            warned = warned || l.find("встроенному секрету") != std::string::npos;
        EXPECT_EQ(warned, !*secret);
    }
}

TEST(AdminPassword, LogIn)
{
    const std::string hash = serial::HashPass("мойпароль");
    const struct {
        const char* name;
        bool passwordSet;
        std::deque<std::optional<std::string>> inputs;
        int resetAnswer;  // to "Сбросить пароль администратора?"
        bool resetSwitch;
        bool admitted;
        bool resetToEmpty;
    } cases[] = {
        {"no password asks nothing", false, {}, 0, false, true, false},
        {"right password", true, {"мойпароль"}, 0, false, true, false},
        {"three wrong, reset declined", true, {"a", "b", "c"}, 2, false, false, false},
        {"three wrong, reset confirmed", true, {"a", "b", "c", "CODE"}, 1, false, true, true},
        {"ResetPass switch with the right code", true, {"CODE"}, 0, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("admin_login");
        ScriptedDialogs dialogs;
        dbx::ExecSQL("update afscfg set AdmPwHash = '" + (c.passwordSet ? hash : serial::EmptyPasswordHash()) + "'");
        TAdminPasswordServices services;
        services.ResetSecret = [] { return std::string("k"); };
        services.Challenge = [] { return 314159; };
        const std::string code = std::to_string(ConfirmationCode(314159, "k"));
        for (auto in : c.inputs)
            dialogs.inputs.push_back(in && *in == "CODE" ? std::optional<std::string>(code) : in);
        if (c.resetAnswer)
            dialogs.answerFor["Сбросить пароль администратора?"] = c.resetAnswer;
        TAdminPassword pw(services);
        EXPECT_EQ(pw.CheckAdminPassword(c.resetSwitch), c.admitted);
        EXPECT_EQ(Stored("AdmPwHash") == serial::EmptyPasswordHash(), c.resetToEmpty || !c.passwordSet);
        if (!c.passwordSet) {
            EXPECT_TRUE(dialogs.prompts.empty());
        }
    }
}

TEST(AdminPassword, SettingAndRemoving)
{
    ConfigStation station("admin_set");
    ScriptedDialogs dialogs;
    TAdminPassword pw;
    dbx::ExecSQL("update afscfg set AdmPwHash = '" + serial::EmptyPasswordHash() + "'");
    EXPECT_FALSE(pw.PasswordSet());
    dialogs.inputs = {"один", "два"};
    EXPECT_THROW(pw.SetPassword(), rtl::EAbort);
    EXPECT_TRUE(dialogs.Shown("Пароль не подтвержден"));
    EXPECT_FALSE(pw.PasswordSet()) << "two different texts store nothing";
    dialogs.inputs = {"пароль", "пароль"};
    pw.SetPassword();
    EXPECT_EQ(Stored("AdmPwHash"), serial::HashPass("пароль"));
    EXPECT_TRUE(pw.PasswordSet());
    pw.RemovePassword();
    EXPECT_FALSE(pw.PasswordSet());
}

TEST(AdminCard, EmptyUidIsNeverACard)
{
    const struct {
        const char* name;
        bool reader;
        std::string uid;
        bool stored;
        const char* error;
    } cases[] = {
        {"a card", true, "04A1B2C3", true, ""},
        {"reader answered without a UID", true, "", false, "Карта не прочитана"},
        {"reader answered blanks", true, "   ", false, "Карта не прочитана"},
        {"no reader yet", false, "", false, "Считыватель карт не подключен"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("admin_card");
        ScriptedDialogs dialogs;
        dbx::ExecSQL("update afscfg set AdmCardUID = '" + serial::EmptyPasswordHash() + "'");
        TAdminPasswordServices services;
        if (c.reader)
            services.ReadCardUID = [&] { return c.uid; };
        TAdminPassword pw(services);
        pw.AssignCard();
        EXPECT_EQ(pw.CardSet(), c.stored);
        if (c.stored) {
            EXPECT_EQ(Stored("AdmCardUID"), serial::HashPass(c.uid));
        }
        if (*c.error) {
            EXPECT_TRUE(dialogs.Shown(c.error));
        }
    }
}

// "Назначить карту администратора" as config runs it: the maker's reader
// of the main computer is a CardTerms row of the built-in "Нирт" driver,
// set up in nrterm.cfg for the RFR reader behind COM48.
TEST(AdminCard, AssignedThroughTheMakersReader)
{
    constexpr int kCom = 47;  // "com:48"
    const std::string dbDir = os::testing::FreshTestFolder("admin_card_reader_db");
    struct TDbDirScope {
        explicit TDbDirScope(const std::string& dir) { ::setenv("NR_DB_DIR", dir.c_str(), 1); }
        ~TDbDirScope() { ::unsetenv("NR_DB_DIR"); }
    } dbDirScope(dbDir);
    terminals::TRfrSimulator sim;
    terminals::testing::ComMapping com("admin_card_reader_com", kCom, sim.SlavePath());
    const terminals::TMifareSimCard card = terminals::TMifareSimCard::Blank(0x04A1B2C3);

    const struct {
        const char* name;
        bool readerConfigured;
        std::int32_t readerWorkstation;
        bool cardOnReader;
        bool stored;
        const char* error;
    } cases[] = {
        {"a card on the main computer's reader", true, 0, true, true, ""},
        {"no card on the reader", true, 0, false, false, "Карта не предъявлена"},
        {"the only maker's reader is another workstation's", true, 1, true, false,
         "Не настроен считыватель карт \"Нирт\""},
        {"no maker's reader at all", false, 0, true, false, "Не настроен считыватель карт \"Нирт\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("admin_card_reader");
        ScriptedDialogs dialogs;
        dbx::ExecSQL("update afscfg set AdmCardUID = '" + serial::EmptyPasswordHash() + "'");
        terminals::TCardReaderDriverManager drivers;
        drivers.SetConnection(&station.Station());
        drivers.LoadDrivers(dbDir + "/no-drivers");
        if (c.readerConfigured) {
            std::int32_t nirt = -1;
            for (std::int32_t i = 0; i < drivers.DriverCount(); ++i)
                if (drivers.GetDriver(i).name == terminals::kNirtDriverName)
                    nirt = i;
            ASSERT_GE(nirt, 0);
            const std::int32_t id = drivers.AddTerminal(nirt, "Считыватель");
            drivers.FindTerminal(id)->wsID = c.readerWorkstation;
            drivers.SaveTerminal(id);
            drivers.LoadTerminals();
            std::ofstream(dbDir + "/nrterm.cfg")
                << "<nrterm><terminals><item typeID=\"1\" termID=\"" << id
                << "\"><params params=\"drv:RFR;com:48;ct:com;rt:150\"/></item></terminals></nrterm>";
        }
        if (c.cardOnReader)
            sim.PresentCard(card);
        else
            sim.RemoveCard();
        TAdminPasswordServices services;
        services.ReadCardUID = [&] { return ReadMakerReaderCardUid(drivers, dbDir); };
        TAdminPassword pw(services);
        pw.AssignCard();
        EXPECT_EQ(pw.CardSet(), c.stored);
        if (c.stored) {
            EXPECT_EQ(Stored("AdmCardUID"), serial::HashPass(card.UidText()));
            EXPECT_TRUE(dialogs.Shown("Карта успешно назначена"));
        } else {
            EXPECT_TRUE(dialogs.Shown(c.error));
        }
    }
}

}  // namespace
}  // namespace configurator
