// The catalogue's windows in the warehouse program's menu: "Товары/услуги"
// opens the ware catalogue, "Торговые объекты" the trade objects. The
// catalogue also answers the main window's scanned barcodes that no other
// window takes (warehouse/shell/ware_catalog_seam.h): it opens on the
// barcode's ware.
#pragma once

#include <string>

#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse {

class TWareCatForm;

// The catalogue window as the program opens it: the store mode, the
// user's rights on the ware dictionary and the options read now.
std::unique_ptr<TWareCatForm> MakeWareCatForm(const TProgramMenuContext& context, QWidget* parent);
// Opens the catalogue modally, on the ware of the barcode when one has it
// (empty: no position); true when it closed with OK.
bool ShowWareCatalogOn(const TProgramMenuContext& context, const std::string& barcode);
// Registers the menu entries and the barcode catalogue; the context's
// objects outlive the main window.
void RegisterCatalogMenuEntries(const TProgramMenuContext& context);

}  // namespace warehouse
