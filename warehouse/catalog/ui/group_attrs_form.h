// TSetGroupAttrForm, "Установить значение для всей группы": the values the
// user sets here go onto every ware of the focused group (and of its
// subgroups with "Включая товары подгрупп"); two buttons switch the
// group's wares in or out of use. What is enabled, checked and written is
// warehouse/catalog/group_attrs.h; the widget collects the values and
// shows the answers. A refused input or a failure keeps the window open
// with what the user typed.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "warehouse/catalog/group_attrs.h"
#include "warehouse/catalog/ui/dictionaries_forms.h"
#include "warehouse/shell/ui/basic_form.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace warehouse {

class TSetGroupAttrForm : public TBasicForm {
    Q_OBJECT
public:
    // pickProperty opens the properties dictionary as a picker: the chosen
    // code and name, -1 when none.
    TSetGroupAttrForm(TGroupAttrContext context, std::int32_t groupCode, const std::string& caption,
                      std::function<std::pair<std::int32_t, std::string>()> pickProperty, TDictDialogs dialogs,
                      QWidget* parent = nullptr);

    // The values as the controls hold them now.
    TGroupAttrValues Values() const;
    TGroupAttrs& Logic() { return logic_; }

    // The property grid's double click.
    void AddProperty();
    void DeleteProperty();
    void Apply();

    QCheckBox* VatBox() const { return cbNDS_; }
    QDoubleSpinBox* VatEdit() const { return ndsEdit_; }
    QLineEdit* MinRemEdit() const { return minRemEdit_; }
    QLineEdit* OptimalQtyEdit() const { return optimalQtyEdit_; }
    QCheckBox* AlcoBox() const { return cbIsAlco_; }
    QComboBox* AlcoTypeList() const { return alcoType_; }
    QLineEdit* AlcoVolumeEdit() const { return alcoVolume_; }
    QLineEdit* WriteOffNormEdit() const { return writeOffNorm_; }
    QTableWidget* PropsGrid() const { return gridProps_; }
    QCheckBox* SubGroupsBox() const { return cbIncSubGroups_; }
    QPushButton* SetButton() const { return btnSet_; }
    QPushButton* DisableButton() const { return btnAllWareDisable_; }
    QPushButton* EnableButton() const { return btnAllWareEnable_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void SetWaresDisabled(bool disabled);

    TGroupAttrs logic_;
    std::function<std::pair<std::int32_t, std::string>()> pickProperty_;
    TDictDialogs dialogs_;
    std::vector<TGroupAttrProp> props_;
    bool alcoStart_ = false;
    QCheckBox* cbNDS_ = nullptr;
    QDoubleSpinBox* ndsEdit_ = nullptr;
    QLineEdit* minRemEdit_ = nullptr;
    QLineEdit* optimalQtyEdit_ = nullptr;
    QCheckBox* cbIsAlco_ = nullptr;
    QComboBox* alcoType_ = nullptr;
    QLabel* alcoVolumeLabel_ = nullptr;
    QLineEdit* alcoVolume_ = nullptr;
    QLineEdit* writeOffNorm_ = nullptr;
    QTableWidget* gridProps_ = nullptr;
    QCheckBox* cbIncSubGroups_ = nullptr;
    QPushButton* btnSet_ = nullptr;
    QPushButton* btnAllWareDisable_ = nullptr;
    QPushButton* btnAllWareEnable_ = nullptr;
};

}  // namespace warehouse
