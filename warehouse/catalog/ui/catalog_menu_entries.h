// The catalogue's windows in the warehouse program's menu: "Товары/услуги"
// opens the ware catalogue, "Торговые объекты" the trade objects. The
// catalogue also answers the main window's scanned barcodes that no other
// window takes (warehouse/shell/ware_catalog_seam.h): the first one opens
// it on the barcode's ware, the next ones, while it is open, position the
// open window. The document editors pick wares (or a whole group) through
// the two pickers, or through the seam's pick when they cannot reach the
// catalogue room.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "warehouse/catalog/ui/ware_labels_forms.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse {

class IWareCatalog;
class TWareCatForm;
struct TWareCatEntry;

// The catalogue window as the program opens it: the store mode, the
// user's rights on the ware dictionary and the options read now.
std::unique_ptr<TWareCatForm> MakeWareCatForm(const TProgramMenuContext& context, QWidget* parent);
// The browsing catalogue: with a window of this entry point open, the
// barcode is located in it; otherwise the window opens modally on the
// barcode's ware (empty: no position). True when it closed with OK (or the
// open window found the ware).
bool ShowWareCatalogOn(const TProgramMenuContext& context, const std::string& barcode);
// The editors' picker of one ware: true on OK, wareCode the ware taken
// (in: the ware to open on). In browse mode taking a ware opens its card.
bool ShowWareCatalog(const TProgramMenuContext& context, bool browseMode, bool allowServices, std::int32_t& wareCode);
// The same, and the group the operator took whole (-1 when a ware was taken).
bool ShowWareCatalog(const TProgramMenuContext& context, bool browseMode, bool allowServices, std::int32_t& wareCode,
                     std::int32_t& groupCode);
// The same three over a window the caller makes (the program makes it
// from its context; tests from their stores).
using TWareCatFormMaker = std::function<std::unique_ptr<TWareCatForm>()>;
bool ShowWareCatalogWith(const TWareCatFormMaker& make, const std::string& barcode);
bool PickWithWareCatalog(const TWareCatFormMaker& make, const TWareCatEntry& entry, std::int32_t& wareCode,
                         std::int32_t* groupCode);
// The editors' pick of one ware (services not taken): the picker opened
// on the ware (-1 or 0: on none); the ware taken, -1 when the window was
// closed without one.
std::int32_t PickFromWareCatalogWith(const TWareCatFormMaker& make, std::int32_t currentWare);
// The catalogue the shell's seam reaches: scanned barcodes through the
// browsing window of the first maker, the editors' pick through the second.
std::unique_ptr<IWareCatalog> MakeWareCatalogSeam(TWareCatFormMaker browse, TWareCatFormMaker pick);
// The window of the first entry point while it shows, else null.
TWareCatForm* ActiveWareCatalog();
// What PrintLabels needs of the program (the storage, the program folder,
// the organisation and station names, today, ConfigLabelsPrint), for the
// editors that print the labels of their documents.
TLabelsPrintContext LabelsPrintContextOf(const TProgramMenuContext& context);
TLabelsPrintPorts LabelsPrintPortsOf(const TProgramMenuContext& context);
// "Слияние одинаковых товаров": the join of all wares sharing barcodes.
void ShowJoinWaresOn(const TProgramMenuContext& context, std::int32_t mainCode);
// Registers the menu entries and the barcode catalogue; the context's
// objects outlive the main window.
void RegisterCatalogMenuEntries(const TProgramMenuContext& context);

}  // namespace warehouse
