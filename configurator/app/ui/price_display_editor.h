// "Параметры дисплея цен": the price display's type, the date switch and a
// digit group per product. A thin widget over configurator/app's
// price_display_params.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "configurator/app/price_display_params.h"

class QCheckBox;
class QComboBox;
class QTableWidget;

namespace configurator {

class TPriceDispParamsEditor : public QDialog {
public:
    TPriceDispParamsEditor(std::vector<TDisplayProduct> products, QWidget* parent = nullptr);
    void LoadParams(const std::string& params);
    std::string SaveParams();
    QComboBox* DisplayTypeCombo() const { return type_; }
    QCheckBox* NoDateTimeCheck() const { return noDate_; }
    QTableWidget* Grid() const { return grid_; }

private:
    void Fill();
    void TakeGrid();

    TPriceDisplayParams logic_;
    QComboBox* type_ = nullptr;
    QCheckBox* noDate_ = nullptr;
    QTableWidget* grid_ = nullptr;
};

// On "Сохранить" the string is replaced and true returned. runDialog shows
// the editor (tests replace it).
bool EditPriceDisplayParams(std::string& params, QWidget* parent = nullptr,
                            const std::function<int(TPriceDispParamsEditor&)>& runDialog = {});

}  // namespace configurator
