// The inbox window offscreen: two messages listed, the last deleted, the new
// last one selected with its text and attachment.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "core/office/office_messages.h"
#include "data/office/ui/msg_inbox_form.h"
#include "data/report/page_model.h"
#include "data/report/report_output_service.h"
#include "platform/os/tests/test_folder.h"

namespace {

TEST(MsgInboxForm, ListSelectAndDelete)
{
    const std::string dir = os::testing::FreshTestFolder("inbox_form");
    const std::string file = dir + "/../price.txt";
    std::ofstream(file) << "92: 50.10";
    station::CreateOfficeMessage(dir, "Цены\r\nс понедельника", {file});
    station::CreateOfficeMessage(dir, "Смена\r\nграфик", {});
    station::ui::TMsgInboxForm form(dir, true);
    ASSERT_EQ(form.List()->topLevelItemCount(), 2);
    EXPECT_EQ(form.List()->topLevelItem(0)->text(1), "Цены");
    form.List()->setCurrentItem(form.List()->topLevelItem(1));
    EXPECT_TRUE(form.DeleteButton()->isEnabled());
    form.DeleteSelected();
    ASSERT_EQ(form.List()->topLevelItemCount(), 1);
    EXPECT_EQ(form.Text()->toPlainText(), "Цены\nс понедельника");
    EXPECT_EQ(form.Files()->item(0)->text(), "price.txt");

    station::ui::TMsgInboxForm readOnly(dir, false);
    EXPECT_FALSE(readOnly.DeleteButton()->isEnabled());
}

// What the operator sees at 1280 x 1024: the two groups with their
// captions, and a long first line whole in "Сообщение".
TEST(MsgInboxForm, GroupsCaptionedAndTheMessageColumnWhole)
{
    const std::string dir = os::testing::FreshTestFolder("inbox_form_layout");
    station::CreateOfficeMessage(dir, "Новые цены на топливо и товары магазина с понедельника\r\nподробности", {});
    station::ui::TMsgInboxForm form(dir, true);
    form.show();
    QCoreApplication::processEvents();
    QStringList captions;
    for (QGroupBox* group : form.findChildren<QGroupBox*>()) captions << group->title();
    EXPECT_TRUE(captions.contains("Текст сообщения")) << captions.join("|").toStdString();
    EXPECT_TRUE(captions.contains("Прикрепленные файлы")) << captions.join("|").toStdString();
    EXPECT_EQ(form.Text()->parentWidget()->property("title").toString(), QStringLiteral("Текст сообщения"));
    EXPECT_EQ(form.Files()->parentWidget()->property("title").toString(), QStringLiteral("Прикрепленные файлы"));
    QTreeWidget* list = form.List();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QString caption = list->topLevelItem(0)->text(1);
    EXPECT_GE(list->columnWidth(1), list->fontMetrics().horizontalAdvance(caption)) << "the caption is not cut";
    EXPECT_GE(list->columnWidth(0), list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(0)));
    EXPECT_GE(list->viewport()->width(), list->columnWidth(0) + list->columnWidth(1) - 2) << "both columns in view";
    EXPECT_LE(form.width(), 1280);
}

// Keeps what the window would preview.
class TPreviewed : public report::IReportOutput {
public:
    bool Print(const report::TPreparedReport&, const report::TPrintRequest&) override { return false; }
    void Preview(const report::TPreparedReport& r, const report::TPreviewRequest&) override { shown.push_back(r); }
    void Export(const report::TPreparedReport&, const std::string&) override {}
    std::vector<report::TPreparedReport> shown;
};

TEST(MsgInboxForm, PrintSaveAndOpenTheAttachment)
{
    const std::string dir = os::testing::FreshTestFolder("inbox_actions");
    const std::string file = dir + "/../plan.txt";
    std::ofstream(file) << "план";
    station::CreateOfficeMessage(dir, "Без файлов", {});
    station::CreateOfficeMessage(dir, "План\r\nна май", {file});
    station::ui::TMsgInboxForm form(dir, true);
    ASSERT_EQ(form.List()->topLevelItemCount(), 2);

    form.List()->setCurrentItem(form.List()->topLevelItem(0));
    EXPECT_TRUE(form.PrintButton()->isEnabled());
    EXPECT_FALSE(form.SaveAsButton()->isEnabled()) << "no attachment";
    EXPECT_FALSE(form.OpenButton()->isEnabled());

    form.List()->setCurrentItem(form.List()->topLevelItem(1));
    ASSERT_TRUE(form.SaveAsButton()->isEnabled());
    ASSERT_TRUE(form.OpenButton()->isEnabled());

    auto previewed = std::make_shared<TPreviewed>();
    report::SetReportOutput(previewed);
    form.PrintButton()->click();
    report::SetReportOutput(nullptr);
    ASSERT_EQ(previewed->shown.size(), 1u);
    std::string printed;
    for (const auto& item : previewed->shown[0].pages.at(0).items) printed += item.text + "|";
    EXPECT_NE(printed.find("на май"), std::string::npos) << printed;
    EXPECT_NE(printed.find("plan.txt"), std::string::npos) << printed;

    std::string proposed;
    const std::string target = dir + "/../copy.txt";
    form.askSaveName = [&](const std::string& name) {
        proposed = name;
        return target;
    };
    form.SaveAsButton()->click();
    EXPECT_EQ(proposed, "plan.txt");
    std::ifstream in(target);
    std::string copied;
    std::getline(in, copied);
    EXPECT_EQ(copied, "план");

    std::vector<std::string> opened;
    form.openFile = [&](const std::string& f) { opened.push_back(f); };
    form.OpenButton()->click();
    emit form.Files()->itemDoubleClicked(form.Files()->item(0));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(std::filesystem::path(opened[0]).filename(), "plan.txt");
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(opened[0]).parent_path().parent_path(), dir))
        << "the message folder's own copy";
}

TEST(MsgInboxForm, NewMessagesFromTheOfficeAreUnpackedAndAnnounced)
{
    const std::string root = os::testing::FreshTestFolder("inbox_check");
    const std::string inbox = root + "/inmsg", messages = root + "/messages";
    std::filesystem::create_directories(inbox);
    EXPECT_FALSE(station::ui::TMsgInboxForm::CheckForNewMessage(nullptr, inbox, messages, true));
    {
        core::TMsgZip zip;
        zip.Open(inbox + "/2011-03-05-14-07-09.zip", true);
        zip.SetMesage("ADRESSANT=1\r\n\xD6\xE5\xED\xFB", rtl::EncodeDate(2011, 3, 5));
    }
    // Without a screen the question takes its default, "Нет": the inbox
    // stays closed and the message waits in its folder.
    EXPECT_TRUE(station::ui::TMsgInboxForm::CheckForNewMessage(nullptr, inbox, messages, true));
    EXPECT_FALSE(std::filesystem::exists(inbox + "/2011-03-05-14-07-09.zip"));
    station::TInboxLogic logic;
    logic.Scan(messages);
    ASSERT_EQ(logic.Lines().size(), 1u);
    EXPECT_EQ(logic.Lines()[0].message.text, "Цены");
}

}  // namespace
