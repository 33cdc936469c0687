// TDowListEditForm "Дни недели": the week days of a quantity discount as a
// checked list, Monday (bit 0) to Sunday (bit 6), with buttons that set
// all days, the weekend or the working days at once.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace configurator {

inline constexpr int kAllDaysMask = 0x7F;
inline constexpr int kWeekendMask = 0x60;
inline constexpr int kWorkingDaysMask = 0x1F;

class TDowListEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TDowListEditForm(QWidget* parent = nullptr);

    void SetMask(int mask);
    int Mask() const;

    QListWidget* Days() const { return days_; }
    QPushButton* AllButton() const { return all_; }
    QPushButton* WeekendButton() const { return weekend_; }
    QPushButton* WorkingDaysButton() const { return working_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    QListWidget* days_ = nullptr;
    QPushButton* all_ = nullptr;
    QPushButton* weekend_ = nullptr;
    QPushButton* working_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// EditDaysOfWeek: modal; true on OK with the mask replaced by the checked
// days, false with it untouched.
bool EditDaysOfWeek(QWidget* parent, int& mask);

}  // namespace configurator
