// The pump views' payment selectors as small windows: one list, picked by a
// click, the digit of a numbered line (of a discount's group in the discount
// choice), Enter or "*"; Escape and "/" cancel;
// the arrows move round the list. The lists come from the station data
// module; what they offer is the pump panel's rule (pump_view_selectors).
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "station/pumppanel/pump_view_selectors.h"

class QListWidget;
class QSize;

namespace station {
class TData;
}

namespace station::ui {

// The selector's client size: the widest line plus 16 wide; the line height
// plus 2 for each line, plus 16, high, but never higher than the work area.
QSize SelectorClientSize(int widestLine, int lineHeight, int count, int workAreaHeight);

class TSelectorDialog : public QDialog {
    Q_OBJECT
public:
    TSelectorDialog(const QString& caption, const std::vector<std::string>& lines, int preselect,
                    QWidget* parent = nullptr);
    // The accepted line, -1 until one is.
    int Chosen() const { return chosen_; }
    // The window's top-left corner at the anchor's.
    void PlaceAt(const QWidget& anchor);
    // The row each digit key 1..9 picks (-1: none); without it a digit
    // picks the line at its position.
    void SetDigitRows(std::function<int(int digit)> rowOfDigit) { rowOfDigit_ = std::move(rowOfDigit); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AcceptRow(int row);
    QListWidget* list_;
    int chosen_ = -1;
    std::function<int(int)> rowOfDigit_;
};

// The discount choice ("Выбор скидки") as a modal selector: a digit picks
// the row of its group, never the row without a discount; the chosen row,
// -1 when cancelled.
int ChooseDiscountRow(const std::string& caption, const pumppanel::TDiscountChoice& choice, QWidget* parent);

class TPaymentSelectorWindows final : public pumppanel::IPaymentSelectors {
public:
    explicit TPaymentSelectorWindows(station::TData& data) : data_(data) {}
    int Choose(const std::string& caption, const std::vector<std::string>& lines, int preselect) override;
    int ChoosePaymentType(const std::string& caption, const std::vector<std::string>& lines, int preselect) override;
    int ChooseDiscount(const std::string& caption, const pumppanel::TDiscountChoice& choice) override;
    // Where the payment type selector stands: the widget the function
    // answers (the main window's fuel name), or none.
    void SetPaymentTypeAnchor(std::function<const QWidget*()> anchor) { anchor_ = std::move(anchor); }
    std::vector<pumppanel::TSelectorItem> CouponKinds(bool cardOnly) override;
    void OrderPaymentTypes(std::vector<terminals::TPaymentTypeRec>& list) override;
    std::int32_t SelectStatementPayment(std::int32_t productCode, std::int32_t current, std::string& waybill,
                                        bool vehicle) override;
    int SelectPumpNo(const pumppanel::TPumpNoSet& allowed) override;

private:
    station::TData& data_;
    std::function<const QWidget*()> anchor_;
};

}  // namespace station::ui
