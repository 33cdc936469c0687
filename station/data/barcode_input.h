// Scanned codes and magnetic strips on their way from the reader threads to
// the window that waits for them: taken onto the main thread, logged,
// repaired when a marking code lost its separators, offered to the
// plug-ins, and handed to the listener of the barcode holder or to the
// application's routing. Also the ware lookups by barcode and by hot key
// for the shop sale (through a narrow shop storage port, absent by
// default: no shop, no ware).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/drivers/observable_model.h"

namespace station {

// What the barcode handling asks of the plug-ins, the application and the
// station link; every answer absent means "nobody there".
struct TBarcodeServices {
    bool shuttingDown = false;
    // Plug-ins transform a code (empty: consumed) and say what to do with
    // a code while another program has the foreground (0/1: pass to the
    // other workstations, 2: go on here, 3: drop).
    std::function<std::string(const std::string&)> transformBarcode;
    std::function<int(const std::string&)> inactiveAnswer;
    // A strip transformed by a plug-in is handled as a barcode; nullopt-like
    // empty answer: not transformed.
    std::function<bool(const std::string&, std::string&)> transformStrip;
    std::function<bool()> appActive;
    // The code goes to the other workstations as device data.
    std::function<void(const std::string&)> sendToOtherWorkstations;
    // The application object's routing (RouteBarcode).
    std::function<void(const std::string&)> route;
    // The active form takes a strip (pump view: discount card; shop window).
    std::function<void(const std::string&)> applyStrip;
    // The reader error's exception record and error box.
    std::function<void(const std::string&)> logException;
    std::function<void(const std::string&)> showError;
};

class TBarcodeInput {
public:
    explicit TBarcodeInput(TBarcodeServices services = {}) : services_(std::move(services)) {}

    // Windows that wait for a code listen to this holder.
    core::TVariantHolder BarCodeHolder;

    // From any thread: queued onto the main thread.
    void QueueBarcode(const std::string& text);
    void QueueMagneticStrip(bool error, const std::string& text);
    // On the main thread.
    void HandleBarcode(const std::string& text);
    void HandleMagneticStrip(const std::string& text);
    void ShowMagneticCardError(const std::string& text);

    TBarcodeServices& Services() { return services_; }

private:
    TBarcodeServices services_;
};

// The shop storage as the ware lookups see it.
class IWareStore {
public:
    virtual ~IWareStore() = default;
    virtual bool Initialised() { return false; }
    virtual std::vector<std::int32_t> FindWaresByBarcode(const std::string&) { return {}; }
    // The operator picks one of the several wares of the barcode ("Выбор
    // товара"); -1 cancel.
    virtual std::int32_t PickWare(const std::string& barcode, const std::vector<std::int32_t>& wares) { return -1; }
    virtual bool MarksDisabledWares() { return false; }
    virtual bool WareDisabled(std::int32_t) { return false; }
    // Code of the ware with the hot key; -1 none.
    virtual std::int32_t WareByHotKey(std::int32_t) { return -1; }
};

// -1 when the ware is not found, is disabled or the pick was cancelled.
std::int32_t FindWareByBarcode(IWareStore& store, const std::string& barcode);

// The hot key cache: looked up once per key until it is cleared (the
// configuration reload clears it); a key without a ware is kept as -1.
class THotKeyCache {
public:
    std::int32_t GetWareCodeByHotKey(IWareStore& store, std::int32_t key);
    void ClearWareCodeCache() { codes_.clear(); }

private:
    std::map<std::int32_t, std::int32_t> codes_;
};

}  // namespace station
