// "Входящие сообщения": the office messages of the station's message folder
// with their text and attached files; delete as the rules allow.
#pragma once

#include <QDialog>

#include "station/app/office_messages.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace station::ui {

class TMsgInboxForm : public QDialog {
    Q_OBJECT
public:
    // canDelete: the option and access mode allow deleting.
    TMsgInboxForm(std::string messagesDir, bool canDelete, QWidget* parent = nullptr);
    void Scan();
    QTreeWidget* List() const { return list_; }
    QPlainTextEdit* Text() const { return text_; }
    QListWidget* Files() const { return files_; }
    QPushButton* DeleteButton() const { return delete_; }
    // After "Удалить сообщение?" answered yes.
    void DeleteSelected();

private:
    void Selected();

    std::string dir_;
    bool canDelete_;
    TInboxLogic logic_;
    QTreeWidget* list_;
    QPlainTextEdit* text_;
    QListWidget* files_;
    QPushButton* delete_;
};

}  // namespace station::ui
