/*
 * Saves client finance data to a file in a fresh folder, loads it back and checks the answer for
 * good, absent, damaged and wrongly keyed files. The fixture sets the built-in key pair, installs
 * a recording dialog service in place of the current one and supplies a sample collection, so a
 * test can count the messages a load shows. Key pair, dialog service and log hook outlive a single
 * test, which is why they are put back afterwards.
 */
#include "station/cards/client_finance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/streams/object_frame.h"
#include "platform/os/tests/test_folder.h"

namespace station {
namespace {

// Stands in for the user: keeps a copy of the request and answers at once, so a failing load can't
// hold up the test run.
class DialogRecorder : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        shown.push_back(request);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<core::TMessageDialogRequest> shown;
};

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk; a file that can't be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // The stream closes on return, so a load that follows sees the complete new contents.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class ClientFinanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterClientFinanceClasses();
        SetClientFinanceKey(kBuiltInClientFinanceKeyLow, kBuiltInClientFinanceKeyHigh);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = os::testing::FreshTestFolder(std::string("ClientFinance_") + info->name());
        file = folder + "/cbi.dat";
        // The recorder is a member of the fixture, so the displaced service must be back in
        // TearDown, before the recorder is destroyed.
        previous = core::SetDialogService(&dialogs);
    }
    void TearDown() override
    {
        core::SetDialogService(previous);
        // A test may end with another pair set, as KeyComesFromTheSettings does, and the next user
        // of the key would inherit it.
        SetClientFinanceKey(kBuiltInClientFinanceKeyLow, kBuiltInClientFinanceKeyHigh);
    }

    // Client 101 has balances for products 0 and 95 and a limit for 92 alone; client 202 has
    // neither. Lookups can thus miss by client, by product or by an empty list.
    static std::unique_ptr<TClientFinanceInfoCol> Sample()
    {
        auto col = std::make_unique<TClientFinanceInfoCol>();
        auto& a = col->AddClient(101);
        auto& any = static_cast<TBalanceByProductItem&>(a.BalanceByProductCol()->Add());
        any.ProductCode = 0;
        any.Balance = 15000.5;
        any.CreditDepth = 2000;
        any.CurrentDebit = 120.25;
        auto& diesel = static_cast<TBalanceByProductItem&>(a.BalanceByProductCol()->Add());
        diesel.ProductCode = 95;
        diesel.Balance = 300;
        auto& limit = static_cast<TLimitByProductItem&>(a.LimitByProductCol()->Add());
        limit.ProductCode = 92;
        limit.Remainder = 450.5;
        limit.CurrentDebit = 40;
        col->AddClient(202);
        return col;
    }

    std::string folder, file;
    DialogRecorder dialogs;
    core::IDialogService* previous = nullptr;
};

TEST_F(ClientFinanceTest, WrittenAndReadBack)
{
    SaveClientFinanceInfo(*Sample(), file);
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));
    auto col = LoadClientFinanceInfo(file);
    ASSERT_TRUE(col);
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_EQ(col->Count(), 2);
    EXPECT_TRUE(HasClientFinanceInfo(col.get(), 202));
    EXPECT_FALSE(HasClientFinanceInfo(col.get(), 303));
    const TBalanceByProductItem* any = FindClientBalanceByProduct(col.get(), 101, 0);
    ASSERT_TRUE(any);
    EXPECT_DOUBLE_EQ(any->Balance, 15000.5);
    EXPECT_DOUBLE_EQ(any->CreditDepth, 2000);
    EXPECT_DOUBLE_EQ(any->CurrentDebit, 120.25);
    EXPECT_DOUBLE_EQ(FindClientBalanceByProduct(col.get(), 101, 95)->Balance, 300);
    // Product 92 has a limit but no balance, so a lookup that mixed the two lists would answer
    // true here.
    EXPECT_FALSE(HasClientBalanceByProduct(col.get(), 101, 92));
    EXPECT_FALSE(HasClientBalanceByProduct(col.get(), 202, 0)) << "a client without balances";
    EXPECT_FALSE(HasClientBalanceByProduct(nullptr, 101, 0));
    const TLimitByProductItem* limit = FindClientLimitByProduct(col.get(), 101, 92);
    ASSERT_TRUE(limit);
    EXPECT_DOUBLE_EQ(limit->Remainder, 450.5);
    EXPECT_DOUBLE_EQ(limit->CurrentDebit, 40);
    EXPECT_FALSE(HasClientLimitByProduct(col.get(), 303, 92));

    // Saving again replaces the file.
    auto other = std::make_unique<TClientFinanceInfoCol>();
    other->AddClient(7);
    SaveClientFinanceInfo(*other, file);
    auto again = LoadClientFinanceInfo(file);
    ASSERT_TRUE(again);
    // Adding to the old contents would give 3 here: 101, 202 and 7.
    EXPECT_EQ(again->Count(), 1);
}

// Absence gives null without a dialog, unlike an existing file of zero bytes, which MalformedFiles
// expects to be reported.
TEST_F(ClientFinanceTest, MissingFileIsNoError)
{
    EXPECT_FALSE(LoadClientFinanceInfo(file));
    EXPECT_TRUE(dialogs.shown.empty());
}

// Each row damages a good file; the load reports it once and answers nothing.
TEST_F(ClientFinanceTest, MalformedFiles)
{
    SaveClientFinanceInfo(*Sample(), file);
    const std::string good = ReadAll(file);
    std::string underOtherKey;
    {
        // These bytes form an intact file, only keyed with 1 and 2. The built-in pair has to be
        // back before the rows run, or rows made from the good bytes would be refused for their
        // key and not for their damage.
        SetClientFinanceKey(1, 2);
        SaveClientFinanceInfo(*Sample(), file);
        underOtherKey = ReadAll(file);
        SetClientFinanceKey(kBuiltInClientFinanceKeyLow, kBuiltInClientFinanceKeyHigh);
    }
    std::string otherClass, noObject;
    {
        rtl::TMemoryStream s;
        TBalanceByProductCol balances;
        // Writes an intact frame under the right key but with a root object of another class, so
        // the class is what the load has to refuse. The cast widens the high half before the
        // shift: halves 1 and 2 would give 0x0000000100000002.
        core::WriteObjectToStream(
            s, &balances, static_cast<std::uint64_t>(kBuiltInClientFinanceKeyHigh) << 32 | kBuiltInClientFinanceKeyLow);
        otherClass = s.Data();
        rtl::TMemoryStream n;
        core::WriteObjectToStream(
            n, nullptr, static_cast<std::uint64_t>(kBuiltInClientFinanceKeyHigh) << 32 | kBuiltInClientFinanceKeyLow);
        noObject = n.Data();
    }
    // Toggling one bit guarantees a changed byte, for example 0x41 becomes 0x01, where a fixed
    // replacement could match the original. The offset must lie inside the good bytes.
    auto flipped = [&](std::size_t at) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ 0x40);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The offsets rely on the layout of the written file, so a change of format means choosing
    // them again.
    const Case cases[] = {
        {"empty file", ""},
        {"bad magic", flipped(0)},
        {"length beyond the file", flipped(5)},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"changed byte inside the record", flipped(good.size() / 2)},
        {"changed outer check", flipped(good.size() - 1)},
        {"written under another key", underOtherKey},
        {"another class inside", otherClass},
        {"no object inside", noObject},
        {"text file", "client=101;balance=15000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(file, c.bytes);
        dialogs.shown.clear();
        EXPECT_FALSE(LoadClientFinanceInfo(file));
        // ASSERT ends the test here, before shown[0] could be read from an empty list.
        ASSERT_EQ(dialogs.shown.size(), 1u) << "reported once";
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // prefix test that lets details follow the fixed text.
        EXPECT_EQ(dialogs.shown[0].message.rfind(kClientFinanceReadError, 0), 0u) << dialogs.shown[0].message;
        EXPECT_EQ(dialogs.shown[0].caption, "Ошибка");
    }
}

TEST_F(ClientFinanceTest, KeyComesFromTheSettings)
{
    std::vector<std::string> lines;
    // The hook holds a reference to the local list, so the former hook must be back before the
    // test returns.
    auto hook = core::SetOnLogLine([&](const std::string& line) { lines.push_back(line); });
    SaveClientFinanceInfo(*Sample(), file);
    LoadClientFinanceInfo(file);
    int warnings = 0;
    for (const auto& l : lines) warnings += l.find("built-in key") != std::string::npos;
    // The save and the load both run under the built-in pair, yet one warning is expected for the
    // two together.
    EXPECT_EQ(warnings, 1);

    SetClientFinanceKey(0x12345678, 0x9ABCDEF0);
    EXPECT_FALSE(ClientFinanceKeyIsBuiltIn());
    lines.clear();
    SaveClientFinanceInfo(*Sample(), file);
    EXPECT_TRUE(LoadClientFinanceInfo(file));
    for (const auto& l : lines) EXPECT_EQ(l.find("built-in key"), std::string::npos);
    core::SetOnLogLine(hook);
    EXPECT_THROW(SetClientFinanceKey(0, 0), rtl::Exception);
    EXPECT_FALSE(ClientFinanceKeyIsBuiltIn()) << "a refused key leaves the one set";
}

}  // namespace
}  // namespace station
