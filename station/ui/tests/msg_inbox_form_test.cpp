// The inbox window offscreen: two messages listed, the last deleted, the new
// last one selected with its text and attachment.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <fstream>

#include "platform/os/tests/test_folder.h"
#include "station/ui/msg_inbox_form.h"

namespace {

TEST(MsgInboxForm, ListSelectAndDelete)
{
    const std::string dir = os::testutil::FreshTestFolder("inbox_form");
    // The attachment lies beside the message folder, not in it, yet the window is expected to list
    // it by its bare name.
    const std::string file = dir + "/../price.txt";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // message is made.
    std::ofstream(file) << "92: 50.10";
    station::CreateOfficeMessage(dir, "Цены\r\nс понедельника", {file});
    station::CreateOfficeMessage(dir, "Смена\r\nграфик", {});
    station::ui::TMsgInboxForm form(dir, true);
    ASSERT_EQ(form.List()->topLevelItemCount(), 2);
    EXPECT_EQ(form.List()->topLevelItem(0)->text(1), "Цены");
    form.List()->setCurrentItem(form.List()->topLevelItem(1));
    EXPECT_TRUE(form.DeleteButton()->isEnabled());
    // The second message was selected; after it goes, the first becomes current without a click.
    form.DeleteSelected();
    ASSERT_EQ(form.List()->topLevelItemCount(), 1);
    EXPECT_EQ(form.Text()->toPlainText(), "Цены\nс понедельника");
    EXPECT_EQ(form.Files()->item(0)->text(), "price.txt");

    // A message is still left, so the button is not off for want of one.
    station::ui::TMsgInboxForm readOnly(dir, false);
    EXPECT_FALSE(readOnly.DeleteButton()->isEnabled());
}

}  // namespace
