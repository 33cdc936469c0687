#include "station/data/barcode_input.h"

#include "core/base/money/marking_codes.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/variant.h"

namespace station {

void TBarcodeInput::QueueBarcode(const std::string& text)
{
    core::DeferInUI([this, text] { HandleBarcode(text); }, 0);
}

void TBarcodeInput::QueueMagneticStrip(bool error, const std::string& text)
{
    core::DeferInUI(
        [this, error, text] {
            if (error)
                ShowMagneticCardError(text);
            else
                HandleMagneticStrip(text);
        },
        0);
}

void TBarcodeInput::HandleBarcode(const std::string& text)
{
    if (text.size() <= 1 || services_.shuttingDown)
        return;
    core::Log(2, "APP", "Barcode input: " + core::BarcodeDisplayString(text));
    std::string code = core::RestoreMarkingCodeSeparators(text);
    if (code != text)
        core::Log(1, "APP", "GS1 barcode has been fixed. Old barcode: " + core::BarcodeDisplayString(text) +
                                " New barcode: " + core::BarcodeDisplayString(code));
    if (services_.transformBarcode) {
        code = services_.transformBarcode(code);
        if (code.empty())
            return;
    }
    if (services_.appActive && !services_.appActive()) {
        const int answer = services_.inactiveAnswer ? services_.inactiveAnswer(code) : 2;
        if (answer == 0 || answer == 1) {
            if (services_.sendToOtherWorkstations)
                services_.sendToOtherWorkstations(code);
            return;
        }
        if (answer == 3)
            return;
    }
    if (BarCodeHolder.HasListeningDependents())
        BarCodeHolder.SetValue(rtl::Variant(code));
    else if (services_.route)
        services_.route(code);
}

void TBarcodeInput::HandleMagneticStrip(const std::string& text)
{
    std::string asBarcode;
    if (services_.transformStrip && services_.transformStrip(text, asBarcode)) {
        HandleBarcode(asBarcode);
        return;
    }
    if (services_.applyStrip)
        services_.applyStrip(text);
}

void TBarcodeInput::ShowMagneticCardError(const std::string& text)
{
    if (services_.logException)
        services_.logException("MagneticCardReader: " + text);
    const std::string box = "Ошибка при работе с картой: " + text;
    if (services_.showError)
        services_.showError(box);
    else
        core::ShowError(box, "Ошибка");
}

std::int32_t FindWareByBarcode(IWareStore& store, const std::string& barcode)
{
    if (!store.Initialised())
        return -1;
    const std::vector<std::int32_t> wares = store.FindWaresByBarcode(barcode);
    if (wares.empty())
        return -1;
    const std::int32_t code = wares.size() > 1 ? store.PickWare(barcode, wares) : wares.front();
    if (code == -1)
        return -1;
    if (store.MarksDisabledWares() && store.WareDisabled(code))
        return -1;
    return code;
}

std::int32_t THotKeyCache::GetWareCodeByHotKey(IWareStore& store, std::int32_t key)
{
    const auto it = codes_.find(key);
    if (it != codes_.end())
        return it->second;
    const std::int32_t code = store.WareByHotKey(key);
    codes_[key] = code;
    return code;
}

}  // namespace station
