// The ware discounts window "Скидки" (TWareDiscountsContainerForm) with its
// panel TWareDiscountConfigForm (discount groups above, discounts below)
// and the discount dialog TWareDiscountPropsForm ("Товарная скидка"). The
// decisions are TWareDiscountsLogic's.
#pragma once

#include <memory>

#include "warehouse/catalog/ui/dictionaries_forms.h"
#include "warehouse/catalog/ware_discounts_logic.h"
#include "warehouse/shell/ui/basic_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace warehouse {

class TWareDiscountPropsForm : public TBasicForm {
    Q_OBJECT
public:
    TWareDiscountPropsForm(TWareDiscountsLogic& logic, data::TShopStorage& storage, const std::string& caption,
                           TDictDialogs dialogs, QWidget* parent = nullptr);

    // SetEditModeFor: the dialog shows the stored discount.
    void SetEditModeFor(const TDiscountDraft& discount);
    // GetDiscount: the discount as the dialog holds it.
    TDiscountDraft GetDiscount() const;
    // "Ок": the checks, then OK; false when refused.
    bool TryAccept();

    QLineEdit* NameField() const { return name_; }
    QLineEdit* ValueField() const { return value_; }
    QComboBox* TypeList() const { return type_; }
    QComboBox* DiscountGroups() const { return groups_; }
    QTreeWidget* GroupTree() const { return tree_; }
    QTableWidget* WareGrid() const { return wares_; }
    QLabel* AppliedTo() const { return appliedTo_; }
    QLabel* OperationLabel() const { return operation_; }
    QPushButton* OkButton() const { return ok_; }

private:
    void AdjustControlsToDscType();
    void FillWares();

    TWareDiscountsLogic& logic_;
    data::TShopStorage& storage_;
    TDictDialogs dialogs_;
    std::int32_t id_ = -1;
    QLabel* operation_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* value_ = nullptr;
    QComboBox* type_ = nullptr;
    QComboBox* groups_ = nullptr;
    QCheckBox* manual_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QTableWidget* wares_ = nullptr;
    QLabel* appliedTo_ = nullptr;
    QPushButton* ok_ = nullptr;
};

class TWareDiscountsContainerForm : public TBasicForm {
    Q_OBJECT
public:
    TWareDiscountsContainerForm(TWareDiscountsContext context, TDictDialogs dialogs, QWidget* parent = nullptr);
    ~TWareDiscountsContainerForm() override;

    TWareDiscountsLogic& Logic() { return logic_; }
    QTableWidget* GroupGrid() const { return groupGrid_; }
    QTableWidget* DiscountGrid() const { return discountGrid_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* DeleteButton() const { return delete_; }

    // ShowDiscounts: the list from the model.
    void ShowDiscounts();
    void ShowGroups();
    // The dialog of a new discount or of the current one; the dialog is
    // handed to run (tests fill it), the default runs it modally.
    void AddDiscount(const std::function<bool(TWareDiscountPropsForm&)>& run = {});
    void EditDiscount(const std::function<bool(TWareDiscountPropsForm&)>& run = {});
    void DeleteDiscount();

private:
    TDiscountDraft DraftOfRow(int row) const;

    TWareDiscountsContext context_;
    TWareDiscountsLogic logic_;
    TDictDialogs dialogs_;
    QTableWidget* groupGrid_ = nullptr;
    QTableWidget* discountGrid_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
    bool loading_ = false;
};

// ShowWareDiscountsForm.
void ShowWareDiscountsForm(TWareDiscountsContext context, QWidget* parent);

}  // namespace warehouse
