// Office messages: the stored message file, outgoing archives, received
// archives unpacked into their folders (damaged ones kept aside), templates,
// and the boxes the editor and the template chooser show when work fails.
#include "core/office/office_messages.h"

#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "core/office/message_editor.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/stream.h"

namespace {

using namespace core;
using os::testing::FreshTestFolder;
using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

std::string Cp(std::string_view utf8) { return rtl::codec::FromUtf8(utf8); }

std::string Raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return {};
}

// An archive as the office writes one: "Message.msg" and the files given.
void WriteOfficeArchive(const std::string& archive, const std::string& messageFile,
                        const std::vector<std::pair<std::string, std::string>>& files = {})
{
    TMsgZip zip;
    zip.Open(archive, true);
    if (!messageFile.empty()) zip.SetMesage(messageFile, rtl::EncodeDate(2011, 3, 5));
    for (const auto& [name, bytes] : files) {
        rtl::TMemoryStream s{bytes};
        zip.AddStream(s, name, rtl::EncodeDate(2011, 3, 5), zlDefault, {});
    }
    zip.Close();
}

TEST(OfficeMessageFile, ParsingTable)
{
    struct Row {
        const char* stored;  // UTF-8 here, stored in 1251
        const char* error;   // "" when it reads
        std::int32_t sender;
        const char* text;
    };
    const Row rows[] = {
        {"ADRESSANT=12\r\nЦены с понедельника", "", 12, "Цены с понедельника"},
        {"ADRESSANT=-1\r\n\r\nвторая строка\r\n", "", -1, "\r\nвторая строка\r\n"},  // a leading empty line stays
        {"ADRESSANT=7", "", 7, ""},
        {"ADRESSANT=7\r\nодна\r\nдве", "", 7, "одна\r\nдве"},
        {"ADRESSANT=7\nLF only", "Неверно указан ID отправителя!", 0, ""},  // only CR LF ends the line
        {"ADRESSANT=abc\r\nтекст", "Неверно указан ID отправителя!", 0, ""},
        {"ADRESSANT=\r\nтекст", "Неверно указан ID отправителя!", 0, ""},
        {" ADRESSANT=5\r\nтекст", "Неверно указан ID отправителя!", 0, ""},  // the key not at the start
        {"XADRESSANT=5\r\nтекст", "Неверно указан ID отправителя!", 0, ""},
        {"ADRESSANT=99999999999\r\nтекст", "Неверно указан ID отправителя!", 0, ""},
        {"SENDER=5\r\nADRESSANT=5", "Не найдена строка с информацией об отправителе!", 0, ""},
        {"", "Не найдена строка с информацией об отправителе!", 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        auto m = TRudMessage::CreateOutBox("/tmp/none");
        const std::string error = Raised([&] { m->ParsingMessageFileText(Cp(r.stored)); });
        EXPECT_EQ(error, r.error);
        if (!*r.error) {
            EXPECT_EQ(m->Sender(), r.sender);
            EXPECT_EQ(m->Text(), r.text);
        }
    }
    auto m = TRudMessage::CreateOutBox("/tmp/none");
    m->SetSender(305);
    m->SetText("Акт сверки\r\n");
    EXPECT_EQ(m->MakeMessageFileText(), "ADRESSANT=305\r\n\xC0\xEA\xF2 \xF1\xE2\xE5\xF0\xEA\xE8\r\n");
}

TEST(OfficeMessageFile, AddresseesAndTheirFlags)
{
    auto out = TRudMessage::CreateOutBox("/tmp/none");
    EXPECT_EQ(out->Adressat(), (TAdressatArray{{-1, 0}}));
    out->SetAdressat({{3, 1}, {1, 0}});
    EXPECT_EQ(out->GetAdressatWithSeparator(), "3,1");

    const std::string dir = FreshTestFolder("msg_flags") + "/m";
    os::ForceFolders(dir);
    WriteFileBytes(dir + "/Message.msg", "ADRESSANT=1\r\nt");
    auto in = TRudMessage::CreateInbox(dir);  // an existing message
    in->SetAdressat({{3, 1}, {5, 2}});
    in->SetAdressat({{5, 0}, {3, 0}, {8, 4}});
    EXPECT_EQ(in->Adressat(), (TAdressatArray{{5, 2}, {3, 1}, {8, 4}}));
}

TEST(OfficeMessageOutgoing, ArchiveNameEntriesAndChecks)
{
    const std::string root = FreshTestFolder("msg_out");
    const std::string outbox = root + "/outmsg";
    const std::string file = root + "/Накладная.txt";
    WriteFileBytes(file, "строки накладной");
    os::SetFileLastWrite(file, 1300000000);

    auto m = TRudMessage::CreateOutBox(outbox);
    EXPECT_TRUE(m->GetIsNew());
    EXPECT_EQ(Raised([&] { m->Save(); }), "Нет текста сообщения!");
    m->SetText("   \r\n");
    EXPECT_EQ(Raised([&] { m->Save(); }), "Нет текста сообщения!");
    m->SetText("Прошу подтвердить\r\nполучение");
    m->SetAdressat({});
    EXPECT_EQ(Raised([&] { m->Save(); }), "Не указаны получатели сообщения!");
    m->SetAdressat({{0, 0}});
    m->SetSender(42);
    m->SetAttachFiles({file});

    const rtl::TDateTime at = rtl::EncodeDateTime(2011, 3, 5, 14, 7, 9, 400);
    const std::string archive = m->SaveAt(at);
    EXPECT_EQ(archive, outbox + "/2011-03-05-14-07-09.zip");
    // A second message of the same second never replaces the first.
    EXPECT_EQ(m->SaveAt(at), outbox + "/2011-03-05-14-07-10.zip");

    TMsgZip zip;
    zip.Open(archive, false);
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.Entry(0).name, "Message.msg");
    EXPECT_EQ(zip.Entry(0).method, 8);
    std::uint16_t date = 0, time = 0;
    DateTimeToDos(rtl::EncodeDate(2011, 3, 5), date, time);
    EXPECT_EQ(zip.Entry(0).dosDate, date);
    EXPECT_EQ(zip.Entry(0).dosTime, 0);
    EXPECT_EQ(zip.GetMessage(), Cp("ADRESSANT=42\r\nПрошу подтвердить\r\nполучение"));
    EXPECT_EQ(zip.Entry(1).name, "Накладная.txt");
    EXPECT_EQ(zip.Entry(1).flags & 0x0800, 0);  // the office's form: 1251 names, no UTF-8 flag
    zip.Close();
    // The name is stored in code page 1251 in the local header.
    EXPECT_NE(ReadFileBytes(archive).find(Cp("Накладная.txt")), std::string::npos);

    m->SetAttachFiles({root + "/нет такого"});
    EXPECT_EQ(Raised([&] { m->SaveAt(rtl::EncodeDateTime(2011, 3, 6, 0, 0, 0, 0)); }),
              "Невозможно добавить в архив файл " + root + "/нет такого!");
    EXPECT_FALSE(os::FileExists(outbox + "/2011-03-06-00-00-00.zip"));
}

class OfficeMessageReceipt : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        inbox = root + "/inmsg";
        messages = root + "/messages";
        os::ForceFolders(inbox);
    }
    TRudMessagesArchiver Archiver()
    {
        TRudMessagesArchiver a(inbox, messages);
        a.now = [] { return rtl::EncodeDateTime(2011, 3, 5, 9, 4, 30, 0); };
        return a;
    }
    std::string root, inbox, messages;
};

TEST_F(OfficeMessageReceipt, AnArchiveBecomesAFolderWithItsFiles)
{
    WriteOfficeArchive(inbox + "/2011-03-05-08-00-00.zip", Cp("ADRESSANT=1\r\nНовые цены"),
                       {{"Прайс.xls", "цены"}, {"акт.txt", "акт"}});
    TRudMessagesArchiver a = Archiver();
    EXPECT_TRUE(a.GetExistsReceivedMessage());
    EXPECT_EQ(a.GetMesageCount(true), -1);
    EXPECT_TRUE(a.AfterReceipt().empty());
    EXPECT_FALSE(os::FileExists(inbox + "/2011-03-05-08-00-00.zip"));

    const std::string folder = messages + "/2011-03-05-08-00-00 2011-3-5-9-4";
    ASSERT_TRUE(os::DirExists(folder));
    auto m = TRudMessage::CreateInbox(folder);
    EXPECT_FALSE(m->GetIsNew());
    EXPECT_EQ(m->Sender(), 1);
    EXPECT_EQ(m->Text(), "Новые цены");
    std::vector<std::string> names;
    for (const std::string& f : m->AttachFiles()) names.push_back(os::ExtractFileName(f));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Прайс.xls", "акт.txt"}));
    EXPECT_EQ(ReadFileBytes(folder + "/Прайс.xls"), "цены");

    m->Delete();
    EXPECT_FALSE(os::DirExists(folder));
}

TEST_F(OfficeMessageReceipt, TwoArchivesOfOneNameInOneMinuteKeepTwoFolders)
{
    TRudMessagesArchiver a = Archiver();
    WriteOfficeArchive(inbox + "/m.zip", Cp("ADRESSANT=1\r\nпервое"));
    EXPECT_TRUE(a.AfterReceipt().empty());
    WriteOfficeArchive(inbox + "/m.zip", Cp("ADRESSANT=1\r\nвторое"));
    EXPECT_TRUE(a.AfterReceipt().empty());
    EXPECT_EQ(TRudMessage::CreateInbox(messages + "/m 2011-3-5-9-4")->Text(), "первое");
    EXPECT_EQ(TRudMessage::CreateInbox(messages + "/m 2011-3-5-9-4 (2)")->Text(), "второе");
}

TEST_F(OfficeMessageReceipt, ArchivesThatFailAreKeptAsideAndNothingLeavesTheFolder)
{
    struct Row {
        const char* name;
        std::string message;
        std::vector<std::pair<std::string, std::string>> files;
        const char* error;
    };
    const std::vector<Row> rows = {
        {"empty.zip", Cp("   "), {}, "В архиве отсутсвует текст сообщения!"},
        {"none.zip", "", {{"a.txt", "a"}}, "В архиве отсутсвует текст сообщения!"},
        {"nosender.zip", Cp("ADRESSANT=-1\r\nтекст"), {}, "Не указан отправитель сообщения!"},
        {"badid.zip", Cp("ADRESSANT=x\r\nтекст"), {}, "Неверно указан ID отправителя!"},
        {"escape.zip", Cp("ADRESSANT=1\r\nтекст"), {{"../escaped.txt", "x"}}, nullptr},
        {"absolute.zip", Cp("ADRESSANT=1\r\nтекст"), {{"/tmp/abs.txt", "x"}}, nullptr},
    };
    for (const Row& r : rows) WriteOfficeArchive(inbox + "/" + r.name, r.message, r.files);
    WriteFileBytes(inbox + "/garbage.zip", "PK\x03\x04 not an archive");

    TRudMessagesArchiver a = Archiver();
    const std::vector<std::string> failures = a.AfterReceipt();
    EXPECT_EQ(failures.size(), rows.size() + 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(os::FileExists(inbox + "/" + r.name));
        EXPECT_TRUE(os::FileExists(inbox + "/" + r.name + ".bad"));
        if (r.error) {
            EXPECT_NE(std::find(failures.begin(), failures.end(), r.error), failures.end());
        }
    }
    EXPECT_TRUE(os::FileExists(inbox + "/garbage.zip.bad"));
    EXPECT_FALSE(os::FileExists(messages + "/escaped.txt"));
    EXPECT_FALSE(os::FileExists(root + "/escaped.txt"));
    // No half-unpacked message folder is left.
    EXPECT_TRUE(os::ListFolder(messages, "*").empty());
    // The kept archives are not taken again.
    EXPECT_FALSE(a.GetExistsReceivedMessage());

    const TMessageReceipt receipt = ReceiveOfficeMessages(inbox, messages);
    EXPECT_FALSE(receipt.received);
    EXPECT_EQ(receipt.error, "");
    WriteOfficeArchive(inbox + "/late.zip", Cp("ADRESSANT=1"));
    const TMessageReceipt second = ReceiveOfficeMessages(inbox, messages);
    EXPECT_TRUE(second.received);
    EXPECT_EQ(second.error, "Ошибка при сохранении нового сообщение из офиса!\r\nНет текста сообщения!");
}

TEST(OfficeMessageFile, LoadingAndOpeningAttachments)
{
    const std::string dir = FreshTestFolder("msg_open") + "/m";
    EXPECT_TRUE(TRudMessage::CreateInbox(dir)->GetIsNew());
    os::ForceFolders(dir);
    EXPECT_EQ(Raised([&] { TRudMessage::CreateInbox(dir); }), "Не найден файл сообщения Message.msg");
    WriteFileBytes(dir + "/MESSAGE.MSG", "ADRESSANT=4\r\nx");  // another case is another file here
    WriteFileBytes(dir + "/Message.msg", "ADRESSANT=4\r\nx");
    WriteFileBytes(dir + "/a.txt", "a");
    auto m = TRudMessage::CreateInbox(dir);
    ASSERT_EQ(m->AttachFiles().size(), 1u);
    EXPECT_EQ(m->AttachFiles()[0], dir + "/a.txt");

    EXPECT_EQ(Raised([&] { m->OpenFile(0); }), "Невозможно открыть файл!");  // no desktop
    std::string opened;
    const TDocumentOpener previous = SetDocumentOpener([&](const std::string& f) {
        opened = f;
        return true;
    });
    m->OpenFile(0);
    EXPECT_EQ(opened, dir + "/a.txt");
    EXPECT_EQ(Raised([&] { m->OpenFile(1); }), "Невозможно открыть файл!");
    SetDocumentOpener([](const std::string&) { return false; });
    EXPECT_EQ(Raised([&] { m->OpenFile(0); }), "Невозможно открыть файл!");
    SetDocumentOpener(previous);
}

TEST(OfficeMessageTemplate, SavedAndReadBack)
{
    const std::string folder = FreshTestFolder("msg_templates") + "/MSGTemplate";
    TNRMessageTemplate t({}, folder);
    t.SetName("Цены: на/завтра?");
    t.SetAdressat({{7, 0}, {3, 0}, {7, 1}});
    t.SetText("Первая\r\n\r\nпосле пустой\r\n");
    t.SetAttachFiles({"/data/прайс.xls", "/data/акт.doc"});
    t.Save();
    EXPECT_EQ(t.SavedFile(), folder + "/Цены_ на_завтра_.mtmpl");
    EXPECT_EQ(ReadFileBytes(t.SavedFile()),
              Cp("TEMPL_NAME:\r\nЦены: на/завтра?\r\nAFSIDS:\r\n7,3,7\r\nTEXT:\r\nПервая\r\nпосле пустой\r\nFILES:\r\n"
                 "/data/прайс.xls\r\n/data/акт.doc\r\n"));

    const auto all = LoadMessageTemplates(folder);
    ASSERT_EQ(all.size(), 1u);
    const TNRMessageTemplate& back = *all[0];
    EXPECT_EQ(back.Name(), "Цены: на/завтра?");
    EXPECT_EQ(back.Adressat(), (TAdressatArray{{3, 0}, {7, 0}}));  // sorted, each once
    EXPECT_EQ(back.Text(), "Первая\r\nпосле пустой");              // the blank line is lost
    EXPECT_EQ(back.AttachFiles(), (std::vector<std::string>{"/data/прайс.xls", "/data/акт.doc"}));
    EXPECT_TRUE(back.GetIsNew());

    TNRMessageTemplate noFiles;
    noFiles.ParseTemplateText("TEMPL_NAME:\nN\nAFSIDS:\n1, x,2\nTEXT:\nодна\nдве");
    EXPECT_EQ(noFiles.Text(), "одна\r\nдве");
    EXPECT_EQ(noFiles.Adressat(), (TAdressatArray{{1, 0}, {2, 0}}));
    EXPECT_TRUE(noFiles.AttachFiles().empty());

    // Without addressees the file has no line for them (empty lines are not
    // written); the rest is still found by its keys.
    TNRMessageTemplate unaddressed({}, folder);
    unaddressed.SetName("Без адресатов");
    unaddressed.SetText("текст");
    unaddressed.SetAttachFiles({"/data/x"});
    unaddressed.Save();
    const TNRMessageTemplate unaddressedBack(unaddressed.SavedFile(), folder);
    EXPECT_EQ(unaddressedBack.Name(), "Без адресатов");
    EXPECT_TRUE(unaddressedBack.Adressat().empty());
    EXPECT_EQ(unaddressedBack.Text(), "текст");
    EXPECT_EQ(unaddressedBack.AttachFiles(), std::vector<std::string>{"/data/x"});

    TNRMessageTemplate empty({}, folder);
    EXPECT_EQ(Raised([&] { empty.Save(); }), "Нет текста сообщения!");
    EXPECT_EQ(TemplateFileName(".."), "__");
}

// Answers every box with its first button and records what it said.
class RecordedDialogs final : public IDialogService {
public:
    RecordedDialogs() : previous_(SetDialogService(this)) {}
    ~RecordedDialogs() override { SetDialogService(previous_); }
    int ShowMessage(const TMessageDialogRequest& r) override
    {
        shown.push_back(r.caption + ": " + r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string& value, bool) override
    {
        value = input;
        return true;
    }
    bool BrowseForFolder(TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;
    std::string input;

private:
    IDialogService* previous_;
};

TEST(OfficeMessageEditor, FailuresShowTheirBoxAndKeepTheEditorOpen)
{
    const std::string root = FreshTestFolder("msg_editor_logic");
    WriteFileBytes(root + "/file", "not a folder");
    RecordedDialogs dialogs;
    TEditMessageLogic editor(root + "/file/outmsg", 5, root + "/MSGTemplate");
    editor.text = "текст";
    EXPECT_THROW(editor.ToSave(), rtl::EAbort);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Ошибка: Невозможно создать каталог сообщения!"});
    EXPECT_EQ(editor.Message().Sender(), 5);
    EXPECT_EQ(editor.Message().Adressat(), (TAdressatArray{{0, 0}}));

    TEditMessageLogic good(root + "/outmsg", 5, root + "/file/MSGTemplate");
    good.text = "текст";
    good.ToSave();
    EXPECT_TRUE(os::FileExists(good.SavedArchive()));
    // A template that cannot be written: its own box, and nothing saved.
    dialogs.shown.clear();
    dialogs.input = "Шаблон";
    EXPECT_FALSE(good.SaveTemplate());
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Ошибка: Невозможно сохранить шаблон сообщения!"});

    good.OpenFile(0);
    EXPECT_EQ(dialogs.shown.back(), "Ошибка: Невозможно открыть файл!");
}

TEST(OfficeMessageEditor, TheChooserReportsTemplatesItCannotRead)
{
    const std::string folder = FreshTestFolder("msg_chooser_logic") + "/MSGTemplate";
    os::ForceFolders(folder);
    RecordedDialogs dialogs;
    TSelectTemplateLogic missing(folder + "/none");
    missing.LoadTemplates();
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_EQ(missing.Selected(), -1);
    EXPECT_EQ(missing.SelectedText(), "");

    WriteFileBytes(folder + "/a.mtmpl",
                   Cp("TEMPL_NAME:\r\nА\r\nAFSIDS:\r\n0\r\nTEXT:\r\nпервый\r\nFILES:\r\n/x\r\n/y\r\n"));
    TSelectTemplateLogic chooser(folder);
    chooser.LoadTemplates();
    ASSERT_EQ(chooser.Count(), 1);
    EXPECT_EQ(chooser.Selected(), 0);
    EXPECT_EQ(chooser.SelectedFiles(), "/x\r\n/y");
    TNRMessageTemplate target;
    chooser.GetData(target);
    EXPECT_EQ(target.Text(), "первый");
    EXPECT_EQ(target.AttachFiles(), (std::vector<std::string>{"/x", "/y"}));

    // A file too large to be a template is a read error.
    WriteFileBytes(folder + "/b.mtmpl", std::string(static_cast<std::size_t>(kMessageFileLimit) + 1, 'x'));
    EXPECT_THROW(chooser.LoadTemplates(), rtl::EAbort);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Ошибка: Ошибка при чтении шаблонов!"});
    EXPECT_EQ(chooser.Count(), 0);
}

}  // namespace
