// The window "Выбор чека продажи" (TCheckSelForm): the sale receipts a
// return may refer to, the lines of the one under the cursor and the
// return lines it covers (red: not covered), the time bounds, OK only for
// a receipt that covers every line, and "Возврат по предыдущей смене"
// with its option. The rules are TReturnReceiptSelection's.
#pragma once

#include <QDialog>

#include <optional>
#include <set>

#include "station/shop/return_receipts.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace station::ui {

class TCheckSelForm : public QDialog {
    Q_OBJECT
public:
    // outsideShiftAllowed: the option "Разрешить возврат товаров вне смены".
    TCheckSelForm(station::TReturnReceiptSelection& selection, bool outsideShiftAllowed, QWidget* parent = nullptr);

    QTableWidget* GridChecks() const { return checks_; }
    QTableWidget* GridCheckItems() const { return items_; }
    QTableWidget* GridRetItems() const { return retItems_; }
    QLineEdit* EditFrom() const { return from_; }
    QLineEdit* EditTill() const { return till_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* OutRelayButton() const { return outRelay_; }
    // The return outside the shift was chosen.
    bool OutsideShift() const { return outside_; }

private:
    void ShowChecks();
    void ShowCurrent();
    station::TReturnReceiptSelection& selection_;
    QLineEdit* from_;
    QLineEdit* till_;
    QTableWidget* checks_;
    QTableWidget* items_;
    QTableWidget* retItems_;
    QPushButton* ok_;
    QPushButton* outRelay_;
    bool outside_ = false;
    bool moving_ = false;
};

// The return's receipt: true when one was chosen (choice filled) or the
// return outside the shift (choice.outsideShift), false on cancel. The
// return lines take the receipt's prices.
bool SelectReturnReceipt(data::TShopStorage& storage, std::int32_t wsid, station::TRetWareList& wares,
                         const std::optional<std::set<std::int32_t>>& allowedIds,
                         const station::TReturnReceiptNames& names, station::TReturnReceiptChoice& choice,
                         QWidget* parent = nullptr);

}  // namespace station::ui
