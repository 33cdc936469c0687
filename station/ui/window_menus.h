// The main menu's items that open the card and account windows and the
// buyer data switch: "Безналичный учет" (the cashless accounts window, then
// the pump views' list payments refreshed) and the register's "Вводить
// данные покупателя". main() makes one after the station's menus; its items
// leave the menu registry with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace station {
class TData;
class IAccountsReload;
}

namespace core {
class TVariantHolder;
}

namespace station::ui {

inline constexpr const char* kAccountsItem = "Безналичный учет";
inline constexpr const char* kBuyerDataItem = "Вводить данные покупателя";

struct TWindowMenuParts {
    TData* data = nullptr;
    QWidget* parent = nullptr;
    // The data module's table reload by change mask (clients and accounts
    // 64, the stop list 16; everything after a recalculation).
    std::function<void(std::uint64_t mask)> reloadTables;
};

class TWindowMenus {
public:
    explicit TWindowMenus(TWindowMenuParts parts);
    ~TWindowMenus();
    TWindowMenus(const TWindowMenus&) = delete;
    TWindowMenus& operator=(const TWindowMenus&) = delete;

    const std::vector<std::string>& Items() const { return ids_; }
    // The station's barcode reader, which the accounts window listens to
    // while it is open (nullptr: none); set once the reader exists.
    void SetBarcodeReader(core::TVariantHolder* reader) { barcodes_ = reader; }

private:
    TWindowMenuParts parts_;
    // The accounts window keeps it for the program's life.
    std::unique_ptr<IAccountsReload> reload_;
    std::vector<std::string> ids_;
    core::TVariantHolder* barcodes_ = nullptr;
};

}  // namespace station::ui
