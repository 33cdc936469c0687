// The payment type display "Тип оплаты" (TPaymentTypeDisplay): the payment
// type of one sale in large letters, and for a statement account its
// client, driver, account number and plate beside four captions. The
// operator closes it with Enter, "*", Escape, "/", Space or a click.
//
// What it shows is decided by PaymentTypeViewOf, without widgets: a fixed
// text for the cash, LNR, overflow and measurer codes; the payment type
// selector's line for coupon kinds (a kind no longer offered there shows
// "<УДАЛЕНО>"); the card number of a smart card; the account of a
// statement code from the data module's accounts. One display is made per
// owner window and kept with it, so the pump views open the same one.
#pragma once

#include <QDialog>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/pumps/forecourt_services.h"
#include "station/pumppanel/pump_view_selectors.h"

class QLabel;
class QPushButton;

namespace station {
class TData;
}

namespace station::ui {

// What the display shows for one payment code.
struct TPaymentTypeView {
    std::string text;  // the large text
    // Client, driver (the account's name), account number and plate of a
    // statement account; empty for every other code.
    std::vector<std::string> account;
    // The statement account is gone: the operator is told "Счет удален"
    // before the display opens.
    bool accountDeleted = false;
};

// The names of the statement account with the number (the low 28 bits of
// the code); found false when the station has no such account.
using TFindStatementAccount = std::function<pumps::TListAccountInfo(std::int32_t number)>;

// The display's content for the code; selectorItems are the payment type
// selector's items (coupon kinds and card payments) as it offers them now.
TPaymentTypeView PaymentTypeViewOf(std::int32_t code, const std::vector<pumppanel::TSelectorItem>& selectorItems,
                                   const TFindStatementAccount& findAccount);
// The same over the station: the selector's items from its coupon kinds and
// card payments, the accounts from the data module's accounts map.
TPaymentTypeView PaymentTypeViewOf(std::int32_t code, station::TData& data, pumppanel::IPaymentSelectors& selectors);

// The display's client width: a single text gets its width plus 8 when it
// is 192 pixels wide or more, else 200; with the account lines the
// captions and values side by side widen it when they need more.
int PaymentDisplayWidth(int textWidth, int accountLinesWidth);
// Its client height: the large text and the button panel, and the account
// lines when it shows them (0 otherwise).
int PaymentDisplayHeight(int dispHeight, int panelHeight, int accountLinesHeight);

// Where the display's top-left corner goes, on the screen: at the main
// window's fuel name when it opens for the main window, else 32 pixels left
// of and above the open journal's payment button; nowhere in particular
// without the one it needs.
std::optional<QPoint> PaymentDisplayCorner(bool atMainWindow, std::optional<QPoint> fuelName,
                                           std::optional<QPoint> journalButton);

class TPaymentTypeDisplay : public QDialog {
    Q_OBJECT
public:
    explicit TPaymentTypeDisplay(QWidget* parent = nullptr);
    // Shows the view's text and account lines and sizes the window to them.
    void SetView(const TPaymentTypeView& view);

    QLabel* Disp() const { return disp_; }
    QLabel* InfoLabels() const { return infoLabels_; }
    QLabel* PaymentInfo() const { return paymentInfo_; }
    QPushButton* OkButton() const { return okBtn_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* disp_;
    QLabel* infoLabels_;
    QLabel* paymentInfo_;
    QWidget* accountPane_;
    QWidget* panel1_;
    QPushButton* okBtn_;
};

// Owner's display (made on first use and kept as owner's child) showing the
// view, its top-left corner at corner when one is given.
TPaymentTypeDisplay& PreparePaymentTypeDisplay(QWidget* owner, const TPaymentTypeView& view,
                                               std::optional<QPoint> corner);
// Shows the prepared display modally; "Счет удален" comes first for a
// deleted account.
void ShowPaymentTypeDisplay(QWidget* owner, const TPaymentTypeView& view, std::optional<QPoint> corner = {});

}  // namespace station::ui
