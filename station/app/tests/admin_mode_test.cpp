// The administrator mode command: what entering asks, what leaving does
// not, the record and the listeners.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "devices/serial/app_utils.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "station/app/admin_mode.h"

namespace {

// Checks the administrator mode switch, the card reading behind it, the office message rule and
// the start's mode choice, mostly through tables of cases. The questions to the operator are hooks
// filled with lambdas that give the row's answer, and often count their calls, so a row can state
// both the outcome and what was asked. The card tests replace the built-in driver's reading with a
// fake that reports through globals, which outlive a row and are reset before it. The station
// hooks run on a demo database, with a headless dialog service installed for that test alone.
TEST(AdminMode, EnteringAsksLeavingDoesNot)
{
    struct Row {
        const char* name;
        bool passwordRequired, cardRequired;
        // What the two hooks answer if called. In the third row the card would be right, yet the
        // refused password alone keeps operator mode and cardAsks stays 0.
        bool passwordRight, cardRight;
        bool entered;
        int passwordAsks, cardAsks;
    } rows[] = {
        {"nothing set: entered without questions", false, false, false, false, true, 0, 0},
        {"password right", true, false, true, false, true, 1, 0},
        {"password refused: operator mode stays", true, false, false, true, false, 1, 0},
        {"card right", false, true, false, true, true, 0, 1},
        {"card refused", false, true, false, false, false, 0, 1},
        {"both: the card only after the password", true, true, false, true, false, 1, 0},
        {"both right", true, true, true, true, true, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new mode starts as the operator's, so the first Switch of each row is an attempt to
        // enter.
        station::TAdminMode mode;
        std::vector<bool> heard;
        mode.Listen([&heard](bool on) { heard.push_back(on); });
        std::vector<std::string> records;
        int passwordAsks = 0, cardAsks = 0;
        station::TAdminModeHooks h;
        h.passwordRequired = r.passwordRequired;
        h.cardRequired = r.cardRequired;
        h.askPassword = [&] {
            ++passwordAsks;
            return r.passwordRight;
        };
        h.checkCard = [&] {
            ++cardAsks;
            return r.cardRight;
        };
        h.infoRecord = [&records](const std::string& t) { records.push_back(t); };
        EXPECT_EQ(mode.Switch(h), r.entered);
        EXPECT_EQ(mode.On(), r.entered);
        EXPECT_EQ(passwordAsks, r.passwordAsks);
        EXPECT_EQ(cardAsks, r.cardAsks);
        if (r.entered) {
            EXPECT_EQ(records, std::vector<std::string>{"Произведен переход в режим администратора"});
            EXPECT_EQ(heard, std::vector<bool>{true});
            // Leaving asks nothing.
            passwordAsks = cardAsks = 0;
            // Switch returns whether the change took place, not the resulting mode: leaving gives
            // true while On() becomes false.
            EXPECT_TRUE(mode.Switch(h));
            EXPECT_FALSE(mode.On());
            EXPECT_EQ(passwordAsks + cardAsks, 0);
            EXPECT_EQ(records.back(), "Произведен переход в режим оператора");
            EXPECT_EQ(heard, (std::vector<bool>{true, false}));
        } else {
            // A refused entry must leave no trace: a record or a notice here would announce a mode
            // that never began.
            EXPECT_TRUE(records.empty());
            EXPECT_TRUE(heard.empty());
        }
    }
}

// checkCard is left empty here. Calling an empty std::function throws, so Switch has to test it
// first and count the missing reader as a refusal.
TEST(AdminMode, NoCardReaderRefusesARequiredCard)
{
    station::TAdminMode mode;
    station::TAdminModeHooks h;
    h.cardRequired = true;
    EXPECT_FALSE(mode.Switch(h));
    EXPECT_FALSE(mode.On());
}

// The device name goes into termName, which ties the terminal to a driver; ws 0 is the main
// computer in the cases below.
terminals::TCardTermDescriptor Reader(std::int32_t id, std::string device, std::int32_t ws)
{
    terminals::TCardTermDescriptor d;
    d.termID = id;
    d.termName = std::move(device);
    d.wsID = ws;
    return d;
}

// A maker's reader ("Нирт" flags) under another device name: not our driver.
int32_t OtherMakerInfo(int32_t, NrCardDriverInfo* info)
{
    std::snprintf(info->name, sizeof info->name, "other");
    info->flags = 0x1000;
    return -1;
}
int32_t NoInit(int32_t, NrCardInterface*, const char*, char*, int32_t) { return 0; }

// The built-in reader's reading, recorded: the terminal asked, the folder,
// and a card or none.
std::int32_t g_readFrom = 0;
// A copy of the text, because the driver is handed a bare pointer that need not outlive the call.
std::string g_readFolder;
bool g_cardPresented = true;
// Keeps the driver's convention: 1 with the UID in its buffer, or 0 with a message in the error
// buffer. snprintf cuts either text to the given length and ends it with a zero.
int32_t FakeReadCardUID(int32_t termId, int32_t, const char* folder, int32_t uidLength, int32_t errorLength, char* uid,
                        char* error)
{
    g_readFrom = termId;
    g_readFolder = folder;
    if (!g_cardPresented) {
        // The driver's message is converted out of UTF-8, while the test expects UTF-8 in the
        // error it gets, so ReadNirtCardUid has to convert it back.
        std::snprintf(error, static_cast<std::size_t>(errorLength), "%s",
                      rtl::codec::FromUtf8("Карта не предъявлена").c_str());
        return 0;
    }
    std::snprintf(uid, static_cast<std::size_t>(uidLength), "04A1B2C3");
    return 1;
}

// Works on a copy of the built-in list. Entry 0 must be the driver that serves "Нирт", since the
// fake reading is put there by position; the added driver has no UID reading at all.
std::vector<terminals::TBuiltinCardDriver> RecordingBuiltins()
{
    auto builtins = terminals::BuiltinCardDrivers();
    builtins[0].ReadCardUID = FakeReadCardUID;
    builtins.push_back({OtherMakerInfo, nullptr, nullptr, nullptr, nullptr, NoInit, nullptr});
    return builtins;
}

TEST(AdminCardReader, TheMakersReaderOfTheMainComputer)
{
    constexpr const char* kNone = "Не настроен считыватель карт \"Нирт\"";
    // readFrom 0 means the fake was never called. In the fourth row terminal 5 is passed over as a
    // bank's and terminal 4 because its workstation is 1, so the UID comes from terminal 6. In the
    // last row terminal 7 does count as the maker's, but its driver has no UID function, hence a
    // message different from kNone.
    struct Row {
        const char* name;
        std::vector<terminals::TCardTermDescriptor> terms;
        bool read;
        std::string uidOrError;
        std::int32_t readFrom;
    } rows[] = {
        {"no terminals", {}, false, kNone, 0},
        {"the maker's reader of another workstation", {Reader(4, "Нирт", 1)}, false, kNone, 0},
        {"a bank terminal only", {Reader(5, "СБЕРКАРТ", 0)}, false, kNone, 0},
        {"the main computer's maker's reader after a bank terminal",
         {Reader(5, "СБЕРКАРТ", 0), Reader(4, "Нирт", 1), Reader(6, "Нирт", 0)}, true, "04A1B2C3", 6},
        {"a maker's reader of a driver that cannot read UIDs", {Reader(7, "other", 0)}, false,
         "Данная версия драйвера считывателя карт \"Нирт\" не поддерживает чтение идентификатора карты", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        terminals::TCardReaderDriverManager drivers;
        drivers.SetBuiltinDrivers(RecordingBuiltins());
        // The folder does not exist, so no driver comes from disk and the outcome does not depend
        // on the machine running the test.
        drivers.LoadDrivers("/nonexistent");
        drivers.SetTerminals(r.terms);
        // Without this the 6 left by the fourth row would still be there in the fifth, which
        // expects 0.
        g_readFrom = 0;
        g_cardPresented = true;
        std::string uid, error;
        const bool read = station::ReadNirtCardUid(&drivers, "/station", uid, error);
        EXPECT_EQ(read, r.read);
        EXPECT_EQ(read ? uid : error, r.uidOrError);
        EXPECT_EQ(g_readFrom, r.readFrom);
        // Checked after a successful read only, because g_readFolder is not reset and may hold an
        // earlier row's value.
        if (read) {
            EXPECT_EQ(g_readFolder, "/station");
        }
    }
    // Starts with a value to prove that a failed read clears the caller's UID instead of leaving
    // an old card in it.
    std::string uid = "old", error;
    EXPECT_FALSE(station::ReadNirtCardUid(nullptr, "", uid, error));
    EXPECT_EQ(uid, "");
    EXPECT_EQ(error, kNone) << "no driver manager: no reader";

    terminals::TCardReaderDriverManager drivers;
    drivers.SetBuiltinDrivers(RecordingBuiltins());
    drivers.LoadDrivers("/nonexistent");
    drivers.SetTerminals({Reader(6, "Нирт", 0)});
    // The reader is configured but no card is held to it, so the driver's own message must reach
    // the caller, not kNone.
    g_cardPresented = false;
    EXPECT_FALSE(station::ReadNirtCardUid(&drivers, "", uid, error));
    EXPECT_EQ(error, "Карта не предъявлена");
    EXPECT_EQ(uid, "");
}

TEST(AdminCardReader, StationHooksCheckTheConfiguredCard)
{
    // Answers the message boxes without a window. Its default declines a second try, which is why
    // each row expects exactly one read.
    core::HeadlessDialogService dialogs;
    core::SetDialogService(&dialogs);
    const auto station = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("admin_card_hooks"));
    db::TSqliteDeskConnection db(station.DbPath);
    // The configuration keeps the hash of the UID, not the UID, so a card matches by its hash.
    // Having a value here is also what makes cardRequired true below.
    db.Exec("UPDATE \"afscfg\" SET \"AdmCardUID\" = ?", {rtl::Variant(serial::HashPass("04A1B2C3"))});
    struct Row {
        const char* name;
        bool read;
        std::string uid;
        bool entered;
    } rows[] = {
        {"the administrator's card", true, "04A1B2C3", true},
        {"another card: refused, no second try by default", true, "04A1B2C4", false},
        {"nothing read", false, "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int reads = 0;
        const station::TAdminModeHooks h =
            station::StationAdminModeHooks(db, nullptr, [&](std::string& uid, std::string& error) {
                ++reads;
                uid = r.uid;
                // Set even when the read succeeds: the first row still enters, so the reader's
                // return value decides and not the text.
                error = "Карта не предъявлена";
                return r.read;
            });
        EXPECT_TRUE(h.cardRequired);
        station::TAdminMode mode;
        EXPECT_EQ(mode.Switch(h), r.entered);
        EXPECT_EQ(mode.On(), r.entered);
        EXPECT_EQ(reads, 1);
    }
    // The database still requires a card here, so a switch with these hooks would be refused, as
    // in NoCardReaderRefusesARequiredCard.
    EXPECT_FALSE(station::StationAdminModeHooks(db, nullptr).checkCard) << "no reader given: none asked";
    // The service is a local object, so the global pointer to it must be cleared before it goes
    // out of scope.
    core::SetDialogService(nullptr);
}

}  // namespace

namespace {

TEST(AdminMode, OfficeMessagesAreDeletedByTheAdministratorWhateverTheOption)
{
    // One combination of the four refuses: the option on and no administrator mode.
    struct Case {
        const char* what;
        bool dontDelete, admin, allowed;
    } cases[] = {
        {"operator, no option", false, false, true},
        {"operator, option on", true, false, false},
        {"administrator, no option", false, true, true},
        {"administrator, option on", true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(station::OfficeMessageDeleteAllowed(c.dontDelete, c.admin), c.allowed) << c.what;
}

// The start's choice: who may administer, when it asks, and what a refused
// password or card leaves (operator mode, with its message).
TEST(StartMode, WhoMayAdministerAndWhenTheStartAsks)
{
    // Both texts are compared whole with what showError received, so they must match the program's
    // letter for letter.
    constexpr const char* kPasswordRefused =
        "Пароль администратора не подтвержден. Программа будет загружаена в операторском режиме";
    constexpr const char* kCardRefused =
        "Карта администратора не предъявлена. Программу будет загружена в операторском режиме";
    struct Case {
        const char* what;
        station::TStartModeInput in;
        // 2 picks the administrator and 1 the operator; 0, which matches no button, ends in
        // operator mode as well.
        int answer;         // the question's button
        bool password, card;  // what the boxes give
        bool admin;
        int asked;  // questions asked
        // Empty when showError must not run: choosing the operator is no error, only a refused
        // password or card is.
        const char* error;
    };
    // The most favourable input, from which the later cases change one or two fields. mainComputer
    // and appMode keep their defaults, so these cases describe a main computer in its ordinary
    // mode.
    const auto admin = [](bool password, bool card) {
        station::TStartModeInput in;
        in.configuratorPresent = true;
        in.systemAdministrator = true;
        in.passwordSet = password;
        in.cardSet = card;
        return in;
    };
    // The password is checked before the card. With both set and the password refused, the message
    // is the password's although the card hook would say yes; with the password right and the card
    // missing, it is the card's.
    std::vector<Case> cases = {
        {"a system administrator, nothing set: no question", admin(false, false), 2, true, true, true, 0, ""},
        {"the password set, operator chosen", admin(true, false), 1, true, true, false, 1, ""},
        {"the password set, an answer outside the buttons", admin(true, false), 0, true, true, false, 1, ""},
        {"the password set and right", admin(true, false), 2, true, true, true, 1, ""},
        {"the password set and refused", admin(true, false), 2, false, true, false, 1, kPasswordRefused},
        {"the card set and held", admin(false, true), 2, true, true, true, 1, ""},
        {"the card set and missing", admin(false, true), 2, true, false, false, 1, kCardRefused},
        {"both set: a right password and a missing card", admin(true, true), 2, true, false, false, 1, kCardRefused},
        {"both set: a refused password asks no card", admin(true, true), 2, false, true, false, 1, kPasswordRefused},
    };
    // Assigning a whole Case replaces every field, so a switch set for one case cannot leak into
    // the next.
    Case c = {"OperatorMode: never", admin(false, false), 2, true, true, false, 0, ""};
    c.in.operatorModeSwitch = true;
    cases.push_back(c);
    c = {"no configurator beside the program: never", admin(false, false), 2, true, true, false, 0, ""};
    c.in.configuratorPresent = false;
    cases.push_back(c);
    c = {"not a system administrator", admin(false, false), 2, true, true, false, 0, ""};
    c.in.systemAdministrator = false;
    cases.push_back(c);
    c = {"not a system administrator, DontCheckAdminRigths", admin(false, false), 2, true, true, true, 0, ""};
    c.in.systemAdministrator = false;
    // Stands in for the missing system right: the same input without this flag gives operator mode
    // in the case before.
    c.in.dontCheckAdminRights = true;
    cases.push_back(c);
    // The answer is 1 and both hooks refuse, yet the result is administrator mode without an
    // error, so none of them can have decided it.
    c = {"the payment terminal with a password: no question", admin(true, false), 1, false, false, true, 0, ""};
    c.in.appMode = 3;
    cases.push_back(c);
    c = {"the card terminal with a card: no question", admin(false, true), 1, false, false, true, 0, ""};
    c.in.appMode = 4;
    cases.push_back(c);
    // Answer 1 would lead to operator mode if the question were put, so the administrator result
    // confirms that it was skipped.
    c = {"AdminMode: the password without the question", admin(true, false), 1, true, true, true, 0, ""};
    c.in.adminModeSwitch = true;
    cases.push_back(c);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        int asked = 0;
        std::string error;
        station::TStartModeHooks hooks;
        hooks.askMode = [&] {
            // Counts the choice between the modes only; password and card requests are not part of
            // asked.
            ++asked;
            return k.answer;
        };
        hooks.askPassword = [&] { return k.password; };
        hooks.checkCard = [&] { return k.card; };
        hooks.showError = [&](const std::string& text, const std::string& caption) {
            EXPECT_EQ(caption, "Ошибка");
            error = text;
        };
        EXPECT_EQ(station::ChooseStartMode(k.in, hooks), k.admin);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(error, k.error);
    }
}

// The local rights are all granted on purpose. On a main computer they would give administrator
// mode, so the round with a false flag shows that they do not count here.
TEST(StartMode, ASecondaryTakesTheMainWorkstationsFlag)
{
    station::TStartModeInput in;
    in.mainComputer = false;
    in.configuratorPresent = true;
    in.systemAdministrator = true;
    station::TStartModeHooks hooks;
    hooks.askMode = [] {
        ADD_FAILURE() << "a secondary asks nothing";
        return 2;
    };
    for (bool main : {false, true}) {
        hooks.mainAdminFlag = [main] { return main; };
        EXPECT_EQ(station::ChooseStartMode(in, hooks), main);
    }
    // Assigning nullptr empties the hook, which must be tested before it is called and taken as no
    // permission.
    hooks.mainAdminFlag = nullptr;
    EXPECT_FALSE(station::ChooseStartMode(in, hooks)) << "no answer: operator mode";
}

}  // namespace
