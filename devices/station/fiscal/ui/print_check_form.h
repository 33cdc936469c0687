// The free receipt window ("Коррекция ККМ", form "PrintCheckForm"): shows
// TPrintCheckLogic and forwards the operator's typing and OK to it; what is
// valid, what is asked and what is registered is the logic's.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

#include "devices/station/fiscal/print_check_logic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace devices {

class TEcr;

class TPrintCheckForm : public QDialog {
    Q_OBJECT
public:
    TPrintCheckForm(TEcr& ecr, std::vector<TCorrectionProduct> products, QWidget* parent = nullptr);

    TPrintCheckLogic& Logic() { return logic_; }
    // Opening as ShowPrintCheckForm does, before exec().
    void Open(std::int32_t section, std::int64_t initialSum, std::int64_t maxCorrection,
              std::int64_t maxNegCorrection, std::int64_t currentCorrection);

    QLineEdit* sumEdit;
    QLineEdit* priceEdit;
    QLineEdit* qtyEdit;
    QLineEdit* vatEdit;
    QComboBox* wareNameEdit;
    QComboBox* cbCheckCloseType;
    QComboBox* cbTaxSystem;
    QSpinBox* sectionEdit;
    QPushButton* okBtn;
    QPushButton* cancelBtn;
    QWidget* corrInfoPane;
    QLabel* maxCorrDisp;
    QLabel* maxNegCorrDisp;
    QLabel* curCorrDisp;

private:
    void ShowLogic();
    void OkClicked();

    TEcr& ecr_;
    TPrintCheckLogic logic_;
    bool showing_ = false;
};

// Modal result (QDialog::Accepted when registered); the outputs are written
// only then.
int ShowPrintCheckForm(TEcr& ecr, std::int64_t& amount, std::int32_t& section, double& vatRate,
                       std::uint8_t& paymentKind, std::int64_t initialSum, std::int64_t maxCorrection,
                       std::int64_t maxNegCorrection, std::int64_t currentCorrection,
                       std::vector<TCorrectionProduct> products);

}  // namespace devices
