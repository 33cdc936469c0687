// The ware catalogue as the main window reaches it: a scanned barcode that
// no open window listens to opens the catalogue positioned on its ware.
// The catalogue window of the warehouse program is built with the
// catalogue; until it registers here, such a barcode is only logged.
#pragma once

#include <cstdint>
#include <string>

namespace warehouse {

class IWareCatalog {
public:
    virtual ~IWareCatalog() = default;
    // Locates the barcode in the open catalogue, or shows the catalogue
    // "Каталог товаров и услуг" modally positioned on the barcode's ware
    // (empty: no position); true when it closed with OK.
    virtual bool ShowWareCatalog(const std::string& barcode) = 0;
    // The catalogue as a document editor's viewer, positioned on the ware
    // (-1: none); the ware chosen in it, -1 when none was. Until the
    // catalogue answers this, nothing is chosen.
    virtual std::int32_t PickFromWareCatalog(std::int32_t currentWare) { return -1; }
};

// The registered catalogue, nullptr while none is.
IWareCatalog* WareCatalog();
// Registers the catalogue (nullptr removes it); returns the previous one.
IWareCatalog* SetWareCatalog(IWareCatalog* catalog);

}  // namespace warehouse
