// The shop's catalogue, stock and picker windows as the workstation's main
// menu reaches them: the catalogue opened modally, one stock window per
// mode, the price labels of revalued wares in the report preview, and the
// touch picker put in as the storage's ware picker on a touch workstation.
#pragma once

#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/shop/shop_pickers.h"
#include "data/shop/ware_catalog_logic.h"
#include "data/shop/ware_op_logic.h"

class QWidget;

namespace core {
class TVariantHolder;
}  // namespace core

namespace station::ui {

class TtsWarePickForm;
class TWareOpForm;

struct TShopWindowsParts {
    db::IDeskConnection* connection = nullptr;
    data::TShopStorage* storage = nullptr;
    data::TShopEventLog* eventLog = nullptr;
    bool mainComputer = true;
    // The sale window's state (the catalogue refuses changes while it is
    // open or finishing).
    std::function<TSaleWindowState()> saleWindow;
    // The data module's hot-key cache.
    std::function<void()> clearWareCodeCache;
    // The program folder (label templates, the catalogue's template).
    std::string programDir;
    // The scanned barcodes the catalogue follows while shown; absent: none.
    core::TVariantHolder* barcodes = nullptr;
    QWidget* parent = nullptr;
};

class TShopWindows {
public:
    explicit TShopWindows(TShopWindowsParts parts);
    ~TShopWindows();
    TShopWindows(const TShopWindows&) = delete;
    TShopWindows& operator=(const TShopWindows&) = delete;

    // "&Каталог товаров".
    void ShowCatalog();
    // "Прием товара", "Перемещение товара", "Коррекция остатков": the open
    // window of that mode is brought up, else one is made.
    void ShowWareOpForm(TWareOpMode mode);
    // The revaluation labels' report over the ware codes.
    void ShowLabels(const std::vector<std::int32_t>& codes);
    // The station's barcode holder, made after these windows.
    void SetBarcodeReader(core::TVariantHolder* holder) { parts_.barcodes = holder; }
    // The touch picker answers the storage's picks until this object goes.
    void InstallTouchPicker();

private:
    TWarePickerOptions PickerOptions() const;

    TShopWindowsParts parts_;
    std::array<QPointer<TWareOpForm>, 3> opForms_;
    std::unique_ptr<TtsWarePickForm> touchPicker_;
    bool pickerInstalled_ = false;
};

}  // namespace station::ui
