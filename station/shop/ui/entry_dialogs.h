// The workstation's two small table dialogs: the fuel prices of the shift
// ("Просмотр цен" / "Изменение цен") and the tanks' reserve remainders
// ("Резервные остатки"). Their rules are in station/shop's
// entry_dialogs_logic; the caller has the data module load what changed.
#pragma once

#include <QDialog>

#include <vector>

#include "station/shop/entry_dialogs_logic.h"

class QPushButton;
class QTableWidget;

namespace db {
class IDeskConnection;
}

namespace station::ui {

class TPriceEditDialog : public QDialog {
public:
    TPriceEditDialog(db::IDeskConnection& connection, bool edit, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QPushButton* CloseButton() const { return close_; }

protected:
    void done(int result) override;

private:
    void PriceTyped(int row);

    db::IDeskConnection& connection_;
    bool edit_;
    std::vector<TPriceRow> rows_;
    QTableWidget* grid_ = nullptr;
    QPushButton* close_ = nullptr;
    bool filling_ = false;
};

// The prices to look at, and to change (true when the dialog closed with
// every product priced).
void ShowPriceEdit(db::IDeskConnection& connection, QWidget* parent = nullptr);
bool ShowPriceEditMode1(db::IDeskConnection& connection, QWidget* parent = nullptr);

class TReserveRemaindersDialog : public QDialog {
public:
    explicit TReserveRemaindersDialog(db::IDeskConnection& connection, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QPushButton* CloseButton() const { return close_; }

private:
    // "&Закрыть": every typed reserve checked, then all stored at once.
    void Close();

    db::IDeskConnection& connection_;
    std::vector<TReserveRow> rows_;
    QTableWidget* grid_ = nullptr;
    QPushButton* close_ = nullptr;
};

// True when the reserves were stored.
bool ShowReserveRemainders(db::IDeskConnection& connection, QWidget* parent = nullptr);

}  // namespace station::ui
