/*
 * Keeps the page's list of terminals in step with their table and checks a terminal's details
 * before they are written. Load fills nodes_. New and Edit build a TAddDctLogic and hand it to the
 * caller's dialog, whose OK runs Confirm; a row is written only when the dialog returns true and a
 * library was chosen. Each write is followed by a reload that replaces nodes_, along with check
 * marks that Save has not yet stored. Indexes passed to Edit and Delete are therefore valid only
 * until the next reload or deletion.
 */
#include "warehouse/stock/scales/dct_terms_logic.h"

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/format.h"

namespace warehouse {

// An empty name means a new terminal. The test reads name_, since the parameter has already been
// moved from; name_ must stay declared before newMode_ for this to hold.
TAddDctLogic::TAddDctLogic(const TDctLibraryManager* libraries, TDctTermsTable& table, std::int32_t id,
                           std::string name, std::string storedDll, std::string dataFolder)
    : libraries_(libraries), table_(table), id_(id), name_(std::move(name)), dataFolder_(std::move(dataFolder)),
      newMode_(name_.empty())
{
    if (libraries_)
        for (std::size_t i = 0; i < libraries_->Count(); ++i)
            drivers_.push_back(libraries_->GetDllName(i));
    // The first driver is the fallback. With a.dll and b.dll loaded, a stored b.dll selects 1, an
    // unknown name leaves 0, and no drivers at all leave -1.
    if (!drivers_.empty())
        selected_ = 0;
    for (std::size_t i = 0; i < drivers_.size(); ++i)
        if (drivers_[i] == storedDll)
            selected_ = static_cast<int>(i);
}

// The checks run in order, and the first that fails returns with a warning, the dialog still open
// and the chosen values untouched.
TAddDctLogic::TOutcome TAddDctLogic::Confirm(const std::string& name, int driverIndex)
{
    TOutcome out;
    if (name.empty()) {
        out.warning = "В поле \"Имя\" необходимо ввести наименование терминала.";
        return out;
    }
    // A new terminal exempts no row, hence -1; an edited one exempts itself, so it can keep its
    // name.
    if (table_.NameTaken(name, newMode_ ? -1 : id_)) {
        out.warning = rtl::Format("Терминал с именем %s уже имеется. Задайте другое наименование.", {name});
        out.focusName = true;
        return out;
    }
    // Without a loaded library nothing can configure the terminal: it is
    // not reported as configured.
    if (!libraries_ || driverIndex < 0 || static_cast<std::size_t>(driverIndex) >= drivers_.size()) {
        out.warning = "Не выбран драйвер терминала: в папке драйверов ТСД нет ни одной библиотеки.";
        return out;
    }
    chosenDll_ = drivers_[static_cast<std::size_t>(driverIndex)];
    chosenName_ = name;
    const TDctDriverLibrary* library = libraries_->LoadLibraryByName(chosenDll_);
    // From here the dialog closes even if configuring fails. ChosenDll is already filled then, so
    // only confirmed tells success.
    out.closes = true;
    out.confirmed = library && library->ConfigureDct(id_, dataFolder_);
    description_ = library ? library->GetDriverInfo() : std::string();
    return out;
}

TDctTermsPageLogic::TDctTermsPageLogic(TDctTermsTable& table, const TDctLibraryManager* libraries, std::int32_t wsid,
                                       std::string dataFolder)
    : table_(table), libraries_(libraries), wsid_(wsid), dataFolder_(std::move(dataFolder))
{
}

void TDctTermsPageLogic::Load()
{
    nodes_.clear();
    // Inactive rows are read too, otherwise a terminal switched off could not be checked again.
    for (TDctTerm& t : table_.Read(wsid_, false)) {
        TNode n;
        n.checked = t.active;
        n.term = std::move(t);
        nodes_.push_back(std::move(n));
    }
    // Keeps the focus inside a shorter list; an empty one gives -1.
    if (focused_ >= static_cast<int>(nodes_.size()))
        focused_ = static_cast<int>(nodes_.size()) - 1;
}

void TDctTermsPageLogic::FocusId(std::int32_t id)
{
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].term.id == id)
            focused_ = static_cast<int>(i);
}

bool TDctTermsPageLogic::New(const TDialog& dialog)
{
    // The id is needed before the row exists, because Confirm configures the terminal under it.
    const std::int32_t id = table_.NewId();
    TAddDctLogic logic(libraries_, table_, id, "", "", dataFolder_);
    if (!dialog(logic) || logic.ChosenDll().empty())
        return false;
    TDctTerm term;
    term.id = id;
    term.dll = logic.ChosenDll();
    term.name = logic.ChosenName();
    term.description = logic.Description();
    term.wsid = wsid_;
    table_.Insert(term);
    // Check boxes not yet saved stay as the user left them.
    std::vector<std::pair<std::int32_t, bool>> marks;
    for (const auto& n : nodes_)
        marks.emplace_back(n.term.id, n.checked);
    Load();
    // Marks are matched by id, not by index. The new row has none and keeps the state it was read
    // with.
    for (auto& n : nodes_)
        for (const auto& m : marks)
            if (m.first == n.term.id)
                n.checked = m.second;
    // Rows come ordered by id and the new id is the greatest, so the new row is the last.
    focused_ = static_cast<int>(nodes_.size()) - 1;
    return true;
}

bool TDctTermsPageLogic::Edit(int index, const TDialog& dialog)
{
    if (index < 0 || index >= static_cast<int>(nodes_.size()))
        return false;
    // A copy, because Load below destroys the node. Starting from it also keeps the active flag
    // and workstation unchanged.
    const TDctTerm old = nodes_[static_cast<std::size_t>(index)].term;
    TAddDctLogic logic(libraries_, table_, old.id, old.name, old.dll, dataFolder_);
    if (!dialog(logic) || logic.ChosenDll().empty())
        return false;
    TDctTerm term = old;
    term.dll = logic.ChosenDll();
    term.name = logic.ChosenName();
    term.description = logic.Description();
    table_.Update(term);
    const bool checked = nodes_[static_cast<std::size_t>(index)].checked;
    Load();
    FocusId(old.id);
    if (focused_ >= 0)
        nodes_[static_cast<std::size_t>(focused_)].checked = checked;
    return true;
}

bool TDctTermsPageLogic::Delete(int index)
{
    if (index < 0 || index >= static_cast<int>(nodes_.size()))
        return false;
    if (!core::WarnConfirm("Удалить ТСД?", "Подтвердите"))
        return false;
    const TDctTerm term = nodes_[static_cast<std::size_t>(index)].term;
    // The row is deleted even when the library is absent or its removal throws, so a lost driver
    // can't block the deletion.
    if (const TDctDriverLibrary* library = libraries_ ? libraries_->LoadLibraryByName(term.dll) : nullptr) {
        try {
            library->RemoveDct(term.id, dataFolder_);
        } catch (const std::exception& e) {
            core::ShowError(e.what(), "Ошибка");
        }
    }
    table_.Remove(term.id);
    // Erasing in place instead of reloading keeps the unsaved check marks of the other rows.
    nodes_.erase(nodes_.begin() + index);
    if (focused_ >= static_cast<int>(nodes_.size()))
        focused_ = static_cast<int>(nodes_.size()) - 1;
    return true;
}

void TDctTermsPageLogic::Save()
{
    std::vector<std::pair<std::int32_t, bool>> flags;
    for (const auto& n : nodes_)
        flags.emplace_back(n.term.id, n.checked);
    table_.SaveActive(flags);
}

}  // namespace warehouse
