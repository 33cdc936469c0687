// "Входящие сообщения": the office messages of the station's message folder
// with their text and attached files; print a message, save or open an
// attached file, delete as the rules allow.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "data/office/message_inbox.h"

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
    QPushButton* PrintButton() const { return print_; }
    QPushButton* SaveAsButton() const { return saveAs_; }
    QPushButton* OpenButton() const { return open_; }
    // After "Удалить сообщение?" answered yes.
    void DeleteSelected();
    // "Печать": the selected message's report shown in the preview.
    void PrintSelected();
    // "Сохранить как...": the selected attachment copied where the operator
    // chooses (the name asked with the attachment's name proposed; "" to
    // give up).
    void SaveSelectedAs();
    // "Отрыть файл" and a double click on an attachment.
    void OpenSelected();

    // The new-message check: the office link's received archives unpacked
    // into the messages folder; when there were any, the question whether
    // to open the inbox, which then opens. A failure shows its error.
    // Whether a message was received.
    static bool CheckForNewMessage(QWidget* owner, const std::string& inboxDir, const std::string& messagesDir,
                                   bool canDelete);

    // Replaceable for tests: the save dialog and the desktop's opening of a
    // file.
    std::function<std::string(const std::string& proposed)> askSaveName;
    std::function<void(const std::string& file)> openFile;

private:
    void Selected();
    int SelectedRow() const;
    // The selected attachment's full name, "" without one.
    std::string SelectedFile() const;

    std::string dir_;
    bool canDelete_;
    TInboxLogic logic_;
    QTreeWidget* list_;
    QPlainTextEdit* text_;
    QListWidget* files_;
    QPushButton* delete_;
    QPushButton* print_;
    QPushButton* saveAs_;
    QPushButton* open_;
};

}  // namespace station::ui
