// TCheckParamsForm ("Параметры печати чека") over
// configurator/app/check_params_logic: the maker terminal's 26 receipt
// items as check boxes in their groups. The Mifare reader dialog opens it
// from its "Настройка..." button and owns it.
#pragma once

#include <QDialog>
#include <array>

#include "configurator/app/check_params_logic.h"

class QCheckBox;
class QPushButton;

namespace configurator {

class TCheckParamsForm : public QDialog {
    Q_OBJECT
public:
    TCheckParamsForm(TCheckParamsLogic& logic, QWidget* parent = nullptr);
    // The box of a receipt item by its bit.
    QCheckBox* Item(int bit) const { return items_.at(static_cast<std::size_t>(bit)); }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowItems();
    TCheckParamsLogic& logic_;
    std::array<QCheckBox*, terminals::kTermOptionCount> items_{};
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace configurator
