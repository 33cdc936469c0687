// The office message windows: the editor of an outgoing message
// ("Создание сообщения") and the template chooser, on a small OK/cancel
// dialog base that stays open when saving fails. What they decide is in
// core/office/message_editor; these show its controls.
#pragma once

#include <QDialog>
#include <QStyledItemDelegate>

#include <functional>
#include <string>

#include "core/base/runtime/message_dialogs.h"
#include "core/office/message_editor.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolBar;

namespace core::ui {

// Windowed programs call it at start-up: attachments then open with the
// desktop's default application for their type.
void InstallDesktopDocumentOpener();

// The small file-type icon 3 pixels from the left, centred vertically, and
// the text (the file's name when empty) from 21 pixels, one line, shortened
// in the middle.
void DrawFileIcon(QPainter& painter, const QRect& rect, const std::string& file, const std::string& text = {});

// The attachment rows drawn with DrawFileIcon.
class TFileIconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TabstractFrmDialog : public QDialog {
public:
    explicit TabstractFrmDialog(QWidget* parent = nullptr);
    QWidget* okCancelButtonContainer;
    QWidget* okCancelButtonAligner;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    bool MayClose() const { return mayClose_; }

protected:
    virtual void GetData() {}
    virtual void SetData() {}
    // Raises to keep the dialog open.
    virtual void ToSave() { GetData(); }
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void OkClicked();
    bool mayClose_ = true;
    bool shown_ = false;
};

class TfrmDlgSelectTemplate : public TabstractFrmDialog {
public:
    TfrmDlgSelectTemplate(std::string folder, QWidget* parent = nullptr);
    // Loads the templates and shows the chooser; true on OK, the template
    // then holding the chosen text and files.
    static bool Execute(TNRMessageTemplate& chosen, const std::string& folder, QWidget* owner = nullptr);

    QListWidget* lstTemplateNames;
    QPlainTextEdit* mText;
    QPlainTextEdit* mFiles;
    TSelectTemplateLogic& Logic() { return logic_; }
    // The caller's template filled by OK.
    TNRMessageTemplate* target = nullptr;

protected:
    void SetData() override;
    void GetData() override;

private:
    void Selected();
    TSelectTemplateLogic logic_;
};

class TfrmEditMessage : public TabstractFrmDialog {
public:
    TfrmEditMessage(std::string outboxDir, std::int32_t ownCode, std::string templateFolder = {},
                    QWidget* parent = nullptr);
    // Shows the editor modally; true when the message was saved with OK.
    static bool Execute(QWidget* owner, const std::string& outboxDir, std::int32_t ownCode,
                        const std::string& templateFolder = {});

    QPlainTextEdit* mMessageText;
    QListWidget* lbFileList;
    QToolBar* toolBar;
    QAction* actAddFile;
    QAction* actDelFile;
    QPushButton* btnAddTemplate;
    QPushButton* btnInsTemplate;
    TEditMessageLogic& Logic() { return logic_; }

    // Replaceable for tests: the file chooser ("" when cancelled) and the
    // template chooser.
    std::function<std::string()> askFile;
    std::function<bool(TNRMessageTemplate&)> chooseTemplate;

    void AddFileClicked();
    void DelFileClicked();
    void AddTemplateClicked();
    void InsTemplateClicked();

protected:
    void SetData() override;
    void GetData() override;
    void ToSave() override;

private:
    void FillList();
    void SelectionChanged();
    TEditMessageLogic logic_;
};

}  // namespace core::ui
