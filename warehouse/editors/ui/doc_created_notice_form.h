// The created-document notice: the caller sets the caption, copies its
// print menu in and calls ShowInfo, which shows the window modally.
#pragma once

#include <QDialog>

#include <string>

#include "warehouse/editors/doc_created_notice.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace warehouse::editors {

class TDocCreatedNotifyForm final : public QDialog {
public:
    explicit TDocCreatedNotifyForm(QWidget* parent = nullptr);

    // The visible items of the menu (nullptr: none), each running the
    // original action when chosen here.
    void CopyMenuItemsFrom(const QMenu* menu);
    // Fills the window without showing it.
    void Prepare(const std::string& title, const std::string& text);
    // Prepare, then modal; "Ок" closes.
    void ShowInfo(const std::string& title, const std::string& text);

    const TDocCreatedNotice& Notice() const { return notice_; }

    QLabel* lblTitle = nullptr;
    QWidget* memoPanel = nullptr;
    QPlainTextEdit* memo = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* okButton = nullptr;
    QMenu* printMenu = nullptr;

private:
    void PopUpPrints();

    TDocCreatedNotice notice_;
};

// The usual call: caption, the caller's print menu, the two texts.
void ShowDocCreatedNotice(QWidget* parent, const std::string& caption, const QMenu* prints, const std::string& title,
                          const std::string& text);

}  // namespace warehouse::editors
