/*
 * Turns a key into an action and a scanned code into one destination, keeping no state between
 * calls. ClassifyKey only decides, while RouteBarcode also calls the targets as it goes; the first
 * test that claims the code ends the search, so the order of the tests is the priority.
 * FuelCardType supplies the digit that picks between the two card routes.
 */
#include "station/app/input_routing.h"

#include "core/base/convert/utils_text.h"

namespace station {

TKeyDecision ClassifyKey(const TKeyInput& k, const TKeyOptions& o)
{
    const bool plain = !k.shift && !k.ctrl && !k.alt;
    // Auto-repeats and keys with a modifier are left out, so holding F12 down acts once.
    const bool keyDownOnce = !k.isChar && k.repeat == 1 && plain;
    const bool barcodeKey = (k.isChar && k.ctrl && (k.code == kBarcodeChar || k.code == kBarcodeCharAlt)) ||
                            (keyDownOnce && k.code == kVkF12 && !o.useF12ToSelect);
    const bool magneticKey =
        (k.isChar && k.code == kMagneticChar) || (keyDownOnce && k.code == kVkF11 && !o.useF11ToSelect);
    if (barcodeKey)
        return {o.entryRunning ? TKeyAction::None : TKeyAction::BarcodeEntry, 0};
    if (magneticKey)
        return {o.entryRunning ? TKeyAction::None : TKeyAction::MagneticEntry, 0};
    // Function key codes are consecutive: F11 is 122, and 122 - 111 gives pump 11; F12 gives 12.
    if (keyDownOnce && o.mainWindow &&
        ((k.code == kVkF11 && o.useF11ToSelect) || (k.code == kVkF12 && o.useF12ToSelect)))
        return {TKeyAction::SelectPump, k.code - 111};
    return {};
}

namespace {

// The key left of the digit 1 in both layouts.
bool StartsWithWedgePrefix(const std::string& code, std::size_t& prefixBytes)
{
    for (const char* p : {"`", "~", "Ё", "ё"}) {
        const std::string prefix(p);
        if (code.compare(0, prefix.size(), prefix) == 0) {
            prefixBytes = prefix.size();
            return true;
        }
    }
    return false;
}

std::size_t Characters(const std::string& s)
{
    std::size_t n = 0;
    // Skips UTF-8 continuation bytes (10xxxxxx), so "Ё" counts as one character though it takes
    // two bytes.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

int FuelCardType(const std::string& code)
{
    if (code.size() != 13 || code.compare(0, 2, "99") != 0 || !core::utils::IsValidEAN8or13Code(code))
        return -1;
    const char c = code[11];
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

TRouteOutcome RouteBarcode(const std::string& original, const TRouteOptions& o, IBarcodeTargets& t)
{
    TRouteOutcome out;
    std::string code = original;
    bool wedge = false;
    std::size_t prefix = 0;
    const std::size_t chars = Characters(code);
    // An EAN-13 or EAN-8 with one prefix character. A byte count would miss "Ё" before 13 digits,
    // which is 15 bytes long.
    if ((chars == 14 || chars == 9) && StartsWithWedgePrefix(code, prefix)) {
        code.erase(0, prefix);
        wedge = true;
    }
    out.code = code;
    auto done = [&](TRoute r) {
        out.route = r;
        return out;
    };
    if (t.PumpViewActive() && t.PumpViewTakesDiscountBarcode(code))
        return done(TRoute::DiscountBarcode);
    if (o.shopSupport && o.shiftOpen && t.ShopWindowVisible() && t.ShopWindowTakesBarcode(code))
        return done(TRoute::ShopWindow);
    int type = FuelCardType(code);
    if (type != -1) {
        // With ignoreBarcodeCardType set, any type counts as 1, except 5 when
        // exceptBarcodeCardType5 is set too. Without it, types 0, 6, 8 and 9 match neither card
        // route and go on to the coupon test.
        if (o.ignoreBarcodeCardType && !(type == 5 && o.exceptBarcodeCardType5))
            type = 1;
        if (type == 1) {
            if (t.PumpViewActive())
                t.PumpViewCardNumber(code);
            return done(TRoute::CardNumber);
        }
        if (type == 2 || type == 3 || type == 4 || type == 5 || type == 7) {
            if (t.PumpViewActive())
                t.PumpViewMagneticCard(code);
            return done(TRoute::MagneticCard);
        }
    }
    // A short card number counts only if it came with the prefix: "`12340002" is routed as
    // 12340002, while the same digits without the prefix go on to the coupons.
    if (wedge && code.size() == 8 && core::utils::IsValidEAN8or13Code(code) && code.compare(4, 3, "000") == 0) {
        if (t.PumpViewActive())
            t.PumpViewCardNumber(code);
        return done(TRoute::CardNumber);
    }
    if (t.CouponKindsAccept(code)) {
        t.ApplyCouponBarcode(code);
        return done(TRoute::Coupon);
    }
    if (t.PluginTakesBeforeShop(code))
        return done(TRoute::Plugin);
    if (!o.shopSupport) {
        t.RingBell("ШТРИХ-КОД НЕ ПРИНЯТ");
        return done(TRoute::NotAccepted);
    }
    if (o.shiftOpen) {
        t.ShopWindowAddBarcode(code);
        return done(TRoute::ShopAdd);
    }
    t.RingBell("Смена не открыта");
    return done(TRoute::ShiftClosed);
}

}  // namespace station
