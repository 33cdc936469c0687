/*
 * Checks the station parameter logic at three levels: an option tree held in memory, ini text and
 * files for the office ports, and fields of a station database. The tree tests load flag chunks,
 * toggle nodes and store the result into chunks again, which are then compared to find the fields
 * to write. The database helpers take no connection, so each test that uses them constructs a
 * ConfigStation first. Table-driven database tests construct one per case, which keeps one case's
 * rows out of the next. Where a dialog is expected, ScriptedDialogs must be alive before the call
 * that raises it.
 */
#include "configurator/app/station_params_logic.h"

#include <gtest/gtest.h>

#include "configurator/app/tests/config_test_support.h"
#include "core/base/system/file_utils.h"
#include "data/db/db_adapter.h"
#include "devices/serial/app_utils.h"
#include "platform/os/file_share.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

using testing::ConfigStation;
using testing::ScriptedDialogs;
namespace dbx = data::dbx;

// Finds the first option node with this id, or -1. Headings are skipped so that their Id cannot be
// taken for an option's. For an option listed twice only the first node is found.
int NodeOf(const TOptionsTree& tree, std::uint32_t id)
{
    for (std::size_t i = 0; i < tree.Nodes().size(); ++i)
        if (!tree.Nodes()[i].Heading && tree.Nodes()[i].Id == id)
            return static_cast<int>(i);
    return -1;
}

TEST(OptionsTree, BuiltFromTheFlagsAndWrittenBack)
{
    core::TProgOptChunks stored{};
    // The top hex digit of an option id picks the chunk and the rest is the bit: 0x00080000 lies
    // in Flags, 0x20010000 in Flags3 and 0x70000004 in Flags8.
    core::SetProgOptBit(0x00080000, stored);  // Flags: no cash payments
    core::SetProgOptBit(0x20010000, stored);  // Flags3: redeemed coupon check
    core::SetProgOptBit(0x70000004, stored);  // Flags8
    TOptionsTree tree;
    tree.Build(stored);
    const auto& nodes = tree.Nodes();
    ASSERT_FALSE(nodes.empty());
    EXPECT_TRUE(nodes[0].Heading);
    EXPECT_EQ(nodes[0].Caption, "Безналичный учет");
    const int cash = NodeOf(tree, 0x00080000), coupons = NodeOf(tree, 0x00000080), redeemed = NodeOf(tree, 0x20010000);
    ASSERT_GE(cash, 0);
    EXPECT_TRUE(nodes[static_cast<std::size_t>(cash)].Checked);
    // Parent is an index into the same node list, so 0 means the heading checked above.
    EXPECT_EQ(nodes[static_cast<std::size_t>(cash)].Parent, 0) << "an option hangs from its heading";
    EXPECT_EQ(nodes[static_cast<std::size_t>(redeemed)].Parent, coupons) << "a nested option from the one above";
    EXPECT_EQ(tree.NodePath(redeemed),
              "\"Безналичный учет/Разрешить отпуск по талонам/Проверка погашенных номерных талонов и сроков "
              "действия\"");

    // Toggle flips the present state: cash was set and becomes clear, coupons was clear and
    // becomes set. The second argument says whether changes are forbidden; with true the call
    // shows a message and aborts, as at the end of this test.
    tree.Toggle(cash, false);
    tree.Toggle(coupons, false);
    // The tree writes into a copy, because the unchanged chunks are needed afterwards to find what
    // differs.
    core::TProgOptChunks current = stored;
    tree.Store(current, true);
    EXPECT_FALSE(core::IsOptBit(0x00080000, current));
    EXPECT_TRUE(core::IsOptBit(0x00000080, current));
    EXPECT_TRUE(core::IsOptBit(kPostpayTimeWindowOpt, current)) << "from its own box";
    EXPECT_TRUE(core::IsOptBit(0x70000004, current)) << "untouched options keep their state";
    std::vector<std::pair<std::string, std::int32_t>> changes;
    // The cash and coupon bits both lie in Flags, so two changes give one field. Flags8 is nonzero
    // but equal on both sides, so it stays out.
    ASSERT_TRUE(OptionFieldsToWrite(stored, current, changes));
    std::vector<std::string> fields;
    for (const auto& c : changes)
        fields.push_back(c.first);
    EXPECT_EQ(fields, (std::vector<std::string>{"Flags", "Flags3"})) << "only the chunks that differ";
    // With nothing to write the result is false, so a caller can skip the update.
    EXPECT_FALSE(OptionFieldsToWrite(current, current, changes));

    ScriptedDialogs dialogs;
    EXPECT_THROW(tree.Toggle(cash, true), rtl::EAbort);
    EXPECT_TRUE(dialogs.Shown("Изменять флаги нельзя."));
}

// "Локальный просмотр событий" is listed twice (also as "Просмотр событий в
// магазине"): ticking either node ticks both, and the bit is stored set
// (the untouched twin used to clear it again).
TEST(OptionsTree, AnOptionUnderTwoHeadingsIsOneBit)
{
    constexpr std::uint32_t kLocalEventView = 0x10000100;
    TOptionsTree tree;
    tree.Build(core::TProgOptChunks{});
    // Both nodes are collected by hand, since NodeOf would stop at the first.
    std::vector<int> twins;
    for (std::size_t i = 0; i < tree.Nodes().size(); ++i)
        if (!tree.Nodes()[i].Heading && tree.Nodes()[i].Id == kLocalEventView)
            twins.push_back(static_cast<int>(i));
    ASSERT_EQ(twins.size(), 2u);
    for (int clicked : twins) {
        SCOPED_TRACE(tree.Nodes()[static_cast<std::size_t>(clicked)].Caption);
        // The value on is the state expected after the flip and is not passed to Toggle. The tree
        // starts with the option clear, so the first pass ticks it and the second unticks it,
        // which leaves the same start for the other twin.
        for (bool on : {true, false}) {
            tree.Toggle(clicked, false);
            for (int twin : twins) EXPECT_EQ(tree.Nodes()[static_cast<std::size_t>(twin)].Checked, on);
            // Starting from zeroed chunks, a set bit can only have come from the tree.
            core::TProgOptChunks chunks{};
            tree.Store(chunks, false);
            EXPECT_EQ(core::IsOptBit(kLocalEventView, chunks), on);
        }
    }
}

TEST(OptionsTree, PostpayWindowFollowsItsOwnBox)
{
    for (bool ticked : {true, false}) {
        core::TProgOptChunks chunks{};
        // The bit is set beforehand in both passes, so the unticked pass shows that Store clears
        // it and does not merely leave it alone.
        core::SetProgOptBit(kPostpayTimeWindowOpt, chunks);
        TOptionsTree tree;
        tree.Build(chunks);
        EXPECT_EQ(NodeOf(tree, kPostpayTimeWindowOpt), -1) << "no tree row of its own";
        tree.Store(chunks, ticked);
        EXPECT_EQ(core::IsOptBit(kPostpayTimeWindowOpt, chunks), ticked);
    }
}

TEST(OptionsTree, SearchWrapsOnce)
{
    TOptionsTree tree;
    tree.Build({});
    std::vector<int> matches;
    // Captions are lowered before comparing, so the expected matches, in tree order, include those
    // where the word starts with a capital.
    for (std::size_t i = 0; i < tree.Nodes().size(); ++i)
        if (rtl::text::Lower(tree.Nodes()[i].Caption).find("талон") != std::string::npos)
            matches.push_back(static_cast<int>(i));
    ASSERT_GE(matches.size(), 2u);
    // Each call continues after the previous match. The second round starts just after the last
    // match and must come back to the first one, giving the same sequence again.
    for (int round = 0; round < 2; ++round)
        for (int m : matches)
            EXPECT_EQ(tree.Search("талон"), m);
    EXPECT_EQ(tree.Search("нет такого флага"), -1);
    EXPECT_EQ(tree.Search("талон"), matches[0]) << "a new text starts from the top";
}

// The rounding payment list: cash, the station's coupons by their codes,
// then account 0; every listed field is a column of the station row.
TEST(StationParamFields, ListsAndFieldsOfTheStationRow)
{
    ConfigStation station("station_param_fields");
    dbx::ExecSQL("insert into coupons (ID, Name) values (7, 'Талон 10 л'), (9, 'Топливная карта')");
    const std::vector<TStationChoice> types = RoundingPaymentTypes();
    // Cash, the two coupons just inserted and account 0 make four. A coupon's value is its ID,
    // here 7 and 9.
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[0].Text, "Наличные");
    EXPECT_EQ(types[0].Value, 0);
    EXPECT_EQ(types[1].Value, 7);
    EXPECT_EQ(types[2].Text, "Топливная карта");
    EXPECT_EQ(types[3].Text, "Счет №0");
    EXPECT_EQ(types[3].Value, 0x20000000);
    std::vector<int> order;
    for (const TStationChoice& c : DozeRoundChoices())
        order.push_back(c.Value);
    // The display order is not the numeric order, so the stored value must be taken from Value and
    // not from the position in the list.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 2}));
    std::vector<const TStationFieldEdit*> all;
    // The field descriptions come from three lists and five single constants; pointers are
    // collected, so the originals are checked in place.
    for (const auto* list : {&StationParamEdits(), &IdentificationEdits(), &StationParamChecks()})
        for (const TStationFieldEdit& e : *list)
            all.push_back(&e);
    for (const TStationFieldEdit* e : {&kLotteryTicketSum, &kCreditEcrSection, &kCardCreditVat, &kPostpayStart, &kPostpayEnd})
        all.push_back(e);
    // A field added to or removed from any of these sources changes this count, which has to be
    // updated with it.
    EXPECT_EQ(all.size(), 41u);
    // Selecting each field by name makes the database itself confirm the column; an unknown name
    // fails the statement.
    for (const TStationFieldEdit* e : all)
        EXPECT_NO_THROW(dbx::ExecSQL(std::string("select ") + e->Field + " from afscfg")) << e->Field;
    // The last choice must have the value size minus one, as in a list numbered from 0: four
    // choices end with 3. An empty list is not allowed here, as back() needs an element.
    for (const TStationFieldList& list : StationParamLists())
        EXPECT_EQ(list.Choices.back().Value, static_cast<int>(list.Choices.size()) - 1) << list.Field;
}

// A number outside the allowed range gives the default and a message, while text that is not a
// usable number gives the default silently. Thus 80 is reported, but 50a0 is neither reported nor
// read as 50. The two ports are judged separately, so one can be read while the other falls back.
TEST(OfficePorts, Loading)
{
    const struct {
        const char* name;
        const char* file;
        std::int32_t in, out;
        std::vector<std::string> messages;
    } cases[] = {
        {"no file", "", 4321, 4322, {}},
        {"both set", "OfficeLinkPort=5000\r\nOfficeServerLinkPort=5001\r\n", 5000, 5001, {}},
        {"keys in other case, blanks", "officelinkport = 6000\n", 6000, 4322, {}},
        {"out of range", "OfficeLinkPort=80\nOfficeServerLinkPort=70000\n", 4321, 4322,
         {"Неправильный входящий порт: 80. Будет использован порт по умолчанию 4321",
          "Неправильный исходящий порт: 70000. Будет использован порт по умолчанию 4322"}},
        {"not a number", "OfficeLinkPort=50a0\n", 4321, 4322, {}},
        {"empty value", "OfficeLinkPort=\n", 4321, 4322, {}},
        {"no equals sign", "OfficeLinkPort 5000\n", 4321, 4322, {}},
        {"binary garbage", "\x01\xff=\x00=5000", 4321, 4322, {}},
        {"huge number", "OfficeLinkPort=99999999999999\n", 4321, 4322, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOfficePortsFile file;
        file.Parse(c.file);
        std::vector<std::string> messages;
        // The messages are returned to the caller in a list, so the wording and the order,
        // incoming before outgoing, can be compared here.
        const TOfficePorts ports = LoadOfficePorts(file, messages);
        EXPECT_EQ(ports.incoming, c.in);
        EXPECT_EQ(ports.outgoing, c.out);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST(OfficePorts, EditsAndSaving)
{
    const struct {
        const char* text;
        bool ok;
        std::int32_t port;
    } edits[] = {{"", true, 4321}, {"  ", true, 4321}, {"5000", true, 5000}, {"1000", false, 0},
                 {"65536", false, 0}, {"12.5", false, 0}, {"abc", false, 0}, {"65535", true, 65535}};
    // A blank edit means the default port and counts as valid. The upper limit is inclusive, 65535
    // passing and 65536 failing, and 1000 is already too low.
    for (const auto& e : edits) {
        std::int32_t port = 0;
        EXPECT_EQ(ParsePortEdit(e.text, 4321, port), e.ok) << e.text;
        // After a refusal the port value is not looked at, so callers should rely on it only when
        // the result is true.
        if (e.ok) {
            EXPECT_EQ(port, e.port) << e.text;
        }
    }

    const std::string dir = os::testing::FreshTestFolder("office_ports");
    const std::string path = dir + "/afsports.ini";
    data::testing::WriteTestFile(path, "WplBasePort=50100\r\nOfficeLinkPort=5000\r\n");
    // The incoming port equals its default 4321, so its line is removed; 6000 differs from 4322,
    // so a line is added for it.
    WriteOfficePortsFile(path, {4321, 6000});
    auto text = core::sysutil::ReadSmallFile(path, os::fmShareDenyNone, 4096);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "WplBasePort=50100\r\nOfficeServerLinkPort=6000\r\n") << "other lines stay, defaults go";
    data::testing::WriteTestFile(path, "OfficeLinkPort=5000\r\n");
    // Default ports need no lines, and this file holds nothing else, so no text remains to be
    // saved.
    WriteOfficePortsFile(path, {});
    EXPECT_FALSE(os::FileExists(path)) << "a file left with no line is deleted";
}

// Names are matched to rows by position. In "А;;Г" the first row stays А, the blank item leaves Б
// in the second and the third becomes Г. A blank item with no row at its place adds nothing, so
// the first case ends with three names and not four.
TEST(CashCategories, Saving)
{
    const struct {
        const char* name;
        std::vector<std::string> before;
        const char* text;
        std::vector<std::string> after;
    } cases[] = {
        {"three names from an empty table", {}, " Магазин ; ;Мойка;Автосервис ", {"Магазин", "Мойка", "Автосервис"}},
        {"shorter list deletes from the end", {"А", "Б", "В"}, "А;Б", {"А", "Б"}},
        {"empty item keeps the row at its place", {"А", "Б", "В"}, "А;;Г", {"А", "Б", "Г"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("cash_categories");
        // The rows a new station comes with are removed, so the table holds exactly the case's own
        // names with IDs from 1.
        dbx::ExecSQL("delete from cashincom");
        int id = 1;
        for (const std::string& n : c.before)
            dbx::ExecSQL("insert into cashincom (ID, Name, TotalSum) values (" + std::to_string(id++) + ", '" + n +
                         "', 5)");
        SaveCashCategories(c.text);
        std::string expected;
        for (const std::string& n : c.after)
            expected += (expected.empty() ? "" : ";") + n;
        EXPECT_EQ(LoadCashCategories(), expected);
    }
    ConfigStation station("cash_rename");
    dbx::ExecSQL("delete from cashincom");
    dbx::ExecSQL("insert into cashincom (ID, Name, TotalSum) values (1, 'Размен', 5)");
    // The row with ID 1 is reused for the new name, so the sum of 5 gathered under the old name
    // must not be carried over.
    SaveCashCategories("Мойка");
    rtl::Variant sum;
    dbx::SelectTableValues("cashincom", "TotalSum", "ID = 1", sum);
    EXPECT_TRUE(sum.IsNull()) << "a renamed category starts again";
}

// The fields take 200, 255, 255, 255 and 35 characters, 1000 in all, so the last 100 of these 1100
// are cut off.
TEST(AdvertisingText, FiveFields)
{
    std::string text;
    // The single capital at index 200 marks the first character that belongs to the second field.
    for (int i = 0; i < 1100; ++i)
        text += (i == 200 ? "Ж" : "ж");
    const auto parts = SplitAdvertisingText(text);
    ASSERT_EQ(parts.size(), 5u);
    const std::size_t lengths[] = {200, 255, 255, 255, 35};
    // Lengths are counted in characters: a Cyrillic letter takes two bytes in UTF-8, so the first
    // field is 400 bytes long.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(rtl::text::Length(parts[i]), lengths[i]) << i;
    EXPECT_TRUE(rtl::text::StartsWith(parts[1], "Ж")) << "character 201 starts the second field";
    EXPECT_EQ(SplitAdvertisingText("коротко")[0], "коротко");
    // Short text still gives all the parts, with the unused ones empty.
    EXPECT_EQ(SplitAdvertisingText("коротко")[1], "");
}

// Reads one field of the station row as text. A null becomes a visible marker, so that a removed
// value can be told from an empty one, and trailing blanks are cut before comparing.
std::string StoredText(const char* field)
{
    rtl::Variant v;
    dbx::SelectTableValues("afscfg", field, "", v);
    return v.IsNull() || v.IsEmpty() ? std::string("<null>") : rtl::text::TrimRight(rtl::VarToStr(v));
}

TEST(AdvertisingText, StoredAndLoadedBack)
{
    std::string long1000;
    for (int i = 0; i < 1000; ++i)
        long1000 += (i == 200 ? "Ж" : "ж");
    const struct {
        const char* name;
        std::string memo;
        std::string first, second;  // the first two fields as stored
        std::string loaded;         // the memo after loading again
    } cases[] = {
        {"one line", "Спасибо за покупку", "Спасибо за покупку", "", "Спасибо за покупку"},
        {"lines are stored with CR LF", "Спасибо\nЖдем снова", "Спасибо\r\nЖдем снова", "",
         "Спасибо\nЖдем снова"},
        {"empty text clears the fields", "", "", "", ""},
        {"1000 characters fill all five fields", long1000, rtl::text::Left(long1000, 200),
         rtl::text::Mid(long1000, 200, 255), long1000},
        {"characters after the 1000th are dropped", long1000 + "лишнее", rtl::text::Left(long1000, 200),
         rtl::text::Mid(long1000, 200, 255), long1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("advertising_text");
        // Old text in the second field shows whether storing a short memo also clears the fields
        // it does not reach.
        dbx::ExecSQL("update afscfg set CheckAdvertisingText1 = 'старое'");
        StoreAdvertisingText(c.memo);
        // An empty part may be kept as null.
        auto field = [](const char* f) {
            const std::string v = StoredText(f);
            return v == "<null>" ? std::string() : v;
        };
        EXPECT_EQ(field("CheckAdvertisingText"), c.first);
        EXPECT_EQ(field("CheckAdvertisingText1"), c.second);
        // Loading joins the fields and turns CR LF back into LF, so a memo of up to 1000
        // characters returns as it was typed.
        EXPECT_EQ(LoadAdvertisingText(), c.loaded);
    }
}

// Each entry of inputs answers one prompt in turn: nullopt is a cancelled prompt, while an empty
// string is a confirmed blank that leads to the removal question. A new password is asked for
// twice and stored only if both entries agree.
TEST(InventoryPassword, Changing)
{
    using Inputs = std::deque<std::optional<std::string>>;
    const std::string oldHash = serial::HashPass("старый");
    const struct {
        const char* name;
        Inputs inputs;
        int removeAnswer;  // to "Убрать пароль?": 1 yes, 2 no, 0 not asked
        TInvPassResult result;
        std::string stored;  // "<null>" when removed
        const char* message;
    } cases[] = {
        {"set", {"1234", "1234"}, 0, TInvPassResult::Set, serial::HashPass("1234"), "Пароль успешно установлен"},
        {"not confirmed: the old hash stays", {"1234", "4321"}, 0, TInvPassResult::NotConfirmed, oldHash,
         "Пароль не подтвержден"},
        {"cancelled at once", {std::nullopt}, 0, TInvPassResult::Cancelled, oldHash, ""},
        {"cancelled at the confirmation", {"1234", std::nullopt}, 0, TInvPassResult::Cancelled, oldHash, ""},
        {"empty, removal confirmed", {""}, 1, TInvPassResult::Removed, "<null>", ""},
        {"empty, removal declined", {""}, 2, TInvPassResult::KeptEmpty, oldHash, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("inventory_password");
        ScriptedDialogs dialogs;
        // Every case starts with a password set, so the stored field tells apart the three
        // outcomes: kept, replaced and removed.
        dbx::ExecSQL("update afscfg set InvPwHash = '" + oldHash + "'");
        dialogs.inputs = c.inputs;
        if (c.removeAnswer)
            dialogs.answerFor["Убрать пароль?"] = c.removeAnswer;
        EXPECT_EQ(ChangeInventoryPassword(), c.result);
        EXPECT_EQ(StoredText("InvPwHash"), c.stored);
        for (const auto& p : dialogs.prompts)
            EXPECT_EQ(p.caption, kInvPassCaption);
        // This also checks the opposite: the removal question must not appear when a password was
        // typed or the prompt was cancelled.
        EXPECT_EQ(dialogs.Shown("Убрать пароль?"), c.removeAnswer != 0);
        // An empty message in the table means that the case expects no particular text, so nothing
        // is looked up.
        if (*c.message) {
            EXPECT_TRUE(dialogs.Shown(c.message));
        }
    }
}

}  // namespace
}  // namespace configurator
