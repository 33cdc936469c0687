// The office message windows without a display: OK with an empty text keeps
// the editor open with the error, a saved message leaves its archive, the
// attachment list asks before it drops a file, templates are saved and
// inserted with a warning about missing files; the chooser shows the first
// template, or nothing when there is none.
#include "core/ui/message_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"

namespace {

using namespace core;
using os::testing::FreshTestFolder;
using os::testing::WriteFileBytes;

// Answers every box and records what it said.
class ScriptedDialogs final : public IDialogService {
public:
    // Takes over as the dialog service for the object's lifetime and keeps the one it replaced;
    // the destructor puts that back. Declared before the editor in each test, it is destroyed
    // after it, so the editor never outlives the service it asks.
    ScriptedDialogs() : previous_(SetDialogService(this)) {}
    ~ScriptedDialogs() override { SetDialogService(previous_); }
    // The box is recorded as "caption: message" before the answer is given. Answers count buttons
    // from 1, so 2 means the second one, and the value stays in force until a test changes it.
    int ShowMessage(const TMessageDialogRequest& r) override
    {
        shown.push_back(r.caption + ": " + r.message);
        return answer;
    }
    // The "? " prefix tells a prompt from a message. The query is always confirmed, so a test
    // reaches the missing-name error through blank input, not through a cancel.
    bool InputQuery(const std::string&, const std::string& prompt, std::string& value, bool) override
    {
        shown.push_back("? " + prompt);
        value = input;
        return true;
    }
    bool BrowseForFolder(TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;
    int answer = 1;  // the first button ("Да")
    std::string input;

private:
    IDialogService* previous_;
};

TEST(MessageEditorForm, OkSavesOrStaysOpenWithTheError)
{
    const std::string root = FreshTestFolder("msg_editor");
    const std::string file = root + "/акт.txt";
    WriteFileBytes(file, "акт");
    ScriptedDialogs dialogs;
    // The 77 comes back in the saved message as its first line, ADRESSANT=77.
    core::ui::TfrmEditMessage editor(root + "/outmsg", 77, root + "/MSGTemplate");
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Создание сообщения"));
    editor.show();
    EXPECT_FALSE(editor.actDelFile->isEnabled());

    editor.btnOK->click();
    EXPECT_TRUE(editor.isVisible());
    // Comparing the whole list also proves that the refusal showed exactly one box.
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Ошибка: Нет текста сообщения!"});

    // Stands in for the file selection; the editor calls it on each AddFileClicked, so replacing
    // it between calls attaches a different file.
    editor.askFile = [&] { return file; };
    editor.AddFileClicked();
    ASSERT_EQ(editor.lbFileList->count(), 1);
    editor.lbFileList->setCurrentRow(0);
    EXPECT_TRUE(editor.actDelFile->isEnabled());
    editor.mMessageText->setPlainText(QStringLiteral("Прошу принять\nакт"));
    editor.btnOK->click();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.result(), QDialog::Accepted);

    const std::string archive = editor.Logic().SavedArchive();
    ASSERT_FALSE(archive.empty());
    TMsgZip zip;
    zip.Open(archive, false);
    // The stored text is the address line followed by the editor's text, with the editor's "\n"
    // written as "\r\n".
    EXPECT_EQ(zip.GetMessage(), rtl::codec::FromUtf8("ADRESSANT=77\r\nПрошу принять\r\nакт"));
    // One attached file gives two entries; the attachment is at index 1 under its bare name,
    // without the folder it came from.
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.Entry(1).name, "акт.txt");
}

TEST(MessageEditorForm, DeletingAFileAsksFirst)
{
    const std::string root = FreshTestFolder("msg_editor_delete");
    ScriptedDialogs dialogs;
    core::ui::TfrmEditMessage editor(root + "/outmsg", 1, root + "/MSGTemplate");
    editor.show();
    editor.askFile = [] { return std::string("/data/a.txt"); };
    editor.AddFileClicked();
    editor.askFile = [] { return std::string("/data/b.txt"); };
    editor.AddFileClicked();

    // Adding files selects no row, so this call has nothing to delete and must end in the error
    // with both files kept.
    editor.DelFileClicked();  // nothing selected
    EXPECT_EQ(dialogs.shown.back(), "Ошибка: Выбирете файл для удаления!");
    EXPECT_EQ(editor.lbFileList->count(), 2);

    editor.lbFileList->setCurrentRow(1);
    dialogs.answer = 2;  // "Нет"
    editor.DelFileClicked();
    EXPECT_EQ(dialogs.shown.back(), "Подтвердите: Удалить файл /data/b.txt из сообщения?");
    EXPECT_EQ(editor.lbFileList->count(), 2);
    dialogs.answer = 1;
    // The row is set again so that the deletion does not depend on what the declined question did
    // to the selection.
    editor.lbFileList->setCurrentRow(1);
    editor.DelFileClicked();
    ASSERT_EQ(editor.lbFileList->count(), 1);
    // The visible list and the logic's own list have to change together; checking the count alone
    // would miss a file dropped from only one of them.
    EXPECT_EQ(editor.Logic().files, std::vector<std::string>{"/data/a.txt"});
    EXPECT_FALSE(editor.actDelFile->isEnabled());
}

TEST(MessageEditorForm, TemplatesAreSavedAndInsertedWithMissingFilesNamed)
{
    const std::string root = FreshTestFolder("msg_editor_templates");
    const std::string folder = root + "/MSGTemplate";
    const std::string present = root + "/есть.txt";
    WriteFileBytes(present, "x");
    ScriptedDialogs dialogs;
    core::ui::TfrmEditMessage editor(root + "/outmsg", 1, folder);
    editor.show();
    editor.mMessageText->setPlainText(QStringLiteral("Текст шаблона"));
    editor.askFile = [&] { return present; };
    editor.AddFileClicked();

    // Blanks count as no name, and the refusal must come before a file is written.
    dialogs.input = "  ";
    editor.AddTemplateClicked();
    EXPECT_EQ(dialogs.shown.back(), "Ошибка: Не введено наименование!");
    dialogs.input = "Еженедельный";
    editor.AddTemplateClicked();
    EXPECT_TRUE(os::FileExists(folder + "/Еженедельный.mtmpl"));

    // A template whose second file is gone.
    TNRMessageTemplate stale({}, folder);
    // Saved through the template class itself, with one file that exists and two that do not, so
    // the insertion below has both kinds to sort out.
    stale.SetName("Старый");
    stale.SetText("Старый текст");
    stale.SetAttachFiles({present, root + "/нет.txt", root + "/тоже нет.txt"});
    stale.Save();

    // Takes the place of the modal choice: it shows a real chooser, picks a row, presses OK and
    // reports whether it was accepted. The chosen template travels back through target. Loading
    // and setting target come before show, because showing already selects the first row.
    editor.chooseTemplate = [&](TNRMessageTemplate& chosen) {
        core::ui::TfrmDlgSelectTemplate chooser(folder);
        chooser.Logic().LoadTemplates();
        chooser.target = &chosen;
        chooser.show();
        // The template saved through the editor and the one saved directly.
        EXPECT_EQ(chooser.lstTemplateNames->count(), 2);
        EXPECT_EQ(chooser.lstTemplateNames->currentRow(), 0);  // the first is selected on show
        EXPECT_FALSE(chooser.mText->toPlainText().isEmpty());
        // Looked up by name, so the test does not rely on the order in which templates are listed.
        const auto found = chooser.lstTemplateNames->findItems(QStringLiteral("Старый"), Qt::MatchExactly);
        // An ASSERT would not compile here: it returns without a value, and this lambda returns
        // bool. value(0) below yields null instead of failing on an empty list.
        EXPECT_EQ(found.size(), 1);
        chooser.lstTemplateNames->setCurrentItem(found.value(0));
        EXPECT_EQ(chooser.mText->toPlainText(), QStringLiteral("Старый текст"));
        // Three paths with two line breaks: one path per line and no break after the last.
        EXPECT_EQ(chooser.mFiles->toPlainText().count(QLatin1Char('\n')), 2);
        chooser.btnOK->click();
        return chooser.result() == QDialog::Accepted;
    };
    editor.InsTemplateClicked();
    // Inserting replaces the text typed before, it does not append to it.
    EXPECT_EQ(editor.mMessageText->toPlainText(), QStringLiteral("Старый текст"));
    // The existing file was attached already and is named by the template too, yet it is listed
    // once; the two missing ones appear only in the warning.
    ASSERT_EQ(editor.lbFileList->count(), 1);
    EXPECT_EQ(editor.lbFileList->item(0)->text().toStdString(), present);
    EXPECT_EQ(dialogs.shown.back(),
              "Предупреждение: Перечисленные файлы не были добавлены в сообщение. Проверьте их наличие по указанному "
              "пути:\r\n" +
                  root + "/нет.txt\r\n" + root + "/тоже нет.txt");
}

TEST(MessageTemplateChooser, NoTemplatesShowNothing)
{
    const std::string root = FreshTestFolder("msg_chooser_empty");
    ScriptedDialogs dialogs;
    core::ui::TfrmDlgSelectTemplate chooser(root + "/MSGTemplate");
    chooser.Logic().LoadTemplates();
    TNRMessageTemplate target;
    chooser.target = &target;
    chooser.show();
    EXPECT_EQ(chooser.lstTemplateNames->count(), 0);
    EXPECT_TRUE(chooser.mText->toPlainText().isEmpty());
    EXPECT_TRUE(chooser.mFiles->toPlainText().isEmpty());
    // With no row to take, OK still accepts: the target stays empty and no box is shown, so a
    // caller cannot tell this from a choice by the result alone.
    chooser.btnOK->click();
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_TRUE(target.Text().empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
