// The editors room joining the running program: the supplier receipt's
// viewer and editor for journal kind 4, the main window's receipt entries
// (a receipt from a document file, the auto-saved receipt, the drafts
// picker over a folder), the receipt from another object (by hand, from a
// transfer file, and the deletion of one whose transfer was withdrawn),
// the period closing the main window offers, the menu's "Прием от
// поставщика" and "Шаблоны", and the editors' environments read from the
// program's options.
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
    bool OpenInternalIncomeFromTemplate(const std::string& folder, const std::string& fileName) override;
    bool ShowInternalIncome() override;
    std::optional<TDeletedIntComing> ReadDeletedIntComing(const std::string& noticeFile,
                                                          std::int32_t receiptCode) override;
    void DeleteIntComing(std::int32_t receiptCode) override;
    bool ShowPeriodClosing() override;
};

struct TIntIncomeWindowEnv;
struct TMovementWindowEnv;
// The receipt from another object's and the transfer's environments over
// the program's data module (the room's registered context).
TIntIncomeWindowEnv ProgramIntIncomeEnv(const TProgramMenuContext& context);
TMovementWindowEnv ProgramMovementEnv(const TProgramMenuContext& context);

// The receipt's options and services from the program's data module.
TExtIncomeEnv ProgramExtIncomeEnv(const TProgramMenuContext& context);

// What an editor does once a back-dated document has marked the stock data
// for re-posting: the documents room's offer ("Требуется перепроведение
// данных. Выполнить его сейчас?", the re-posting's own window on yes);
// without the documents room only the main window's banner is told.
// Never re-posts without asking.
void OfferReposting();

// The drafts browser over the program's drafts folder: true with the chosen
// file.
bool SelectTemplate(const TProgramMenuContext& context, std::string& file);

// Registers the room (the context's objects outlive the main window).
void RegisterEditorsEntries(const TProgramMenuContext& context);
// Removes what RegisterEditorsEntries registered.
void UnregisterEditorsEntries();

}  // namespace warehouse::editors
