// The pump panel's six small windows over their logic in
// station/pumppanel/pump_view_aux.h: the identification card, the pump a
// dose moves to (F-keys, caught application-wide while the window shows),
// the amount paid by coupons, the return receipt kind, the returned amount
// and the visibility of the fuelling points. Each function answers the
// value or -1 when the operator declined.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "station/data/coupon_numbers_entry.h"
#include "station/pumppanel/pump_view_aux.h"
#include "station/pumppanel/pump_view_cards.h"

class QLabel;
class QPoint;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace core {
class TDependent;
class TVariantHolder;
}
namespace station {
class TRudApp;
}

namespace station::ui {

// ---------------------------------------------------------------- ID card

class TIDCardForm : public QDialog {
    Q_OBJECT
public:
    // reader: the station's barcode holder, listened to while the window
    // waits for a card (none: no reader).
    TIDCardForm(const pumppanel::TIdCardOptions& options, pumppanel::IPumpViewUi& ui,
                core::TVariantHolder* reader = nullptr, QWidget* parent = nullptr);
    ~TIDCardForm() override;
    // Milliseconds; the input timer's deadlines are read on it.
    std::function<std::int64_t()> clock;

    // The card read before (may be empty): the card id or -1.
    std::int64_t Ask(const std::string& card);
    pumppanel::TIdCardEntry& Entry() { return entry_; }
    QLineEdit* CardEdit() const { return card_; }
    QLineEdit* PinEdit() const { return pin_; }
    QPushButton* OkButton() const { return ok_; }
    // The input timer fired.
    void TimerFired();
    // A code from the barcode reader.
    void ReaderCode(const std::string& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Sync();
    void Arm();

    pumppanel::TIdCardEntry entry_;
    core::TVariantHolder* reader_;
    std::unique_ptr<core::TDependent> listener_;
    QLineEdit* card_;
    QLineEdit* pin_;
    QWidget* pinPane_;
    QPushButton* ok_;
    QTimer* timer_;
};

// ---------------------------------------------------------------- pump choice

class TPumpNoSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TPumpNoSelectForm(const pumppanel::TPumpNoSet& allowed, QWidget* parent = nullptr);
    int Result() const { return result_; }
    int bells = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    pumppanel::TPumpNoSet allowed_;
    int result_ = -1;
};

int SelectPumpNo(const pumppanel::TPumpNoSet& allowed, QWidget* parent = nullptr);

// ---------------------------------------------------------------- coupon amount

class TCouponPaymentAmountForm : public QDialog {
    Q_OBJECT
public:
    TCouponPaymentAmountForm(std::int32_t paymentType, const terminals::TCouponRec* kind, double maximum,
                             QWidget* parent = nullptr);
    QLineEdit* Editor() const { return edit_; }
    double Value() const { return value_; }
    int bells = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    std::optional<double> Typed() const;

    pumppanel::TCouponAmountEntry entry_;
    QLineEdit* edit_;
    double value_ = -1;
};

// at: the window's top-left corner on the screen (none: centred).
double AskCouponPaymentAmount(std::int32_t paymentType, const terminals::TCouponRec* kind, double maximum,
                              const QPoint* at = nullptr, QWidget* parent = nullptr);

// ---------------------------------------------------------------- return receipt

class TRetCheckTypeForm : public QDialog {
    Q_OBJECT
public:
    explicit TRetCheckTypeForm(QWidget* parent = nullptr);
    void Setup(const QString& text, const pumppanel::TReturnReceiptChoice& choice);
    std::vector<QPushButton*> Buttons() const { return buttons_; }
    int Answer() const { return answer_; }
    // The large question before a button answers; the program's by default.
    std::function<bool(const std::string&)> confirm;

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* text_;
    QWidget* buttonPane_;
    std::vector<QPushButton*> buttons_;
    int answer_ = -1;
};

int AskReturnReceiptType(const std::string& text, int kind, std::int32_t retCheckType, QWidget* parent = nullptr);

// ---------------------------------------------------------------- return amount

class TReturnAmountEntryForm : public QDialog {
    Q_OBJECT
public:
    TReturnAmountEntryForm(bool sum, int source, bool wholeOnly, double maximum, pumppanel::IPumpViewUi& ui,
                           QWidget* parent = nullptr);
    QLineEdit* Editor() const { return edit_; }
    double Value() const { return value_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window cannot be cancelled: Esc puts the maximum back.
    void reject() override;

private:
    pumppanel::TReturnAmountEntry entry_;
    pumppanel::IPumpViewUi& ui_;
    QLineEdit* edit_;
    double value_ = 0;
};

double AskReturnAmount(bool sum, int source, bool wholeOnly, double maximum, QWidget* parent = nullptr);

// ---------------------------------------------------------------- pump visibility

class TPumpSideVisiblityDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPumpSideVisiblityDialog(QWidget* parent = nullptr);
    void Setup(const std::vector<std::int32_t>& sides, const std::set<std::int32_t>& hidden);
    QTableWidget* Table() const { return table_; }
    std::set<std::int32_t> Hidden() const;
    // OK: accepted only when a row changed.
    void accept() override;

private:
    void Post();
    std::unique_ptr<pumppanel::TPumpVisibility> rows_;
    QTableWidget* table_;
};

// True (and the new set saved through save) when the hidden set changed.
bool EditPumpVisibility(const std::vector<std::int32_t>& sides, const std::set<std::int32_t>& hidden,
                        const std::function<void(const std::set<std::int32_t>&)>& save, QWidget* parent = nullptr);

// ---------------------------------------------------------------- coupon numbers

// The numbers of the coupons a kind demands, typed or scanned one at a
// time ("Номера талонов"): each is checked by station::TCouponNumbersEntry
// (mask, product, duplicates, another pump's coupons, redemption, validity
// and holder) and adds its series' face value to the amount. A refusal
// rings the bell and shows its reason; the coupons taken stay.
struct TCouponEntryContext {
    std::int32_t productCode = 0;  // 0: any product
    std::int32_t pump = 0;
    std::string productName;
    // Some other pump view holds the coupon (absent: none does).
    std::function<bool(std::int32_t kind, std::int32_t series, std::int32_t number)> heldByPump;
    // The station's barcode holder: a code scanned while the window is
    // shown is a coupon scanned (for a kind without manual input the only
    // way in). Absent: only the entry field.
    core::TVariantHolder* reader = nullptr;
};
class TCouponNumbersForm : public QDialog {
    Q_OBJECT
public:
    using TContext = TCouponEntryContext;
    TCouponNumbersForm(const terminals::TCouponRec& kind, terminals::TCouponNumbersRecord& numbers,
                       QWidget* parent = nullptr, const TCouponEntryContext& context = TCouponEntryContext());
    ~TCouponNumbersForm() override;
    QLineEdit* Input() const { return input_; }
    QTableWidget* Grid() const { return grid_; }
    QLabel* CountLabel() const { return count_; }
    QLabel* TotalLabel() const { return total_; }
    // A number typed (scanned false) or scanned; false (the bell and, for
    // a refusal with a reason, its message) when it is not taken.
    bool Take(const std::string& text, bool scanned = false);
    // Delete in the grid: the current coupon goes, with its face value.
    void RemoveCurrent();
    double Amount() const;
    // Confirms the coupons taken into the record; false without any.
    bool Confirm();
    int bells = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Refresh();

    terminals::TCouponNumbersRecord& numbers_;
    core::TVariantHolder* reader_ = nullptr;
    std::unique_ptr<core::TDependent> listener_;
    std::unique_ptr<station::TCouponNumbersEntry> entry_;
    QLineEdit* input_;
    QTableWidget* grid_;
    QLabel* count_;
    QLabel* total_;
};
bool EnterCouponNumbers(const terminals::TCouponRec& kind, const std::string& series,
                        terminals::TCouponNumbersRecord& numbers, double& amount, QWidget* parent = nullptr,
                        const TCouponEntryContext& context = TCouponEntryContext());

// ---------------------------------------------------------------- tank choice

// "Выберите номер резервуара": one button per tank; 0 when closed without
// a choice.
class TTankChoiceForm : public QDialog {
    Q_OBJECT
public:
    TTankChoiceForm(const std::vector<std::int32_t>& tanks, QWidget* parent = nullptr);
    std::vector<QPushButton*> Buttons() const { return buttons_; }
    std::int32_t Choice() const { return choice_; }

private:
    std::vector<QPushButton*> buttons_;
    std::int32_t choice_ = 0;
};
std::int32_t ChooseTankButton(const std::vector<std::int32_t>& tanks, QWidget* parent = nullptr);
// The typed tank number; 0 for none.
std::int32_t AskTankNumber();

// The menu command: every pump idle, the dialog, and on a change the new
// set saved and the pump views told (PumpViewsChanged).
bool ShowPumpVisibility(station::TRudApp& app, QWidget* parent = nullptr);

// ---------------------------------------------------------------- the views' card dialogs

class TQtViewCardDialogs : public pumppanel::IPumpViewCardDialogs {
public:
    TQtViewCardDialogs(std::int64_t emitentCode, core::TVariantHolder* reader) : emitent_(emitentCode), reader_(reader)
    {
    }
    std::int64_t AskIdCard(const std::string& code) override;
    bool AskCouponNumbers(const terminals::TCouponRec& kind, std::int32_t productCode, std::int32_t pointNo,
                          const std::string& series, terminals::TCouponNumbersRecord& numbers,
                          double& amount) override;
    // The station's barcode holder the ID card window listens to.
    void SetReader(core::TVariantHolder* reader) { reader_ = reader; }
    void LargeWarning(const std::string& text) override;
    void LargeError(const std::string& text) override;
    // Whether a pump view other than the asking point's holds a coupon
    // for a pending fuelling (the main window's views).
    std::function<bool(std::int32_t kind, std::int32_t series, std::int32_t number, std::int32_t askingPoint)>
        couponHeldByPump;

private:
    std::int64_t emitent_;
    core::TVariantHolder* reader_;
};

}  // namespace station::ui
