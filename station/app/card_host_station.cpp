// The workstation behind the host table (see card_host_station.h).
#include "station/app/card_host_station.h"

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/transient_message.h"
#include "core/channels/barcode_input.h"
#include "data/shop/shop_storage.h"
#include "data/shop/shop_store.h"
#include "data/shop/ware_record.h"
#include "devices/pumps/forecourt.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/station/front/front_devices.h"
#include "devices/station/prices/price_display_driver.h"
#include "station/data/app_mode.h"
#include "station/data/station_data.h"

namespace station {

namespace {

constexpr const char* kTerminalReceiptTitle = "ЧЕК ТЕРМИНАЛА";
constexpr std::int32_t kNoRegister = -42;
constexpr std::int32_t kReceiptFailed = -45;
constexpr std::int32_t kNotSupported = -15;

core::TMsgDlgKind IconOf(std::uint8_t style)
{
    switch (style & 0xF0) {
    case 0x10: return core::TMsgDlgKind::Error;
    case 0x20: return core::TMsgDlgKind::Confirmation;
    case 0x30: return core::TMsgDlgKind::Warning;
    case 0x40: return core::TMsgDlgKind::Information;
    default: return core::TMsgDlgKind::None;
    }
}

}  // namespace

std::vector<std::string> TermMessageButtons(std::uint8_t style)
{
    switch (style & 0x0F) {
    case 1: return {"ОК", "Отмена"};
    case 2: return {"Отмена", "Повтор", "Пропустить"};
    case 3: return {"Да", "Нет", "Отмена"};
    case 4: return {"Да", "Нет"};
    case 5: return {"Повтор", "Отмена"};
    default: return {"OK"};
    }
}

int TransientScheme(std::int32_t style)
{
    // Scheme 0 is the bell's (an error); 1 warns, 2 informs.
    switch (style & 0x07) {
    case 1: return 2;
    case 2: return 1;
    default: return 0;
    }
}

TDataCardHostStation::TDataCardHostStation(TData& data, TCardHostStationParts parts)
    : data_(data), parts_(std::move(parts))
{
}

devices::TEcr* TDataCardHostStation::Ecr()
{
    devices::TEcr* ecr = parts_.ecr ? parts_.ecr() : nullptr;
    return ecr && ecr->IsPresent() ? ecr : nullptr;
}

devices::TQrDisplayDriver* TDataCardHostStation::QrDisplay()
{
    return parts_.qrDisplay ? parts_.qrDisplay() : devices::FrontDevices().qrDisplay.get();
}

// ---- the workplace ----

bool TDataCardHostStation::IsUnattendedMode() { return station::IsUnattendedMode(); }
std::uint8_t TDataCardHostStation::ApplicationMode() { return GetAppMode(); }

TPinWorkplace TDataCardHostStation::PinWorkplace()
{
    if (IsCardTerminalAppMode()) return TPinWorkplace::CardTerminal;
    if (IsPaymentTerminalAppMode()) return TPinWorkplace::SelfService;
    return parts_.touchScreen ? TPinWorkplace::Touch : TPinWorkplace::Plain;
}

bool TDataCardHostStation::EnableSmartCardLimitOverrun() { return core::EnableSmartCardLimitOverrun(); }
bool TDataCardHostStation::DontPrintTerminalReceiptHeader() { return core::DontPrintTerminalReceiptHeader(); }

// ---- names and figures ----

bool TDataCardHostStation::ProductName(std::int32_t code, std::string& name)
{
    pumps::TProductState* product = data_.Forecourt().products.Find(code);
    if (!product) return false;
    name = product->GetProductName();
    return true;
}

bool TDataCardHostStation::ProductPrice(std::int32_t code, double& price)
{
    pumps::TProductState* product = data_.Forecourt().products.Find(code);
    if (!product) return false;
    price = product->GetPrice().ToDouble();
    return true;
}

bool TDataCardHostStation::WareName(std::int32_t code, std::string& name)
{
    IShopStore* shop = parts_.shop ? parts_.shop() : nullptr;
    if (!shop) return false;
    name = shop->GetWareName(code);
    return !name.empty();
}

data::TShopStorage* TDataCardHostStation::ShopStorage() { return parts_.shopStorage ? parts_.shopStorage() : nullptr; }

bool TDataCardHostStation::ShopInitialised()
{
    data::TShopStorage* storage = ShopStorage();
    return storage && storage->IsInitialized();
}

bool TDataCardHostStation::LoadWare(std::int32_t code, TCardHostWare& ware)
{
    data::TShopStorage* storage = ShopStorage();
    if (!storage || !storage->IsInitialized()) return false;
    data::TWareRecord r;
    // A ware that is not there is an answer for the driver, not a failure.
    if (!storage->LoadWare(code, r, 0, false)) return false;
    ware.name = r.Name;
    ware.groupCode = r.GroupCode;
    ware.groupName = r.GroupName;
    ware.ecrSection = r.EcrSection;
    ware.measurementUnits = r.UnitsName;
    ware.unitsCode = r.UnitsCode;
    ware.isService = r.IsService;
    ware.unitIsPiece = r.UnitIsPiece;
    ware.haveVat = r.HasVat;
    ware.isDisabled = r.IsDisabled;
    ware.vat = r.VatRate;
    ware.taxSystem = r.TaxSystem;
    ware.wareType = r.WareType;
    ware.markTypeCode = r.MarkTypeCode;
    ware.price = r.Price.ToDouble();
    return true;
}

TCardHostShift TDataCardHostStation::Shift()
{
    const TShiftFields& shift = data_.Shift();
    TCardHostShift s;
    s.number = shift.relayOrder;
    s.open = data_.IsRelayInProgress();
    s.start = shift.startTime ? shift.startTime->Value() : 0;
    s.end = shift.endTime ? shift.endTime->Value() : 0;
    s.id = shift.relayId.value_or(-1);
    s.closing = shift.closing;
    return s;
}

std::vector<std::int32_t> TDataCardHostStation::Substitutes(std::int32_t productCode)
{
    std::vector<std::int32_t> codes;
    for (pumps::TProductState* p : data_.Forecourt().products.Items())
        if (p->IsSubstitute(productCode)) codes.push_back(p->Code32());
    return codes;
}

std::int32_t TDataCardHostStation::TankOfProduct(std::int32_t fuelingPoint, std::int32_t productCode)
{
    pumps::TFuelingPoint* point = data_.Forecourt().fuelingPoints.Find(fuelingPoint);
    pumps::TPump* pump = point ? point->FindByProduct(productCode) : nullptr;
    return pump ? pump->TankNo() : 0;
}

// ---- the terminal's message and the questions ----

void TDataCardHostStation::ShowMessage(std::int32_t termId, const std::string& text, std::int32_t style)
{
    if (parts_.windows.showMessage) parts_.windows.showMessage(termId, text, style);
}

void TDataCardHostStation::UpdateMessage(std::int32_t termId, const std::string& text, std::int32_t style)
{
    if (parts_.windows.updateMessage) parts_.windows.updateMessage(termId, text, style);
}

void TDataCardHostStation::CloseMessage(std::int32_t termId)
{
    if (parts_.windows.closeMessage) parts_.windows.closeMessage(termId);
}

bool TDataCardHostStation::MessageCancelled(std::int32_t termId)
{
    return parts_.windows.messageCancelled && parts_.windows.messageCancelled(termId);
}

void TDataCardHostStation::ShowTransientMessage(const std::string& text, std::int32_t style)
{
    core::ShowTransientMessage(text, TransientScheme(style));
}

std::int32_t TDataCardHostStation::MessageBox(const std::string& text, const std::string& caption,
                                              std::uint8_t style)
{
    // No Cancel button of the dialog's own: every answer is a button, and
    // the driver gets its index.
    const int pressed = core::CustomDlg(IconOf(style), text, caption, TermMessageButtons(style), 0);
    return pressed > 0 ? pressed - 1 : 0;
}

bool TDataCardHostStation::InputString(const TTermInputRequest& request, std::string& text)
{
    return parts_.windows.inputString && parts_.windows.inputString(request, text);
}

bool TDataCardHostStation::ReadBarcode(bool keyboard, const std::string& prompt, std::string& code)
{
    if (!keyboard) return parts_.windows.scanBarcode && parts_.windows.scanBarcode(prompt, code) && !code.empty();
    try {
        code = core::ExecuteForBarcode("", false);
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Ввод штрихкода для терминала: ") + e.what());
        return false;
    }
    return !code.empty();
}

bool TDataCardHostStation::Confirm(const std::string& text) { return core::Confirm(text, "Подтвердите"); }

// ---- register and displays ----

std::int32_t TDataCardHostStation::PrintTerminalReceipt(const std::vector<std::string>& lines, bool header, bool wait)
{
    devices::TEcr* ecr = Ecr();
    if (!ecr) return kNoRegister;
    try {
        const std::int32_t tid = ecr->PrintNonFiscalDoc(kTerminalReceiptTitle, 0, lines, !header);
        if (tid == 0) return kReceiptFailed;
        if (!wait) return 0;
        const devices::TEcrEventRef outcome = ecr->Events()->WaitForEvent(tid, parts_.receiptWaitMs);
        return outcome && devices::IsEcrEventSuccess(*outcome) ? 0 : kReceiptFailed;
    } catch (const std::exception& e) {
        core::Log(2, "CRM", std::string("Печать чека терминала: ") + e.what());
        return kNotSupported;
    }
}

std::int32_t TDataCardHostStation::ShowQrCode(const std::string& title, const std::string& subtitle,
                                              const std::string& text, const std::uint8_t options[3])
{
    if (devices::TQrDisplayDriver* display = QrDisplay()) {
        try {
            display->ShowQr(text);
            return 0;
        } catch (const std::exception& e) {
            core::Log("APP", std::string("Дисплей QR-кода: ") + e.what());
            return -1;
        }
    }
    devices::TEcr* ecr = Ecr();
    if (!ecr) return kNotSupported;
    return ecr->PrintQrCode(text, title, subtitle, options) != 0 ? 0 : -1;
}

void TDataCardHostStation::HideQrCode()
{
    if (devices::TQrDisplayDriver* display = QrDisplay()) display->Clear();
}

// ---- clients ----

double TDataCardHostStation::ClientBalance(std::int32_t client, std::int32_t productCode, std::int32_t& inMoney)
{
    bool general = false;
    const double balance = data_.GetClientBalance(client, productCode, general);
    inMoney = general ? 1 : 0;
    return balance;
}

bool TDataCardHostStation::DebitClientBalance(std::int32_t clientCode, std::int32_t productCode, double amount)
{
    // The check only: the driver records the debit itself (an account debit
    // record with the client), and the data module books every such record
    // into the client's balance as the event log takes it. Booking it here
    // too would count the sale twice.
    return data_.CheckClientBalance(clientCode, productCode, amount);
}

}  // namespace station
