// The users, groups and rights windows offscreen, over the rights tables on
// a station-style SQLite store: the administrators' refusals come as error
// boxes in both windows, the rights grid hides for the administrators, a
// click on a right's box cycles it with its colours, and "Отмена" drops the
// tree's edits.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "data/shop/shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/exchange/access_rights.h"
#include "warehouse/exchange/ui/rights_forms.h"

namespace warehouse {
namespace {

// Records every box and answers with its default button.
class RecordingDialogs final : public core::IDialogService {
public:
    // SetDialogService hands back the service it replaces, and the destructor puts that one back.
    // boxes is declared before previous_, so the vector already exists when this object is
    // installed.
    RecordingDialogs() : previous_(core::SetDialogService(this)) {}
    ~RecordingDialogs() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        boxes.push_back(request.caption + ": " + request.message);
        // The answer counts buttons from 1 while defaultIndex counts from 0: a default index of 0
        // returns 1.
        return request.defaultIndex + 1;
    }
    // Both requests return false, leave their argument untouched and are not recorded, so an empty
    // boxes says only that no message box came.
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<std::string> boxes;

private:
    core::IDialogService* previous_;
};

// Each test gets its own fixture, ending SetUp with one user (id 0) and two groups: the
// administrators (id 0) and "Кладовщики" (id 1).
class RightsWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests rely on added groups getting ids 1 and 2, so the store must not carry groups
        // over from an earlier run.
        const std::string folder = os::testing::FreshTestFolder("rights_windows");
        connection = std::make_unique<db::TSqliteDeskConnection>(folder + "/trade.db3");
        adapter = std::make_unique<data::TDeskShopStorageAdapter>(*connection);
        manager = std::make_unique<TAccessManager>(*adapter);
        manager->SetRootAccessObject(MakeNiRtAccessObjectTree());
        manager->CheckDBStructure();
        manager->CheckDBData();
        // A fatal failure here leaves SetUp, and gtest then skips the test body, so no test runs
        // on half-loaded rights.
        ASSERT_TRUE(manager->LoadAccessData());
        // Created with id -1 and found later as Group(1): the real id is given on adding. The next
        // group added gets 2.
        manager->AddGroup(std::make_unique<TAccessSubjectGroup>(*manager, -1, "Кладовщики"));
    }
    // Picks the row whose Qt::UserRole holds the id. With no match the old row stays current
    // without any failure, and a following click acts on that one.
    static void SelectId(QListWidget* list, int id)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toInt() == id)
                list->setCurrentRow(i);
    }
    // The same for a grid, reading the id from column 0; every row needs an item there, since
    // item() returns null for an empty cell.
    static void SelectRowId(QTableWidget* grid, int id)
    {
        for (int i = 0; i < grid->rowCount(); ++i)
            if (grid->item(i, 0)->data(Qt::UserRole).toInt() == id)
                grid->selectRow(i);
    }

    // Members are destroyed in reverse order: the manager goes before the adapter it works
    // through, and the adapter before its connection. Keep this order.
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<data::TDeskShopStorageAdapter> adapter;
    std::unique_ptr<TAccessManager> manager;
};

TEST_F(RightsWindows, UsersAndGroupsRefuseTheAdministrators)
{
    RecordingDialogs dialogs;
    TAccessSubjectsForm form(*manager);
    EXPECT_EQ(form.windowTitle().toStdString(), "Пользователи и группы");
    ASSERT_EQ(form.Users()->rowCount(), 1);
    ASSERT_EQ(form.GroupsGrid()->rowCount(), 2);
    SelectRowId(form.GroupsGrid(), 0);
    form.EditGroupButton()->click();
    form.DeleteGroupButton()->click();
    // No user is picked beforehand, so the form has to open with one already current for this list
    // to show the administrators' group.
    ASSERT_EQ(form.UserGroups()->count(), 1);
    SelectId(form.UserGroups(), 0);
    form.DetachButton()->click();
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{"Ошибка: " + std::string(kEditAdminsRefusedText),
                                                       "Ошибка: " + std::string(kDeleteAdminsRefusedText),
                                                       "Ошибка: " + std::string(kDetachAdminRefusedText)}));
    // The refused clicks must also have changed nothing: still two groups, and the user still in
    // one.
    EXPECT_EQ(form.GroupsGrid()->rowCount(), 2);
    EXPECT_EQ(form.UserGroups()->count(), 1);
    // Joining another group moves it between the lists.
    SelectId(form.OtherGroups(), 1);
    form.AttachButton()->click();
    EXPECT_EQ(form.UserGroups()->count(), 2);
    EXPECT_EQ(form.OtherGroups()->count(), 0);

    // A group with members asks first ("Да" is the default answer here);
    // one without members asks nothing.
    manager->AddGroup(std::make_unique<TAccessSubjectGroup>(*manager, -1, "Пустая"));
    dialogs.boxes.clear();
    // Group 1 gained its member through the attach above, which is why this deletion asks.
    SelectRowId(form.GroupsGrid(), 1);
    form.DeleteGroupButton()->click();
    EXPECT_EQ(dialogs.boxes,
              (std::vector<std::string>{"Подтверждение: " + std::string(kDeleteGroupWithMembersQuestion)}));
    EXPECT_EQ(manager->Group(1), nullptr);
    dialogs.boxes.clear();
    // This group was added through the manager after the form was built, so its row has to have
    // come with a later refill of the grid.
    SelectRowId(form.GroupsGrid(), 2);
    form.DeleteGroupButton()->click();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(manager->Group(2), nullptr);
    // Two groups at first, one added, two deleted: only the administrators remain.
    EXPECT_EQ(form.GroupsGrid()->rowCount(), 1);
}

// Every user's and group's name is read whole in its grid, at the window's
// size on a 1280x1024 screen: "Администратор" was cut to "Администра…".
TEST_F(RightsWindows, UsersAndGroupsShowTheirNamesWhole)
{
    // A name far longer than the column titles, so a width fitted to the titles alone would fail.
    manager->AddGroup(std::make_unique<TAccessSubjectGroup>(*manager, -1, "Старшие кладовщики вечерней смены"));
    TAccessSubjectsForm form(*manager);
    // Column widths are read only after the show, once the window has its real size.
    form.show();
    for (QTableWidget* grid : {form.Users(), form.GroupsGrid()}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        ASSERT_GT(grid->rowCount(), 0);
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString title = grid->horizontalHeaderItem(c)->text();
            EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->fontMetrics().horizontalAdvance(title))
                << title.toStdString();
            for (int r = 0; r < grid->rowCount(); ++r) {
                const QString text = grid->item(r, c)->text();
                // The cell's text and its margins on both sides.
                EXPECT_GT(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(text) + 4) << text.toStdString();
            }
        }
    }
    // Administrators, "Кладовщики" and the long name: this proves the loop above did measure the
    // long one.
    ASSERT_EQ(form.GroupsGrid()->rowCount(), 3);
}

TEST_F(RightsWindows, TheRightsTreeCyclesColoursAndCancels)
{
    RecordingDialogs dialogs;
    TAccessTreeForm form(*manager);
    // isVisible() is false for any widget whose window is not shown; without this the hidden-grid
    // check would pass for the wrong reason and the label check would fail.
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Права и объекты доступа");
    // The administrators come first by name: no tree, no rights, the label.
    EXPECT_FALSE(form.RightsGrid()->isVisible());
    EXPECT_TRUE(form.AdminsLabel()->isVisible());
    ASSERT_EQ(form.Members()->count(), 1);
    form.Members()->setCurrentRow(0);
    form.RemoveButton()->click();
    // The box closes the sentence.
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{"Ошибка: " + core::CloseSentence(kTreeDetachAdminRefusedText)}));
    EXPECT_EQ(form.Members()->count(), 1);

    SelectId(form.GroupsList(), 1);
    EXPECT_TRUE(form.RightsGrid()->isVisible());
    EXPECT_EQ(form.Tree()->headerItem()->text(0).toStdString(), "Объекты доступа для группы Кладовщики");
    // "Настройки" supports viewing only.
    QTreeWidgetItem* settings = form.Tree()->topLevelItem(0)->child(0);
    ASSERT_EQ(settings->text(0).toStdString(), "Настройки");
    form.Tree()->setCurrentItem(settings);
    ASSERT_EQ(form.RightsGrid()->rowCount(), 6);
    // Fetches the item anew at each call, so a grid rebuilt by a click leaves no dangling pointer.
    const auto cell = [&](int row) { return form.RightsGrid()->item(row, 1); };
    // Row 0 is supported and still inherited, shown in pale green; row 1 is not supported and
    // shown in grey.
    EXPECT_EQ(cell(0)->background().color(), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_EQ(cell(1)->background().color(), QColor(0xC0, 0xC0, 0xC0));
    // Emitting the signal directly spares the test from working out mouse coordinates.
    emit form.RightsGrid()->cellClicked(0, 1);  // inherited -> denied
    EXPECT_EQ(cell(0)->checkState(), Qt::Unchecked);
    // An explicit denial has no background; the colour marked the inherited state.
    EXPECT_EQ(cell(0)->background().style(), Qt::NoBrush);
    emit form.RightsGrid()->cellClicked(0, 1);  // denied -> allowed
    EXPECT_EQ(cell(0)->checkState(), Qt::Checked);
    emit form.RightsGrid()->cellClicked(1, 1);  // not supported: stays
    EXPECT_EQ(cell(1)->checkState(), Qt::Unchecked);
    const std::int32_t id = manager->GetAccessObject("Нирт/Настройки").Id();
    // The edit reaches the manager's group at once, before any save, so cancelling has to undo it
    // there.
    EXPECT_TRUE(manager->Group(1)->IsAllowed(id, arView));
    form.CancelButton()->click();
    // Neither allowed nor denied means the right is inherited again, as it was before the first
    // click.
    EXPECT_FALSE(manager->Group(1)->IsAllowed(id, arView));
    EXPECT_FALSE(manager->Group(1)->IsDenied(id, arView));
}

TEST_F(RightsWindows, PasswordDialogShowsItsMessage)
{
    // Declared before the form that refers to it, so it is destroyed after it.
    TAccessSubject admin(*manager);
    admin.LoadByID(0);
    TAccessSubjectPwdForm form(*manager, admin);
    EXPECT_EQ(form.windowTitle().toStdString(), "Изменить пароль");
    form.Password()->setText("один");
    form.Confirmation()->setText("два");
    form.SaveButton()->click();
    EXPECT_EQ(form.Message()->text().toStdString(), kPasswordsDifferText);
    // Only the confirmation is retyped, so the refusal must have left the first field as it was.
    form.Confirmation()->setText("один");
    form.SaveButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// A refusal's message, however long, wraps inside the dialog: the window
// keeps its width (a long refusal grew the user editor to 880 pixels, half
// off the screen) and the whole message shows on lines of its own.
TEST_F(RightsWindows, ARefusalsMessageWrapsInsideItsDialog)
{
    // Installed to prove a negative: these refusals belong in each dialog's own label, and the
    // last check expects no box at all.
    RecordingDialogs dialogs;
    TAccessSubject newUser(*manager);
    TAddUsrFrm user(*manager, newUser);
    EXPECT_EQ(user.windowTitle().toStdString(), "Добавление пользователя");
    TAccessSubject admin(*manager);
    admin.LoadByID(0);
    TAccessSubjectPwdForm password(*manager, admin);
    // The empty name is what gets the group editor refused, so its case needs no typing.
    TAccessSubjectGroup newGroup(*manager, -1, "");
    TAccessAddGroupForm group(newGroup);
    const struct {
        const char* name;
        QDialog* dialog;
        QLabel* message;
        std::function<void()> refuse;
    } cases[] = {
        {"the user editor", &user, user.Message(),
         [&user] {
             // A name with both password fields left empty is refused for a new user.
             user.UserName()->setText("Петров");
             user.SaveButton()->click();
         }},
        {"the password dialog", &password, password.Message(),
         [&password] {
             password.Password()->setText("один");
             password.Confirmation()->setText("два");
             password.SaveButton()->click();
         }},
        {"the group editor", &group, group.Message(), [&group] { group.SaveButton()->click(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.dialog->show();
        // Lets the pending show and layout events run, so the geometry taken next is the settled
        // one.
        QApplication::processEvents();
        const QRect before = c.dialog->geometry();
        c.refuse();
        // A new label text resizes the layout through posted events; measured before they run, a
        // growing window would still seem to keep its width.
        QApplication::processEvents();
        ASSERT_FALSE(c.message->text().isEmpty()) << "refused";
        EXPECT_NE(c.dialog->result(), QDialog::Accepted);
        EXPECT_EQ(c.dialog->width(), before.width()) << c.message->text().toStdString();
        const QFontMetrics metrics(c.message->font());
        // Lays the text out at the label's present width with height to spare: a message that
        // wraps to three lines yields three lines' height, which the label must reach.
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, c.message->width(), 10000), Qt::TextWordWrap, c.message->text());
        // Word wrap cannot break a single overlong word, which would make the needed width exceed
        // the label's.
        EXPECT_LE(needed.width(), c.message->width()) << "no line wider than the label";
        EXPECT_GE(c.message->height(), needed.height()) << "every line shows";
        c.dialog->hide();
    }
    EXPECT_TRUE(dialogs.boxes.empty()) << ::testing::PrintToString(dialogs.boxes);
}

}  // namespace
}  // namespace warehouse
