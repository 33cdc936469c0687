// The users, groups and rights windows: thin Qt widgets over
// warehouse/exchange/rights_forms.h, and the three entries the main menu
// opens them by.
#pragma once

#include <QDialog>

#include <memory>

#include "warehouse/exchange/rights_forms.h"

// The class bodies hold these widgets only through pointers, so forward declarations are enough; a
// source that calls into a widget has to include its Qt header itself, as the tests do.
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace warehouse {

// "Пользователи и группы", modal, over the process-wide manager; nothing
// when there is none.
void ShowUsersAndGroupsForm();
// "Права и объекты доступа".
void ShowAccessTreeForm();
// "Изменить пароль" for the manager's current user.
void ShowChangePasswordForm();

// "Изменить пароль" for one user (the caller keeps the user).
class TAccessSubjectPwdForm : public QDialog {
    Q_OBJECT
public:
    // Both references must refer to live objects. With a null parent nothing in Qt deletes the
    // dialog, so it can live on the stack; declare the user before it, so that the user is
    // destroyed after it.
    TAccessSubjectPwdForm(TAccessManager& manager, TAccessSubject& user, QWidget* parent = nullptr);
    // The getters hand out the live widgets, so a caller can type and click as a user would; it
    // must not delete them.
    QLineEdit* Password() const { return password_; }
    QLineEdit* Confirmation() const { return confirm_; }
    QLabel* Message() const { return message_; }
    QPushButton* SaveButton() const { return save_; }

protected:
    // Qt calls this at each show, including a hidden dialog shown again, so whatever is done here
    // has to bear repeating.
    void showEvent(QShowEvent* event) override;
    // Sees events only of objects on which this dialog was installed as a filter; returning true
    // keeps the event from the watched widget.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SaveClicked();

    // Held by value, which is why this header includes the logic's full declaration. Members die
    // before the QDialog base deletes its child widgets, so a handler run by a dying child must
    // not touch it.
    TPasswordDialogLogic logic_;
    // Raw pointers that free nothing: each widget needs a Qt parent to own it. The null
    // initialisers keep a handler that fires early in the constructor from reading garbage.
    QLineEdit* password_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* save_ = nullptr;
};

// The user editor ("Добавление пользователя" / "Редактирование данных
// пользователя").
class TAddUsrFrm : public QDialog {
    Q_OBJECT
public:
    // The same editor serves both titles: a user on which LoadByID was not called gives
    // "Добавление пользователя".
    TAddUsrFrm(TAccessManager& manager, TAccessSubject& user, QWidget* parent = nullptr);
    QLineEdit* UserName() const { return name_; }
    QLineEdit* Password() const { return password_; }
    QLineEdit* Confirmation() const { return confirm_; }
    QPlainTextEdit* Description() const { return description_; }
    QCheckBox* Active() const { return active_; }
    QLabel* Message() const { return message_; }
    QPushButton* SaveButton() const { return save_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SaveClicked();

    TUserEditorLogic logic_;
    QWidget* passwordPanel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QCheckBox* active_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* save_ = nullptr;
};

// The group editor ("Группа"); on OK the trimmed name is in the group and
// the typed one in GroupName().
class TAccessAddGroupForm : public QDialog {
    Q_OBJECT
public:
    // Takes no manager, unlike the other two editors: the group is all it is given.
    explicit TAccessAddGroupForm(TAccessSubjectGroup& group, QWidget* parent = nullptr);
    QLineEdit* GroupName() const { return name_; }
    QLabel* Message() const { return message_; }
    QPushButton* SaveButton() const { return save_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Declared outside a slots section, so a string-based SLOT() connection would not find it;
    // connect it by member pointer.
    void SaveClicked();

    TGroupEditorLogic logic_;
    QLineEdit* name_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* save_ = nullptr;
};

// "Пользователи и группы".
class TAccessSubjectsForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccessSubjectsForm(TAccessManager& manager, QWidget* parent = nullptr);
    TUsersAndGroupsLogic& Logic() { return logic_; }
    // A row number is not an id: the id is in Qt::UserRole of the row's first cell, and rows shift
    // when a group is deleted.
    QTableWidget* Users() const { return users_; }
    QTableWidget* GroupsGrid() const { return groups_; }
    QListWidget* MembershipUsers() const { return memberUsers_; }
    QListWidget* UserGroups() const { return inGroups_; }
    QListWidget* OtherGroups() const { return outGroups_; }
    QPushButton* EditGroupButton() const { return editGroup_; }
    QPushButton* DeleteGroupButton() const { return deleteGroup_; }
    QPushButton* AttachButton() const { return attach_; }
    QPushButton* DetachButton() const { return detach_; }

protected:
    // QDialog's own handler closes on Escape and presses the default button on Enter; keys not
    // consumed here have to be passed on to it, or both stop working.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill();
    void FillMembership();
    std::int32_t CurrentUserRow() const;
    std::int32_t CurrentGroupRow() const;
    void AddUser();
    void EditUser();
    void EditPassword();
    void AddGroup();
    void EditGroup();
    void DeleteGroup();
    void Attach();
    void Detach();

    // Must outlive the form. It is declared before logic_, so it is already bound when logic_ is
    // constructed.
    TAccessManager& manager_;
    TUsersAndGroupsLogic logic_;
    bool filling_ = false;
    QTableWidget* users_ = nullptr;
    QTableWidget* groups_ = nullptr;
    QListWidget* memberUsers_ = nullptr;
    QListWidget* inGroups_ = nullptr;
    QListWidget* outGroups_ = nullptr;
    QPushButton* addUser_ = nullptr;
    QPushButton* editGroup_ = nullptr;
    QPushButton* deleteGroup_ = nullptr;
    QPushButton* attach_ = nullptr;
    QPushButton* detach_ = nullptr;
};

// "Права и объекты доступа".
class TAccessTreeForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccessTreeForm(TAccessManager& manager, QWidget* parent = nullptr);
    TAccessTreeLogic& Logic() { return logic_; }
    QTreeWidget* Tree() const { return tree_; }
    QListWidget* GroupsList() const { return groups_; }
    QTableWidget* RightsGrid() const { return rights_; }
    QLabel* AdminsLabel() const { return adminsLabel_; }
    QListWidget* Members() const { return members_; }
    QListWidget* Outsiders() const { return outsiders_; }
    QPushButton* SaveButton() const { return save_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* RemoveButton() const { return remove_; }

    // Escape and the window's close box also arrive through reject(), so this override covers
    // those ways out as well as a button wired to it.
    void reject() override;

private:
    void GroupChanged();
    void ObjectChanged();
    void FillRights();
    void FillUsers();
    // "Right" is an access right, not the mouse button; the parameters match
    // QTableWidget::cellClicked(row, column), which the tests emit to cycle a right.
    void RightClicked(int row, int column);
    void SaveClicked();
    void AddUser();
    void RemoveUser();

    TAccessTreeLogic logic_;
    bool filling_ = false;
    QTreeWidget* tree_ = nullptr;
    QListWidget* groups_ = nullptr;
    QTableWidget* rights_ = nullptr;
    QLabel* adminsLabel_ = nullptr;
    QListWidget* members_ = nullptr;
    QListWidget* outsiders_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
};

}  // namespace warehouse
