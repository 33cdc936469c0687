// TJoinWares, the join of wares that share barcodes: a memo with the
// check's report and the buttons "Закрыть" and "Удалить повторяющие
// товары". The check and the join are warehouse/catalog/join_wares.h.
#pragma once

#include <QDialog>

#include <cstdint>

#include "warehouse/catalog/join_wares.h"

class QPlainTextEdit;
class QPushButton;

namespace warehouse {

class TJoinWaresForm : public QDialog {
public:
    // mainCode 0: every ware that shares a barcode is checked. canJoin: the
    // user may delete wares (the ware dictionary's delete right); without it
    // the window only checks.
    TJoinWaresForm(TWareJoinContext context, std::int32_t mainCode, bool canJoin = true, QWidget* parent = nullptr);

    // The check, as the window runs it when shown.
    void Check();
    // "Удалить повторяющие товары".
    void Join();
    QPlainTextEdit* Memo() const { return memo_; }
    QPushButton* DelBtn() const { return delBtn_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Add(const std::vector<std::string>& lines);
    TWareJoin join_;
    std::int32_t mainCode_;
    bool canJoin_;
    bool checked_ = false;
    QPlainTextEdit* memo_ = nullptr;
    QPushButton* delBtn_ = nullptr;
};

// Shows the window modally.
void ShowJoinWares(TWareJoinContext context, std::int32_t mainCode, bool canJoin, QWidget* parent);

}  // namespace warehouse
