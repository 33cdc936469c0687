// The terminals page of the settings window ("Терминалы сбора данных") and
// the terminal dialog "Создание терминала" (TAddDctForm) without their
// widgets. The page lists this workstation's rows of dctterms; new,
// changed and deleted terminals are written at once, each in a
// transaction of its own; the check boxes only when the settings window
// is confirmed (Save). The open terminals follow through CheckInitDct.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "warehouse/stock/scales/dct_module.h"

namespace warehouse {

// The terminal dialog's decisions.
class TAddDctLogic {
public:
    // libraries may be nullptr (none loaded).
    TAddDctLogic(const TDctLibraryManager* libraries, TDctTermsTable& table, std::int32_t id, std::string name,
                 std::string storedDll, std::string dataFolder);

    bool NewMode() const { return newMode_; }
    const std::vector<std::string>& Drivers() const { return drivers_; }
    int SelectedDriver() const { return selected_; }
    const std::string& InitialName() const { return name_; }

    struct TOutcome {
        bool closes = false;     // the dialog closes
        bool confirmed = false;  // ... as confirmed
        std::string warning;     // shown, titled "Предупреждение"
        bool focusName = false;
    };
    // "&OK" with the typed name and the chosen driver line.
    TOutcome Confirm(const std::string& name, int driverIndex);

    const std::string& ChosenDll() const { return chosenDll_; }
    const std::string& ChosenName() const { return chosenName_; }
    const std::string& Description() const { return description_; }

private:
    const TDctLibraryManager* libraries_;
    TDctTermsTable& table_;
    std::int32_t id_;
    std::string name_;
    std::string dataFolder_;
    bool newMode_;
    std::vector<std::string> drivers_;
    int selected_ = -1;
    std::string chosenDll_;
    std::string chosenName_;
    std::string description_;
};

class TDctTermsPageLogic {
public:
    // The dialog over its logic; true when confirmed.
    using TDialog = std::function<bool(TAddDctLogic& dialog)>;

    TDctTermsPageLogic(TDctTermsTable& table, const TDctLibraryManager* libraries, std::int32_t wsid,
                       std::string dataFolder);

    struct TNode {
        TDctTerm term;
        bool checked = true;
    };
    void Load();
    std::vector<TNode>& Nodes() { return nodes_; }
    int Focused() const { return focused_; }
    void SetFocused(int index) { focused_ = index; }

    // "Новый", "Изменить" (or a double click), "Удалить".
    bool New(const TDialog& dialog);
    bool Edit(int index, const TDialog& dialog);
    bool Delete(int index);
    // The window's OK: the check boxes in one transaction.
    void Save();

private:
    void FocusId(std::int32_t id);

    TDctTermsTable& table_;
    const TDctLibraryManager* libraries_;
    std::int32_t wsid_;
    std::string dataFolder_;
    std::vector<TNode> nodes_;
    int focused_ = -1;
};

}  // namespace warehouse
