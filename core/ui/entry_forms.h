// Two small entry windows the register, the cash report and the shift ask
// with: a money sum ("Введите сумма", optionally capped by the sum shown)
// and a date and time, also the one through which the operator sets the
// computer's clock. Their checks are plain functions, tested without a
// screen.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace core::ui {

// The typed sum: empty "Сумма не введена", no number "Введена неправильная
// сумма" ("," or "." as the separator), above the cap "Сумма не должна
// превышать " and the cap with four decimals. False with the error set.
bool CheckEnteredSum(const std::string& typed, bool capped, rtl::Currency cap, rtl::Currency& sum,
                     std::string& error);
// The typed time: each field an integer (anything else counts as 500);
// hours above 23, minutes or seconds of 60 and more, or a negative one are
// refused ("Неправильное значение часов" / "минут" / "секунд"). On
// success the day fraction; else the failing field (0 hours, 1 minutes, 2
// seconds) and its error.
bool CheckEnteredTime(const std::string& hours, const std::string& minutes, const std::string& seconds,
                      double& dayFraction, int& failingField, std::string& error);

class TSumEntryForm : public QDialog {
public:
    TSumEntryForm(rtl::Currency initial, const std::string& caption, const std::string& prompt, bool capped,
                  QWidget* parent = nullptr);
    QLineEdit* SumField() const { return sum_; }
    QPushButton* OkButton() const { return ok_; }
    rtl::Currency Sum() const { return entered_; }

private:
    void Ok();
    rtl::Currency initial_;
    rtl::Currency entered_;
    bool capped_;
    QLineEdit* sum_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// The sum in and out; true when confirmed. An empty prompt is "Введите
// сумму".
bool EnterSum(rtl::Currency& sum, const std::string& caption, const std::string& prompt = {}, bool capped = false,
              QWidget* parent = nullptr);

// What setting the computer's clock by hand reaches.
struct TClockSetting {
    std::function<rtl::TDateTime()> now;
    // Sets the local time; raises on failure.
    std::function<void(rtl::TDateTime local)> set;
    // The time change record ("изменено вручную"); absent: none.
    std::function<void(rtl::TDateTime newTime, rtl::TDateTime oldTime)> recordChange;
    // The station server sends the pump captures to its clients again;
    // absent: no server runs here.
    std::function<void()> broadcastPumpCaptures;
};

class TDateTimeForm : public QDialog {
public:
    explicit TDateTimeForm(QWidget* parent = nullptr);
    // Shows the value; true on "&Установить" with the chosen date-time.
    bool Execute(rtl::TDateTime& value);
    // From the current time; on OK the clock is set, the change recorded
    // and the pump captures sent again. A refused clock raises
    // "Не удалось установить системное время. Ошибка Windows: " and the
    // reason.
    bool SetSystemTime(const TClockSetting& clock);

    QDateEdit* DateField() const { return date_; }
    QLineEdit* HoursField() const { return fields_[0]; }
    QLineEdit* MinutesField() const { return fields_[1]; }
    QLineEdit* SecondsField() const { return fields_[2]; }
    QPushButton* SetButton() const { return set_; }
    QLabel* CurrentTimeLabel() const { return nowTime_; }
    // Where the current date and time shown come from (the clock by default).
    std::function<rtl::TDateTime()> clockNow;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Fill(rtl::TDateTime value);
    void Ok();
    void ShowNow();
    QDateEdit* date_ = nullptr;
    QLineEdit* fields_[3] = {};
    QLabel* nowDate_ = nullptr;
    QLabel* nowTime_ = nullptr;
    QPushButton* set_ = nullptr;
    QTimer* timer_ = nullptr;
    rtl::TDateTime chosen_;
};

// The one date and time window, made on first use and kept.
TDateTimeForm& DateTimeForm();

}  // namespace core::ui
