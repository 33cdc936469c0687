// Office messages: folders in the office's form, the inbox list
// (skipped and damaged folders, captions of 100 characters), deletion and
// the selection after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/office/message_inbox.h"
#include "data/report/page_model.h"
#include "platform/os/tests/test_folder.h"

namespace {

using namespace station;
namespace fs = std::filesystem;

TEST(OfficeMessage, FoldersInTheOfficesForm)
{
    // As the office's archive leaves it: "Message.msg" in code page 1251 and
    // every other file of the folder attached.
    const std::string dir = os::testing::FreshTestFolder("office_form") + "/m";
    fs::create_directories(dir);
    std::ofstream(dir + "/Message.msg", std::ios::binary) << "ADRESSANT=3\r\n\xD6\xE5\xED\xFB\r\n";
    std::ofstream(dir + "/b.pdf") << "b";
    std::ofstream(dir + "/a.txt") << "a";
    const TOfficeMessage m = ReadOfficeMessage(dir);
    EXPECT_EQ(m.text, "Цены\r\n");
    EXPECT_EQ(m.files, (std::vector<std::string>{dir + "/a.txt", dir + "/b.pdf"}));

    // What the station writes reads back the same way.
    const std::string made =
        CreateOfficeMessage(os::testing::FreshTestFolder("office_made"), "Текст", {dir + "/a.txt"}, 9);
    const TOfficeMessage back = ReadOfficeMessage(made);
    EXPECT_EQ(back.text, "Текст");
    EXPECT_EQ(back.files, std::vector<std::string>{made + "/a.txt"});

    std::ofstream(dir + "/Message.msg", std::ios::binary) << "NRMSG1\n\nx";
    EXPECT_THROW(ReadOfficeMessage(dir), EOfficeMessage);
    EXPECT_THROW(ReadOfficeMessage(dir + "/none"), EOfficeMessage);
}

TEST(OfficeMessage, Captions)
{
    struct Row {
        const char* name;
        std::string text;
        std::string caption;
    } rows[] = {
        {"no line break: empty", "одна строка", ""},
        {"first line", "Заголовок\r\nтело", "Заголовок"},
        {"100 characters kept", std::string(100, 'a') + "\r\n", std::string(100, 'a')},
        {"101 characters cut", std::string(101, 'a') + "\r\n", std::string(100, 'a') + "..."},
        {"101 Cyrillic letters cut by letters", [] {
             std::string s;
             for (int i = 0; i < 101; ++i)
                 s += "ж";
             return s + "\r\n";
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 100; ++i)
                 s += "ж";
             return s + "...";
         }()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(InboxCaption(r.text), r.caption);
    }
    EXPECT_EQ(InboxDate(rtl::EncodeDateTime(2026, 5, 3, 7, 5, 0, 0)), "3.05.2026  7:05");
}

TEST(OfficeMessage, InboxScanAndDelete)
{
    const std::string dir = os::testing::FreshTestFolder("inbox");
    const std::string a = CreateOfficeMessage(dir, "Первое\r\nтекст", {});
    const std::string b = CreateOfficeMessage(dir, "Второе\r\nтекст", {});
    fs::create_directory(dir + "/empty");  // no Message.msg: skipped silently
    fs::create_directory(dir + "/zbad");
    std::ofstream(dir + "/zbad/Message.msg") << "garbage";

    TInboxLogic inbox;
    const auto damaged = inbox.Scan(dir);
    ASSERT_EQ(inbox.Lines().size(), 2u);
    EXPECT_EQ(inbox.Lines()[0].caption, "Первое");
    EXPECT_EQ(damaged, std::vector<std::string>{dir + "/zbad"});
    EXPECT_TRUE(fs::exists(dir + "/zbad/Message.msg.bad"));
    EXPECT_EQ(inbox.SelectAfterScan(5), 1);
    // Deleting the last line selects the new last line.
    EXPECT_EQ(inbox.Delete(1), 0);
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(inbox.Delete(0), -1);
    EXPECT_FALSE(fs::exists(a));
    inbox.Scan(dir);
    EXPECT_TRUE(inbox.Lines().empty());
    EXPECT_FALSE(TInboxLogic::CanDelete(true, true, false));
    EXPECT_TRUE(TInboxLogic::CanDelete(true, true, true));
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OfficeMessage, PrintedMessageAndSavedAttachment)
{
    const std::string dir = os::testing::FreshTestFolder("office_print");
    const std::string source = dir + "/../tariff.txt";
    std::ofstream(source) << "АИ-92: 50.10";
    const std::string folder = CreateOfficeMessage(dir, "Новые цены\r\nс понедельника", {source});
    const TOfficeMessage m = ReadOfficeMessage(folder);
    ASSERT_EQ(m.files.size(), 1u);
    EXPECT_EQ(InboxFileList(m), "tariff.txt\r\n");
    EXPECT_EQ(InboxFileList(TOfficeMessage{}), "");

    const auto report = OfficeMessageReport("1.05.2026 10:15", m);
    ASSERT_FALSE(report->pages.empty());
    std::string printed;
    for (const auto& page : report->pages)
        for (const auto& item : page.items)
            printed += item.text + "|";
    EXPECT_NE(printed.find("Сообщение от 1.05.2026 10:15"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Новые цены"), std::string::npos) << printed;
    EXPECT_NE(printed.find("с понедельника"), std::string::npos) << printed;
    EXPECT_NE(printed.find("tariff.txt"), std::string::npos) << printed;

    const std::string target = dir + "/../saved.txt";
    std::ofstream(target) << "старое содержимое, длиннее нового файла";
    SaveAttachmentAs(m, m.files[0], target);
    EXPECT_EQ(ReadAll(target), "АИ-92: 50.10") << "an existing file is overwritten";

    struct Refusal {
        const char* name;
        std::string file, target;
    } refusals[] = {
        {"a file that is not the message's", source, dir + "/../other.txt"},
        {"the attachment gone", m.files[0] + ".gone", dir + "/../other.txt"},
        {"no target", m.files[0], ""},
        {"a target in a missing folder", m.files[0], dir + "/../missing/x.txt"},
    };
    TOfficeMessage gone = m;
    gone.files.push_back(m.files[0] + ".gone");
    for (const Refusal& r : refusals) {
        try {
            SaveAttachmentAs(gone, r.file, r.target);
            ADD_FAILURE() << r.name << ": saved";
        } catch (const EOfficeMessage& e) {
            EXPECT_STREQ(e.what(), "Ошибка при сохранении файла!") << r.name;
        }
    }
    EXPECT_FALSE(fs::exists(dir + "/../other.txt"));
}

}  // namespace
