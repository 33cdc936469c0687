// Keyboard and barcode input of the workstation: which keys open the reader
// entry window or select a pump (the window side's key filter asks), and
// where a scanned code that no window took goes: the active pump view
// (discount barcode, fuel card numbers), the shop window, coupons, the
// plug-ins, or the error signal.
#pragma once

#include <cstdint>
#include <string>

namespace station {

// Virtual keys and characters of the readers.
inline constexpr int kVkF11 = 0x7A;
inline constexpr int kVkF12 = 0x7B;
inline constexpr int kBarcodeChar = 0x1C;
inline constexpr int kBarcodeCharAlt = 0x25;
inline constexpr int kMagneticChar = 0x1D;

struct TKeyInput {
    bool isChar = false;  // a character, else a key going down
    int code = 0;         // the character or the virtual key
    bool shift = false, ctrl = false, alt = false;
    int repeat = 1;  // auto-repeat count of a key-down
};
struct TKeyOptions {
    bool useF11ToSelect = false;
    bool useF12ToSelect = false;
    bool entryRunning = false;  // the reader entry window is up
    bool mainWindow = true;
};
enum class TKeyAction { None, BarcodeEntry, MagneticEntry, SelectPump };
struct TKeyDecision {
    TKeyAction action = TKeyAction::None;
    std::int32_t pump = 0;  // SelectPump: 11 or 12
};
TKeyDecision ClassifyKey(const TKeyInput& key, const TKeyOptions& options);

inline constexpr const char* kBarcodeEntryCaption = "Ввод штрихкода (ESC - отмена)";

// What a routed code reaches. Each answer of "takes" is the target's own;
// the window that routes codes gives them all. The bell is the program's
// own signal: a window without one rings nothing.
class IBarcodeTargets {
public:
    virtual ~IBarcodeTargets() = default;
    virtual bool PumpViewActive() = 0;
    virtual bool PumpViewTakesDiscountBarcode(const std::string&) = 0;
    virtual void PumpViewCardNumber(const std::string&) = 0;
    virtual void PumpViewMagneticCard(const std::string&) = 0;
    virtual bool ShopWindowVisible() = 0;
    virtual bool ShopWindowTakesBarcode(const std::string&) = 0;
    virtual void ShopWindowAddBarcode(const std::string&) = 0;
    // Some coupon kinds take the code as a coupon number; the coupon is
    // then applied.
    virtual bool CouponKindsAccept(const std::string&) = 0;
    virtual void ApplyCouponBarcode(const std::string&) = 0;
    virtual bool PluginTakesBeforeShop(const std::string&) = 0;
    virtual void RingBell(const std::string&) {}
};
struct TRouteOptions {
    bool shopSupport = false;
    bool shiftOpen = false;
    bool ignoreBarcodeCardType = false;
    bool exceptBarcodeCardType5 = false;
};
enum class TRoute {
    DiscountBarcode,
    ShopWindow,
    CardNumber,
    MagneticCard,
    Coupon,
    Plugin,
    ShopAdd,
    NotAccepted,  // "ШТРИХ-КОД НЕ ПРИНЯТ"
    ShiftClosed,  // "Смена не открыта"
};
struct TRouteOutcome {
    TRoute route = TRoute::NotAccepted;
    std::string code;  // as routed (without a wedge prefix)
};
// The card type of a fuel card barcode ("99", 13 characters, valid EAN):
// the digit at position 12; -1 when it is no such code or no digit.
int FuelCardType(const std::string& code);
TRouteOutcome RouteBarcode(const std::string& code, const TRouteOptions& options, IBarcodeTargets& targets);

}  // namespace station
