// The editors room joining the running program: the supplier receipt's
// viewer and editor for journal kind 4, the main window's receipt entries
// (a receipt from a document file, the auto-saved receipt, the drafts
// picker over a folder), the menu's "Прием от поставщика" and "Шаблоны",
// and the receipt's environment read from the program's options.
#pragma once

#include "warehouse/editors/ext_income_editor.h"
#include "warehouse/shell/document_editors_seam.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse::editors {

// What the main window asks of the editors room.
class TEditorsRoom final : public IDocumentEditors {
public:
    bool SelectTemplateFromFolder(const std::string& folder) override;
    bool OpenComingFromTemplate(const std::string& file) override;
    bool OpenRevalFromTemplate(const std::string& file) override;
    bool OpenAutoSaved(TAutoSaveKind kind, const std::string& file) override;
    bool ShowInventory(const std::string& file) override;
};

// The receipt's options and services from the program's data module.
TExtIncomeEnv ProgramExtIncomeEnv(const TProgramMenuContext& context);

// Registers the room (the context's objects outlive the main window).
void RegisterEditorsEntries(const TProgramMenuContext& context);
// Removes what RegisterEditorsEntries registered.
void UnregisterEditorsEntries();

}  // namespace warehouse::editors
