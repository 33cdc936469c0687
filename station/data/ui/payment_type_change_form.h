// The payment type change form "Просмотр/изменение типа оплаты"
// (TPaymentTypeChangeForm): the journals show a finished sale's payment
// type in it and change it, with a manual discount for cash. What is
// offered and what the change returns is TPaymentTypeChange's; the form is
// the list, OK, Cancel and the discount button.
//
// TPaymentTypeChanger is the one the main window registers for the
// journals (station::SetPaymentTypeChanger): the form, made on first use
// and kept, the statement account choice and the payment type display.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "station/data/payment_type_change.h"

class QListWidget;
class QPushButton;

namespace pumppanel {
class IPaymentSelectors;
}

namespace station::ui {

class TPaymentTypeChangeForm : public QDialog {
    Q_OBJECT
public:
    TPaymentTypeChangeForm(station::TPaymentTypeChange& change, QWidget* parent = nullptr);
    // Fills the list from the change (after Begin) and shows the discount
    // button as the selected line asks.
    void Reload();

    QListWidget* PaymentTypeList() const { return list_; }
    QPushButton* DiscountButton() const { return btnDiscount_; }
    QPushButton* OkButton() const { return btnOK_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void UpdateDiscountButton();
    station::TPaymentTypeChange& change_;
    QListWidget* list_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    QPushButton* btnDiscount_;
};

// The station's ports with the operator's windows: the product's discount
// choice and the statement account choice.
class TPaymentChangeWindows final : public station::TStationPaymentChangePorts {
public:
    TPaymentChangeWindows(station::TData& data, pumppanel::IPaymentSelectors& selectors)
        : TStationPaymentChangePorts(data), selectors_(selectors)
    {
    }
    bool SelectDiscount(std::int32_t productCode, std::uint8_t& type, double& value) override;
    std::int32_t SelectStatementPayment(std::int32_t productCode, std::int32_t current, std::string& waybill) override;
    void Error(const std::string& text) override;

private:
    pumppanel::IPaymentSelectors& selectors_;
};

class TPaymentTypeChanger final : public station::IPaymentTypeChanger {
public:
    // owner: the main window, which the display and the form belong to.
    TPaymentTypeChanger(station::TData& data, pumppanel::IPaymentSelectors& selectors, QWidget* owner);
    ~TPaymentTypeChanger() override;
    bool ChangePaymentType(station::TPaymentChangeArgs& args) override;
    void ShowPaymentTypeDisplay(std::int32_t code, bool atMainWindow, bool fromWareJournal) override;
    std::int32_t SelectStatementPayment(std::int32_t productCode, std::int32_t current, std::string& waybill) override;
    void RefreshPaymentTypeChange() override;

    // The form, nullptr before the first change.
    TPaymentTypeChangeForm* Form() const { return form_; }
    // The main window's fuel name, where the display opens for the main
    // window; none when the function answers none.
    void SetFuelNameAnchor(std::function<const QWidget*()> anchor) { fuelName_ = std::move(anchor); }

private:
    station::TData& data_;
    pumppanel::IPaymentSelectors& selectors_;
    QWidget* owner_;
    TPaymentChangeWindows windows_;
    std::unique_ptr<station::TPaymentTypeChange> change_;
    TPaymentTypeChangeForm* form_ = nullptr;
    std::function<const QWidget*()> fuelName_;
};

}  // namespace station::ui
