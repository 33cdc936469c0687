// The folder selection window on the offscreen platform: the start folder
// is selected, the caller's handler enables or disables OK and sets the
// status line, and OK hands the selection back.
#include "platform/ui/folder_browse_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string TestFolder()
{
    // The folders go under NR_TEST_TMP when it is set, otherwise under /tmp.
    const char* base = std::getenv("NR_TEST_TMP");
    const std::string root = std::string(base ? base : "/tmp") + "/folder_browse";
    // Leftovers of an earlier run are removed first, so both tests start from the same two empty
    // subfolders. mkpath also creates the missing parents, so the root folder needs no call of its
    // own.
    QDir(QString::fromStdString(root)).removeRecursively();
    QDir().mkpath(QString::fromStdString(root + "/archive"));
    QDir().mkpath(QString::fromStdString(root + "/readonly"));
    return root;
}

TEST(FolderBrowseDialog, StartFolderIsSelectedAndHandlerControlsOk)
{
    const std::string root = TestFolder();
    std::vector<std::string> seen;
    ui::FolderBrowseSpec spec;
    spec.title = "Папка архива";
    spec.shellFlags = 0x0004 | 0x0010 | 0x0040;
    spec.startFolder = root + "/archive";
    // The handler sets enableOk to 0 to disable OK or 1 to enable it. For the archive folder it
    // sets nothing, which leaves the button as it is. It holds references to root and seen, which
    // are declared before the dialog and so outlive it.
    spec.onSelectionChanged = [&](const std::string& path, int& enableOk, std::string& status) {
        seen.push_back(path);
        if (path == root + "/readonly") {
            enableOk = 0;
            status = "Нет права записи";
        } else if (path == root) {
            enableOk = 1;
        }
    };
    // Building the dialog selects the start folder and already calls the handler, which is the
    // first entry in seen.
    ui::TFolderBrowseDialog dialog(spec);
    EXPECT_EQ(dialog.SelectedFolder(), root + "/archive");
    EXPECT_EQ(dialog.findChild<QLabel*>("Title")->text().toStdString(), "Папка архива");
    ASSERT_NE(dialog.findChild<QLineEdit*>("Folder"), nullptr);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("Folder")->text().toStdString(), root + "/archive");
    EXPECT_TRUE(dialog.IsOkEnabled());

    // OK goes off at readonly, stays off at archive because the handler gives no answer there, and
    // comes on again at the root folder.
    dialog.SelectFolder(root + "/readonly");
    EXPECT_FALSE(dialog.IsOkEnabled());
    EXPECT_EQ(dialog.StatusText(), "Нет права записи");
    dialog.SelectFolder(root + "/archive");  // -1: the button stays as it was
    EXPECT_FALSE(dialog.IsOkEnabled());
    dialog.SelectFolder(root);
    EXPECT_TRUE(dialog.IsOkEnabled());
    // Four calls in order, the first from the constructor and one for each SelectFolder. Returning
    // to archive is reported again although it was seen before.
    EXPECT_EQ(seen, std::vector<std::string>({root + "/archive", root + "/readonly", root + "/archive", root}));
}

TEST(FolderBrowseDialog, OkHandsTheSelectionBackAndCancelDoesNot)
{
    const std::string root = TestFolder();
    ui::FolderBrowseSpec spec;
    spec.startFolder = root + "/archive";
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        // BrowseForFolder does not return until the dialog is closed, so the click is queued
        // beforehand. The timer fires once the dialog's own event loop runs, and by then the
        // dialog is the active modal widget.
        QTimer::singleShot(0, [accept] {
            auto* dialog = dynamic_cast<ui::TFolderBrowseDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* box = dialog->findChild<QDialogButtonBox*>();
            box->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        // The starting text shows whether the result was written: OK replaces it with the folder,
        // and Cancel must leave it untouched.
        std::string chosen = "before";
        EXPECT_EQ(ui::BrowseForFolder(spec, chosen), accept);
        EXPECT_EQ(chosen, accept ? root + "/archive" : "before");
    }
}

}  // namespace
