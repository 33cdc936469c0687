// The business partners' windows: the list TCommonListFrm (an editor when
// the database knows one trade object, else a read-only selector) and the
// card TCommonForm, both switched by the partner kind. What they list,
// check and write is warehouse/catalog/contractors.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "warehouse/catalog/contractors.h"
#include "warehouse/catalog/ui/dictionaries_forms.h"
#include "warehouse/shell/ui/basic_form.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace warehouse {

class TCommonListFrm : public TBasicForm {
    Q_OBJECT
public:
    TCommonListFrm(TPartnerContext context, std::int32_t kind, bool selectOnly, TDictDialogs dialogs,
                   QWidget* parent = nullptr);

    TPartnerList& Logic() { return list_; }
    // The chosen code; -1 until one is chosen.
    std::int32_t Result() const { return result_; }
    void ReloadList(std::int32_t keepCode = -1);
    // A double click or Enter on the current row.
    void OpenCurrent();
    void InsertItem();
    void DeleteCurrent();

    QTableWidget* Grid() const { return grid_; }
    QLineEdit* SearchEdit() const { return eSearch_; }
    QCheckBox* ImportersBox() const { return cbImporters_; }
    QPushButton* SelectButton() const { return btnSelect_; }
    QWidget* Navigator() const { return navigator_; }

    // Opens the card of a kind (code -1: new); true when it was saved.
    // Replaceable so that tests answer the card.
    std::function<bool(std::int32_t kind, std::int32_t code, std::int32_t contractorId)> OpenCard;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPartnerList list_;
    TDictDialogs dialogs_;
    std::int32_t result_ = -1;
    QTableWidget* grid_ = nullptr;
    QLineEdit* eSearch_ = nullptr;
    QCheckBox* cbImporters_ = nullptr;
    QPushButton* btnSelect_ = nullptr;
    QWidget* navigator_ = nullptr;
};

class TCommonForm : public TBasicForm {
    Q_OBJECT
public:
    TCommonForm(TPartnerContext context, std::int32_t kind, TDictDialogs dialogs, QWidget* parent = nullptr);

    TPartnerCard& Logic() { return card_; }
    // Loads the card and shows its values.
    void Load(std::int32_t code, std::int32_t contractorId);
    // "Сохранить": the card's save; closes with OK when it saved.
    void Save();

    QLineEdit* NameEdit() const { return eName_; }
    QLineEdit* FullNameEdit() const { return eFullName_; }
    QTableWidget* DetailsGrid() const { return details_; }
    QTableWidget* FlagsGrid() const { return flags_; }

private:
    void Collect();

    TPartnerCard card_;
    TDictDialogs dialogs_;
    QLineEdit* eName_ = nullptr;
    QLineEdit* eFullName_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* details_ = nullptr;
    QTableWidget* flags_ = nullptr;
};

// The card of a kind: code -1 makes a new item (a manufacturer or provider
// first asks for its contractor); true when it was saved.
bool ShowCommonCard(const TPartnerContext& context, std::int32_t kind, std::int32_t code, std::int32_t contractorId,
                    QWidget* parent);
// The list of a kind: the chosen code on "Выбрать", else -1.
std::int32_t ShowListForm(const TPartnerContext& context, std::int32_t kind, bool selectOnly, QWidget* parent);
std::int32_t SelectManufacturer(const TPartnerContext& context, QWidget* parent);
std::int32_t SelectClient(const TPartnerContext& context, QWidget* parent);
std::int32_t SelectProvider(const TPartnerContext& context, QWidget* parent);
std::int32_t SelectImporter(const TPartnerContext& context, QWidget* parent);
std::int32_t SelectContractor(const TPartnerContext& context, QWidget* parent);

}  // namespace warehouse
