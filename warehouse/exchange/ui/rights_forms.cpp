/*
 * Draws the dialogs that administer users, groups and rights. A form hands what was typed or
 * chosen to its logic object and redraws from what that object then holds; user and group rows
 * carry ids under Qt::UserRole, so a choice survives reordering. Loading and saving run inside
 * Guarded, which turns an exception into an error box, while a refusal comes back as text or as an
 * outcome and leaves the window open. The two large forms use filling_ to ignore signals raised by
 * their own filling. The functions at the end open a form modally if there is an access manager.
 */
#include "warehouse/exchange/ui/rights_forms.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "platform/ui/table_fit.h"

namespace warehouse {

namespace {

QString ToQ(const std::string& s) { return QString::fromStdString(s); }
std::string ToStd(const QString& s) { return s.toStdString(); }

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter; both count.
bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

// A database error of the manager's calls is shown and the window stays.
template <class Body>
void Guarded(Body body)
{
    // An exception ends the body where it was thrown, so an accept() placed after a save is
    // skipped when the save fails. Only types derived from std::exception are caught.
    try {
        body();
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
}

// A dialog's message line: the text wraps at the dialog's width, and the
// dialog grows downwards as far as the lines need.
void ShowMessageLine(QDialog& dialog, QLabel& line, const std::string& text)
{
    line.setText(QString::fromStdString(text));
    QLayout* layout = dialog.layout();
    if (!layout) return;
    // The layout still holds the sizes of the old text; it is recomputed before the height is
    // measured.
    layout->activate();
    // The label wraps, so the height depends on the width. A layout without that dependence gives
    // 0, which leaves the size alone.
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(dialog.width()) : 0;
    // The dialog only grows here: if 240 is needed and it is 200 high, it becomes 240, but a
    // shorter message later does not shrink it. The width is kept.
    if (needed > dialog.height()) dialog.resize(dialog.width(), needed);
}

QPushButton* Button(const char* text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(name);
    return b;
}

// A list whose rows keep the ids of their users or groups.
template <class Row>
void FillList(QListWidget* list, const std::vector<Row>& rows)
{
    // Clearing and refilling moves the current row and so raises currentRowChanged; a form that
    // listens to such a list has to guard against its own refill.
    list->clear();
    for (const Row& r : rows) {
        auto* item = new QListWidgetItem(ToQ(r.name), list);
        // The id travels with the row, and CurrentId reads it back from the same role.
        item->setData(Qt::UserRole, r.id);
    }
    // An empty list is left without a current row, which CurrentId reports as -1.
    if (list->count() > 0)
        list->setCurrentRow(0);
}

// Gives -1 when no row is current. The button handlers take any negative id as nothing chosen and
// return, so id 0 remains a usable id.
std::int32_t CurrentId(const QListWidget* list)
{
    const QListWidgetItem* item = list->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Moves the focus to the field the logic named in its outcome. None leaves the focus where it is.
void Focus(TRightsFocus focus, QLineEdit* name, QLineEdit* password, QWidget* description)
{
    switch (focus) {
    case TRightsFocus::Name:
        name->setFocus();
        break;
    case TRightsFocus::Password:
        password->setFocus();
        break;
    case TRightsFocus::Description:
        description->setFocus();
        break;
    case TRightsFocus::None:
        break;
    }
}

}  // namespace

// ---- the password dialog ----

TAccessSubjectPwdForm::TAccessSubjectPwdForm(TAccessManager& manager, TAccessSubject& user, QWidget* parent)
    : QDialog(parent), logic_(manager, user)
{
    setObjectName("TAccessSubjectPwdForm");
    setWindowTitle("Изменить пароль");
    auto* grid = new QGridLayout(this);
    auto* name = new QLabel(ToQ(logic_.UserName()), this);
    name->setObjectName("UserNameLabel");
    grid->addWidget(name, 0, 0, 1, 2);
    grid->addWidget(new QLabel("Новый пароль", this), 1, 0);
    password_ = new QLineEdit(this);
    password_->setObjectName("PswdEdit");
    password_->setEchoMode(QLineEdit::Password);
    grid->addWidget(password_, 1, 1);
    grid->addWidget(new QLabel("Подтверждение", this), 2, 0);
    confirm_ = new QLineEdit(this);
    confirm_->setObjectName("PswdConfirmEdit");
    confirm_->setEchoMode(QLineEdit::Password);
    grid->addWidget(confirm_, 2, 1);
    message_ = new QLabel(this);
    message_->setObjectName("MessageLabel");
    // A long refusal wraps instead of widening the dialog off the screen.
    message_->setWordWrap(true);
    grid->addWidget(message_, 3, 0, 1, 2);
    save_ = Button("Сохранить", "SavePwdBtn", this);
    auto* cancel = Button("Отменить", "CancelBtn", this);
    grid->addWidget(save_, 4, 0);
    grid->addWidget(cancel, 4, 1);
    // Both boxes send their key presses through eventFilter, which gives Enter its own meaning
    // there.
    password_->installEventFilter(this);
    confirm_->installEventFilter(this);
    connect(save_, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAccessSubjectPwdForm::showEvent(QShowEvent* event)
{
    // Puts the cursor in the first password box each time the dialog is shown.
    QDialog::showEvent(event);
    password_->setFocus();
}

bool TAccessSubjectPwdForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter walks from the password to its confirmation and from there presses the save button. In
    // an empty box it does nothing.
    if (event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
        if (watched == password_ && !password_->text().isEmpty())
            confirm_->setFocus();
        else if (watched == confirm_ && !confirm_->text().isEmpty())
            save_->click();
        // Consumed in every case, also for an empty box; passed on, the key would let QDialog
        // press its default button and save too early.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAccessSubjectPwdForm::SaveClicked()
{
    Guarded([this] {
        // Both texts go to the logic, which compares and stores them. An exception from the save
        // is shown by Guarded and the dialog stays open, as it does after a refusal.
        const TDialogOutcome out = logic_.Save(ToStd(password_->text()), ToStd(confirm_->text()));
        if (out.ok) {
            accept();
            return;
        }
        ShowMessageLine(*this, *message_, out.message);
        // After a refusal the user starts again from the first box; the typed texts are left in
        // place.
        password_->setFocus();
    });
}

// ---- the user editor ----

TAddUsrFrm::TAddUsrFrm(TAccessManager& manager, TAccessSubject& user, QWidget* parent)
    : QDialog(parent), logic_(manager, user)
{
    setObjectName("TAddUsrFrm");
    setWindowTitle(ToQ(logic_.Caption()));
    auto* box = new QVBoxLayout(this);
    auto* namePanel = new QWidget(this);
    auto* nameGrid = new QGridLayout(namePanel);
    nameGrid->addWidget(new QLabel("Имя пользователя", namePanel), 0, 0);
    name_ = new QLineEdit(namePanel);
    name_->setObjectName("UserNameEdit");
    nameGrid->addWidget(name_, 0, 1);
    box->addWidget(namePanel);
    // The two password rows sit on a panel of their own so that they can be hidden together.
    passwordPanel_ = new QWidget(this);
    auto* pwdGrid = new QGridLayout(passwordPanel_);
    pwdGrid->addWidget(new QLabel("Пароль", passwordPanel_), 0, 0);
    password_ = new QLineEdit(passwordPanel_);
    password_->setObjectName("PasswordEdit");
    password_->setEchoMode(QLineEdit::Password);
    pwdGrid->addWidget(password_, 0, 1);
    pwdGrid->addWidget(new QLabel("Подтверждение", passwordPanel_), 1, 0);
    confirm_ = new QLineEdit(passwordPanel_);
    confirm_->setObjectName("PasswordConfirmEdit");
    confirm_->setEchoMode(QLineEdit::Password);
    pwdGrid->addWidget(confirm_, 1, 1);
    box->addWidget(passwordPanel_);
    box->addWidget(new QLabel("Описание", this));
    description_ = new QPlainTextEdit(this);
    description_->setObjectName("DescMemo");
    box->addWidget(description_);
    active_ = new QCheckBox("Активен", this);
    active_->setObjectName("IsActiveCheckBox");
    box->addWidget(active_);
    message_ = new QLabel(this);
    message_->setObjectName("MessageLabel");
    // A long refusal wraps instead of widening the dialog off the screen.
    message_->setWordWrap(true);
    box->addWidget(message_);
    auto* footer = new QHBoxLayout;
    save_ = Button("Сохранить", "SaveBtn", this);
    auto* cancel = Button("Отмена", "CancelBtn", this);
    footer->addWidget(save_);
    footer->addWidget(cancel);
    box->addLayout(footer);

    // A new user starts out active with empty fields; an existing one is shown with the values of
    // the object passed in.
    if (logic_.IsNew()) {
        active_->setChecked(true);
    } else {
        name_->setText(ToQ(user.name));
        description_->setPlainText(ToQ(user.description));
        active_->setChecked(user.active);
        // Passwords of existing users change only in the password dialog.
        passwordPanel_->hide();
        // Hiding the panel leaves its space behind, so the dialog is fitted to what remains.
        adjustSize();
    }
    // Applied to new and existing users alike: the logic decides whether the name may be changed
    // and whether the active mark may be touched.
    name_->setReadOnly(logic_.NameReadOnly());
    active_->setEnabled(logic_.ActiveEnabled());
    // The description box gets no filter, so Enter there still starts a new line.
    name_->installEventFilter(this);
    password_->installEventFilter(this);
    confirm_->installEventFilter(this);
    connect(save_, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TAddUsrFrm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter moves through name, password, confirmation and description, and never saves. An empty
    // box keeps the focus.
    if (event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit != nullptr && !edit->text().isEmpty()) {
            // Without the password panel the step goes straight from the name to the description,
            // since a hidden box cannot take the input. The cast gives both branches of the choice
            // one common pointer type.
            if (edit == name_)
                (logic_.ShowsPasswordPanel() ? static_cast<QWidget*>(password_) : description_)->setFocus();
            else if (edit == password_)
                confirm_->setFocus();
            else if (edit == confirm_)
                description_->setFocus();
        }
        // Swallowed even when the focus did not move, so that the dialog's default button is not
        // pressed from a half-filled form.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAddUsrFrm::SaveClicked()
{
    Guarded([this] {
        // The password boxes are passed for an existing user too; their panel is hidden then, so
        // they are empty.
        const TDialogOutcome out = logic_.Save(ToStd(name_->text()), ToStd(password_->text()), ToStd(confirm_->text()),
                                               ToStd(description_->toPlainText()), active_->isChecked());
        if (out.ok) {
            accept();
            return;
        }
        ShowMessageLine(*this, *message_, out.message);
        // The outcome carries the field to correct as well as the message, so the cursor lands on
        // the refused entry.
        Focus(out.focus, name_, password_, description_);
    });
}

// ---- the group editor ----

TAccessAddGroupForm::TAccessAddGroupForm(TAccessSubjectGroup& group, QWidget* parent)
    : QDialog(parent), logic_(group)
{
    setObjectName("TAccessAddGroupForm");
    setWindowTitle(ToQ(logic_.Caption()));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Название группы", this), 0, 0);
    name_ = new QLineEdit(this);
    name_->setObjectName("GroupNameEdit");
    // A group with a negative id is treated as new and gets an empty box; id 0 already counts as
    // an existing group.
    if (group.Id() >= 0)
        name_->setText(ToQ(group.Name()));
    grid->addWidget(name_, 0, 1);
    message_ = new QLabel(this);
    message_->setObjectName("MessageLabel");
    // A long refusal wraps instead of widening the dialog off the screen.
    message_->setWordWrap(true);
    grid->addWidget(message_, 1, 0, 1, 2);
    save_ = Button("Сохранить", "SaveBtn", this);
    auto* cancel = Button("Отмена", "CancelBtn", this);
    grid->addWidget(save_, 2, 0);
    grid->addWidget(cancel, 2, 1);
    name_->installEventFilter(this);
    connect(save_, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TAccessAddGroupForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == name_ && event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
        // Enter saves only with a name typed and the focus still in the box. It is consumed
        // otherwise too, so an empty name is not submitted this way.
        if (!name_->text().isEmpty() && name_->hasFocus())
            save_->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAccessAddGroupForm::SaveClicked()
{
    Guarded([this] {
        // Acceptance is not the last step: the caller then adds the new group or saves the edited
        // one, so a dialog that is cancelled leads to neither call.
        const TDialogOutcome out = logic_.Save(ToStd(name_->text()));
        if (out.ok) {
            accept();
            return;
        }
        ShowMessageLine(*this, *message_, out.message);
        name_->setFocus();
    });
}

// ---- users and groups ----

TAccessSubjectsForm::TAccessSubjectsForm(TAccessManager& manager, QWidget* parent)
    : QDialog(parent), manager_(manager), logic_(manager)
{
    setObjectName("TAccessSubjectsForm");
    setWindowTitle("Пользователи и группы");
    auto* box = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // Users.
    auto* userBox = new QVBoxLayout;
    // Column 0 holds the name and also carries the user's id; column 1 is display only.
    users_ = new QTableWidget(0, 2, this);
    users_->setObjectName("mainUserGrid");
    users_->setHorizontalHeaderLabels({"Пользователь", "Активен"});
    users_->setSelectionBehavior(QAbstractItemView::SelectRows);
    users_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be typed into, so changes go through the editors and a double click is free to
    // open one.
    users_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    userBox->addWidget(users_);
    auto* userButtons = new QHBoxLayout;
    addUser_ = Button("Добавить", "UsrAddBtn", this);
    auto* editUser = Button("Редактировать", "UsrEditBtn", this);
    auto* editPassword = Button("Редактировать пароль", "UsrPwdBtn", this);
    userButtons->addWidget(addUser_);
    userButtons->addWidget(editUser);
    userButtons->addWidget(editPassword);
    userBox->addLayout(userButtons);
    top->addLayout(userBox);
    // Groups.
    auto* groupBox = new QVBoxLayout;
    groups_ = new QTableWidget(0, 1, this);
    groups_->setObjectName("mainGroupGrid");
    groups_->setHorizontalHeaderLabels({"Группа"});
    groups_->setSelectionBehavior(QAbstractItemView::SelectRows);
    groups_->setSelectionMode(QAbstractItemView::SingleSelection);
    groups_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    groupBox->addWidget(groups_);
    auto* groupButtons = new QHBoxLayout;
    auto* addGroup = Button("Добавить", "GrpAddBtn", this);
    editGroup_ = Button("Редактировать", "GrpEditBtn", this);
    deleteGroup_ = Button("Удалить", "GrpDelBtn", this);
    groupButtons->addWidget(addGroup);
    groupButtons->addWidget(editGroup_);
    groupButtons->addWidget(deleteGroup_);
    groupBox->addLayout(groupButtons);
    top->addLayout(groupBox);
    box->addLayout(top);
    // Membership.
    auto* member = new QHBoxLayout;
    memberUsers_ = new QListWidget(this);
    memberUsers_->setObjectName("UserGrid");
    inGroups_ = new QListWidget(this);
    inGroups_->setObjectName("UserInGroupGrid");
    outGroups_ = new QListWidget(this);
    outGroups_->setObjectName("UserNotInGroupGrid");
    // The arrows follow the layout: the user's groups stand on the left and the others on the
    // right, so "<<" joins a group and ">>" leaves it.
    attach_ = Button("<<", "AddUserInGroupBtn", this);
    attach_->setToolTip("Добавить пользователя в группу");
    detach_ = Button(">>", "RemoveUserInGroupBtn", this);
    detach_->setToolTip("Удалить пользователя из группы");
    auto* arrows = new QVBoxLayout;
    arrows->addWidget(attach_);
    arrows->addWidget(detach_);
    member->addWidget(memberUsers_);
    member->addWidget(inGroups_);
    member->addLayout(arrows);
    member->addWidget(outGroups_);
    box->addLayout(member);
    auto* exit = Button("Выход", "ExitBtn", this);
    box->addWidget(exit, 0, Qt::AlignRight);

    connect(addUser_, &QPushButton::clicked, this, [this] { AddUser(); });
    connect(editUser, &QPushButton::clicked, this, [this] { EditUser(); });
    // The row and column of the signal are dropped; EditUser works from the table's current row.
    connect(users_, &QTableWidget::cellDoubleClicked, this, [this] { EditUser(); });
    connect(editPassword, &QPushButton::clicked, this, [this] { EditPassword(); });
    connect(addGroup, &QPushButton::clicked, this, [this] { AddGroup(); });
    connect(editGroup_, &QPushButton::clicked, this, [this] { EditGroup(); });
    connect(deleteGroup_, &QPushButton::clicked, this, [this] { DeleteGroup(); });
    connect(attach_, &QPushButton::clicked, this, [this] { Attach(); });
    connect(detach_, &QPushButton::clicked, this, [this] { Detach(); });
    // Leaving by this button gives the same result as Escape, which keyPressEvent also turns into
    // accept().
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    connect(memberUsers_, &QListWidget::currentRowChanged, this, [this] {
        // Fill() changes the current row itself while rebuilding the list. Without this check each
        // such change would select another user in the logic.
        if (filling_)
            return;
        Guarded([this] {
            logic_.SelectUser(CurrentId(memberUsers_));
            FillMembership();
        });
    });
    // Runs after the widgets and connections exist. The tables are still empty here, so no old
    // choice is found and the first rows are selected.
    Fill();
    addUser_->setFocus();
}

void TAccessSubjectsForm::Fill()
{
    // Raised for as long as the lists are torn down and rebuilt, and lowered before the membership
    // lists are filled.
    filling_ = true;
    // The chosen ids are taken before the tables are emptied, because emptying loses the current
    // rows. A user with id 7 on row 2 is found again on row 3 if another name now sorts above it.
    const std::int32_t user = CurrentUserRow(), group = CurrentGroupRow(), member = logic_.SelectedUser();
    users_->setRowCount(0);
    for (const TUserRow& u : logic_.Users()) {
        const int row = users_->rowCount();
        users_->insertRow(row);
        auto* name = new QTableWidgetItem(ToQ(u.name));
        name->setData(Qt::UserRole, u.id);
        users_->setItem(row, 0, name);
        users_->setItem(row, 1, new QTableWidgetItem(u.active ? "да" : "нет"));
        if (u.id == user)
            users_->selectRow(row);
    }
    // Reached when the remembered user is no longer listed or none was chosen. An empty table
    // stays without a current row.
    if (users_->currentRow() < 0 && users_->rowCount() > 0)
        users_->selectRow(0);
    groups_->setRowCount(0);
    for (const TGroupRow& g : logic_.Groups()) {
        const int row = groups_->rowCount();
        groups_->insertRow(row);
        auto* name = new QTableWidgetItem(ToQ(g.name));
        name->setData(Qt::UserRole, g.id);
        groups_->setItem(row, 0, name);
        if (g.id == group)
            groups_->selectRow(row);
    }
    if (groups_->currentRow() < 0 && groups_->rowCount() > 0)
        groups_->selectRow(0);
    // Names are read whole: the grid scrolls rather than cut one.
    ::ui::WidenColumnsToContents(*users_, {0, 1});
    ::ui::WidenColumnsToContents(*groups_, {0});
    memberUsers_->clear();
    for (const TUserRow& u : logic_.Users()) {
        auto* item = new QListWidgetItem(ToQ(u.name), memberUsers_);
        item->setData(Qt::UserRole, u.id);
        // The member list follows the user the logic has selected, which is independent of the row
        // chosen in the grid above.
        if (u.id == member)
            memberUsers_->setCurrentItem(item);
    }
    filling_ = false;
    // The row handler was muted during the refill, so the group lists are brought up to date by a
    // direct call.
    FillMembership();
}

// Splits the groups by the logic's selected user into those joined and the rest. Both lists go
// back to their first row.
void TAccessSubjectsForm::FillMembership()
{
    FillList(inGroups_, logic_.UserGroups());
    FillList(outGroups_, logic_.OtherGroups());
}

std::int32_t TAccessSubjectsForm::CurrentUserRow() const
{
    // Without a current row currentRow() is -1, for which item() returns null, and the result is
    // then -1.
    const QTableWidgetItem* item = users_->item(users_->currentRow(), 0);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

std::int32_t TAccessSubjectsForm::CurrentGroupRow() const
{
    const QTableWidgetItem* item = groups_->item(groups_->currentRow(), 0);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TAccessSubjectsForm::AddUser()
{
    // The editor works on the new user object itself and saves through its own logic, so the
    // result of exec() is not needed here. The object is declared before the editor and outlives
    // it.
    Guarded([this] {
        auto user = logic_.NewUser();
        TAddUsrFrm editor(manager_, *user, this);
        editor.exec();
    });
    // Reloaded whatever the editor's outcome.
    Guarded([this] {
        logic_.Reload();
        Fill();
    });
}

void TAccessSubjectsForm::EditUser()
{
    // Taken once, before the modal editor runs, so the load does not depend on what happens to the
    // grid later.
    const std::int32_t id = CurrentUserRow();
    if (id < 0)
        return;
    Guarded([this, id] {
        // The editor gets a user loaded by id and not the row's text, as the grid holds just the
        // name and the active mark.
        auto user = logic_.LoadUser(id);
        TAddUsrFrm editor(manager_, *user, this);
        editor.exec();
    });
    // A block of its own, so that an error while loading or editing does not keep the grids from
    // being refreshed. It also runs after a cancelled edit.
    Guarded([this] {
        logic_.Reload();
        Fill();
    });
}

void TAccessSubjectsForm::EditPassword()
{
    // Nothing is reloaded after this dialog: neither the grid nor the lists show anything of the
    // password.
    const std::int32_t id = CurrentUserRow();
    if (id < 0)
        return;
    Guarded([this, id] {
        auto user = logic_.LoadUser(id);
        TAccessSubjectPwdForm dialog(manager_, *user, this);
        dialog.exec();
    });
}

void TAccessSubjectsForm::AddGroup()
{
    Guarded([this] {
        auto group = logic_.NewGroup();
        TAccessAddGroupForm editor(*group, this);
        // The group is moved into the logic only after acceptance. The dialog has filled it by
        // then, and a cancelled group is never passed to AddGroup.
        if (editor.exec() == QDialog::Accepted)
            logic_.AddGroup(std::move(group));
        Fill();
    });
}

void TAccessSubjectsForm::EditGroup()
{
    const std::int32_t id = CurrentGroupRow();
    if (id < 0)
        return;
    // The refusal depends on the id alone and is asked before the group is fetched, so a group
    // that may not be edited never opens its editor.
    const std::string refusal = TUsersAndGroupsLogic::EditGroupRefusal(id);
    if (!refusal.empty()) {
        core::ShowError(refusal, "Ошибка");
        return;
    }
    Guarded([this, id] {
        // The pointer belongs to the manager and the editor works on that object directly. A group
        // that is no longer known ends the command quietly.
        TAccessSubjectGroup* group = manager_.Group(id);
        if (group == nullptr)
            return;
        TAccessAddGroupForm editor(*group, this);
        // The name is read from the box after the dialog has closed; the editor object still
        // exists, so its widgets do too.
        if (editor.exec() == QDialog::Accepted)
            logic_.SaveEditedGroup(*group, ToStd(editor.GroupName()->text()));
        Fill();
    });
}

void TAccessSubjectsForm::DeleteGroup()
{
    const std::int32_t id = CurrentGroupRow();
    if (id < 0)
        return;
    // A protected group is turned away here, before any question is put to the user.
    const std::string refusal = TUsersAndGroupsLogic::DeleteGroupRefusal(id);
    if (!refusal.empty()) {
        core::ShowError(refusal, "Ошибка");
        return;
    }
    Guarded([this, id] {
        // An empty group goes without a question, because the second operand is evaluated only
        // when the count is not 0. With three members the deletion waits for a yes.
        if (logic_.MemberCount(id) == 0 || core::Confirm(kDeleteGroupWithMembersQuestion, "Подтверждение"))
            logic_.DeleteGroup(id);
    });
    // Runs after a declined question or a failed deletion as well, so the lists show what is
    // stored.
    Guarded([this] {
        logic_.Reload();
        Fill();
    });
}

void TAccessSubjectsForm::Attach()
{
    // Joining starts from the right-hand list, the groups the user is not in. With that list empty
    // the id is -1 and nothing happens.
    const std::int32_t group = CurrentId(outGroups_);
    if (group < 0)
        return;
    Guarded([this, group] {
        // An empty text means the change was made. The lists are refilled after a refusal too, so
        // they match the logic either way.
        const std::string refusal = logic_.AttachSelectedUser(group);
        if (!refusal.empty())
            core::ShowError(refusal, "Ошибка");
        FillMembership();
        memberUsers_->setFocus();
    });
}

void TAccessSubjectsForm::Detach()
{
    // The mirror of Attach, starting from the groups the user is in.
    const std::int32_t group = CurrentId(inGroups_);
    if (group < 0)
        return;
    Guarded([this, group] {
        const std::string refusal = logic_.DetachSelectedUser(group);
        if (!refusal.empty())
            core::ShowError(refusal, "Ошибка");
        FillMembership();
    });
}

void TAccessSubjectsForm::keyPressEvent(QKeyEvent* event)
{
    // Plain Escape would make QDialog reject; here it accepts. Together with Shift, Ctrl or Alt
    // the key goes on to the base class.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                                 Qt::AltModifier)) == Qt::NoModifier) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- the rights tree ----

TAccessTreeForm::TAccessTreeForm(TAccessManager& manager, QWidget* parent) : QDialog(parent), logic_(manager)
{
    setObjectName("TAccessTreeForm");
    setWindowTitle("Права и объекты доступа");
    auto* box = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    groups_ = new QListWidget(this);
    groups_->setObjectName("GroupsGrid");
    top->addWidget(groups_);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("AccessObjectTree");
    tree_->setColumnCount(1);
    tree_->setStyleSheet("QTreeView::item:focus, QTreeView::item:selected { background: #808080; color: white; }");
    top->addWidget(tree_);
    auto* right = new QVBoxLayout;
    rights_ = new QTableWidget(0, 2, this);
    rights_->setObjectName("RightsGrid");
    rights_->setHorizontalHeaderLabels({"Права", "Разрешения"});
    // No cell editor opens; the marks change through RightClicked.
    rights_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rights_->verticalHeader()->hide();
    right->addWidget(rights_);
    adminsLabel_ = new QLabel(kAdminsFullAccessText, this);
    adminsLabel_->setObjectName("AdminsLabel");
    right->addWidget(adminsLabel_);
    top->addLayout(right);
    box->addLayout(top);
    auto* users = new QHBoxLayout;
    members_ = new QListWidget(this);
    members_->setObjectName("UsersInGrid");
    outsiders_ = new QListWidget(this);
    outsiders_->setObjectName("UserNotInGroupGrid");
    add_ = Button("<<", "AddToGroupBtn", this);
    add_->setToolTip("Добавить в группу");
    remove_ = Button(">>", "RemoveFromGroupBtn", this);
    remove_->setToolTip("Удалить из группы");
    auto* arrows = new QVBoxLayout;
    arrows->addWidget(add_);
    arrows->addWidget(remove_);
    auto* membersBox = new QVBoxLayout;
    membersBox->addWidget(new QLabel("Пользователи группы", this));
    membersBox->addWidget(members_);
    auto* outsidersBox = new QVBoxLayout;
    outsidersBox->addWidget(new QLabel("Пользователи вне группы", this));
    outsidersBox->addWidget(outsiders_);
    users->addLayout(membersBox);
    users->addLayout(arrows);
    users->addLayout(outsidersBox);
    box->addLayout(users);
    auto* footer = new QHBoxLayout;
    save_ = Button("Сохранить", "SaveBtn", this);
    cancel_ = Button("Отмена", "CancelBtn", this);
    footer->addStretch();
    footer->addWidget(save_);
    footer->addWidget(cancel_);
    box->addLayout(footer);

    filling_ = true;
    std::vector<QTreeWidgetItem*> items;
    for (const TAccessObjectRow& o : logic_.Objects()) {
        // The row with code 0 becomes the root. For the others parentCode is an index into items,
        // so the rows must come in code order from 0 with parents before children: code 3 with
        // parent 1 hangs under items[1], the second row read.
        QTreeWidgetItem* item = o.code == 0 ? new QTreeWidgetItem(tree_)
                                            : new QTreeWidgetItem(items[static_cast<std::size_t>(o.parentCode)]);
        item->setText(0, ToQ(o.name));
        item->setData(0, Qt::UserRole, o.code);
        // Appended in the order read, which is what makes a code usable as an index above.
        items.push_back(item);
    }
    tree_->expandAll();
    if (!items.empty())
        tree_->setCurrentItem(items.front());
    FillList(groups_, logic_.Groups());
    filling_ = false;
    // The signals are connected only below, so the first group's rights and users are loaded by a
    // direct call.
    GroupChanged();

    connect(groups_, &QListWidget::currentRowChanged, this, [this] {
        // The table, too, is rebuilt under filling_, so this passes only a change made outside a
        // fill.
        if (!filling_)
            GroupChanged();
    });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_)
            ObjectChanged();
    });
    connect(rights_, &QTableWidget::cellClicked, this, [this](int row, int column) { RightClicked(row, column); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(cancel_, &QPushButton::clicked, this, &TAccessTreeForm::reject);
    connect(add_, &QPushButton::clicked, this, [this] { AddUser(); });
    connect(remove_, &QPushButton::clicked, this, [this] { RemoveUser(); });
}

void TAccessTreeForm::GroupChanged()
{
    Guarded([this] {
        // Comes first, because the caption, the rights and the user lists read next belong to the
        // selected group.
        logic_.SelectGroup(CurrentId(groups_));
        tree_->setHeaderLabel(ToQ(logic_.TreeCaption()));
        // Either the tree and the rights table are visible or the label about full access, never
        // both.
        const bool shown = logic_.RightsShown();
        tree_->setVisible(shown);
        rights_->setVisible(shown);
        adminsLabel_->setVisible(!shown);
        FillRights();
        FillUsers();
    });
}

void TAccessTreeForm::ObjectChanged()
{
    // There may be no current item, and then the previously selected object and its rights stay as
    // they are.
    const QTreeWidgetItem* item = tree_->currentItem();
    if (item == nullptr)
        return;
    logic_.SelectObject(item->data(0, Qt::UserRole).toInt());
    FillRights();
}

void TAccessTreeForm::FillRights()
{
    // Clicks are ignored while the rows are replaced, since RightClicked maps a row number to a
    // right.
    filling_ = true;
    rights_->setRowCount(0);
    for (const TRightRow& r : logic_.Rights()) {
        const int row = rights_->rowCount();
        rights_->insertRow(row);
        auto* name = new QTableWidgetItem(ToQ(r.name));
        auto* allowed = new QTableWidgetItem;
        // The box reacts to the mouse, but its state is only a picture: after a click the table is
        // rebuilt from the logic, which has the last word.
        allowed->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        allowed->setCheckState(r.allowed ? Qt::Checked : Qt::Unchecked);
        // Silver: not a right of this object; pale green: inherited.
        const QColor background = !r.isSupported ? QColor(0xC0, 0xC0, 0xC0)
                                  : r.isFromParent ? QColor(0xC0, 0xDC, 0xC0)
                                                   : QColor();
        // An invalid colour stands for a right that is supported and set on the object itself; the
        // cell keeps its normal background. An unsupported right is silver even if it is inherited
        // as well.
        if (background.isValid()) {
            name->setBackground(background);
            allowed->setBackground(background);
        }
        rights_->setItem(row, 0, name);
        rights_->setItem(row, 1, allowed);
    }
    filling_ = false;
}

// Fills both sides from the logic, so a user who has just been moved leaves one list and appears
// in the other.
void TAccessTreeForm::FillUsers()
{
    FillList(members_, logic_.GroupUsers());
    FillList(outsiders_, logic_.OutsideUsers());
}

void TAccessTreeForm::RightClicked(int row, int column)
{
    // A click on the name column does nothing, while anywhere in the second column counts, beside
    // the box as well. The upper bound guards the index used next.
    if (filling_ || column != 1 || row < 0 || row >= static_cast<int>(logic_.Rights().size()))
        return;
    // Rows were drawn in the order of Rights(), so the row number finds the right. The refill then
    // shows the resulting marks and colours.
    logic_.ClickAllowed(logic_.Rights()[static_cast<std::size_t>(row)].right);
    FillRights();
}

void TAccessTreeForm::SaveClicked()
{
    Guarded([this] {
        // accept() is reached only if the save did not throw; after an error the window stays with
        // the changes still in it.
        logic_.Save();
        accept();
    });
}

void TAccessTreeForm::reject()
{
    // Overridden here so that the cancel button, Escape and the window's close box, which QDialog
    // leads to reject(), each make the logic drop its changes before the dialog ends.
    logic_.Cancel();
    QDialog::reject();
}

void TAccessTreeForm::AddUser()
{
    const std::int32_t id = CurrentId(outsiders_);
    if (id < 0)
        return;
    // A refusal and an exception are shown in different ways: the refusal by this code, after
    // which the lists are still refilled, the exception by Guarded, which skips the refill.
    Guarded([this, id] {
        const std::string refusal = logic_.AddToGroup(id);
        if (!refusal.empty())
            core::ShowError(refusal, "Ошибка");
        FillUsers();
    });
}

void TAccessTreeForm::RemoveUser()
{
    // Works on the list of the group's members; with none chosen the id is -1 and the click has no
    // effect.
    const std::int32_t id = CurrentId(members_);
    if (id < 0)
        return;
    Guarded([this, id] {
        const std::string refusal = logic_.RemoveFromGroup(id);
        if (!refusal.empty())
            core::ShowError(refusal, "Ошибка");
        FillUsers();
    });
}

// ---- the entries ----

void ShowUsersAndGroupsForm()
{
    TAccessManager* manager = AccessManager();
    // Without an access manager there is nothing to administer, and the command ends silently.
    if (manager == nullptr)
        return;
    // The form's constructor already loads the lists, so it has to stand inside the guard along
    // with exec().
    Guarded([manager] {
        TAccessSubjectsForm form(*manager);
        form.exec();
    });
}

void ShowAccessTreeForm()
{
    TAccessManager* manager = AccessManager();
    if (manager == nullptr)
        return;
    // The form lives in this block and is destroyed when exec() has returned, along with its logic
    // object.
    Guarded([manager] {
        TAccessTreeForm form(*manager);
        form.exec();
    });
}

void ShowChangePasswordForm()
{
    TAccessManager* manager = AccessManager();
    // A logged-in user is required as well, since the dialog is given that user by reference. The
    // manager is tested first because the second test goes through it.
    if (manager == nullptr || manager->CurrentUser() == nullptr)
        return;
    Guarded([manager] {
        TAccessSubjectPwdForm form(*manager, *manager->CurrentUser());
        form.exec();
    });
}

}  // namespace warehouse
