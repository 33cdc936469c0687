// A Vimo terminal's driver settings: which pumps a customer may choose,
// how the dose is chosen and capped, refunds and receipts, product choice
// by number keys, and the key map. One node of the terminal's configuration
// in Vimo.xml; the page texts the driver writes into its log when it shows a
// page.
//
// What a reader must know before changing this:
//  1. Fractional values are written with the process's decimal separator
//     (as the setup dialog always wrote them) and read with either "," or
//     ".", so a file moved between machines of other regional settings
//     still loads.
//  2. A dose ceiling that is not above zero loads as its default: a zero
//     ceiling would turn every full-tank order into a refused one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/money/ucy.h"
#include "drivers/vimo/vimo_pages.h"

namespace core {
class TXMLNode;
}

namespace vimo {

// An ordered list of distinct integers.
class TIntList {
public:
    void Assign(const TIntList& other) { items_ = other.items_; }
    // Comma text (blanks separate too, double quotes group); pieces that
    // are no integer are skipped, repeated values kept once.
    void LoadFromString(const std::string& text);
    // Decimal, joined by "," without blanks.
    std::string SaveToString() const;
    std::int32_t GetCount() const { return static_cast<std::int32_t>(items_.size()); }
    std::int32_t GetItem(std::int32_t index) const;
    bool Contains(std::int32_t value) const;
    void Add(std::int32_t value);
    void Clear() { items_.clear(); }
    const std::vector<std::int32_t>& Items() const { return items_; }

private:
    std::vector<std::int32_t> items_;
};

// How the order dose is chosen once the product is known.
enum TVimoPresetType : std::int32_t {
    kPresetAsk = 0,         // order kind question, keys 2 and 3
    kPresetVolume = 1,      // litres
    kPresetAmount = 2,      // money
    kPresetFullTank = 3,    // no question: the purse limit
    kPresetAskFullTank = 4, // question with keys 1, 2 and 3, always the full-tank mark
};

constexpr core::ucy::Quantas kDefaultMaxVolumePreset = 900'000;  // 900 l
inline const rtl::Currency kDefaultMaxAmountPreset = rtl::Currency::FromRaw(1000 * rtl::Currency::kScale);

struct TVimoConfig {
    TVimoKeyMap KeyMap;
    TIntList AvailPumps;
    std::int32_t PresetType = kPresetAsk;
    core::ucy::Quantas MaxVolumePreset = kDefaultMaxVolumePreset;
    rtl::Currency MaxAmountPreset = kDefaultMaxAmountPreset;
    bool SilentRefund = false;
    bool PrintCardCheckWhenOrderFinished = false;
    bool PrintDelayedAddChecks = false;
    bool SelectProdsByNumKeys = false;

    // The key map and the pump list emptied; the other values kept.
    void Clear()
    {
        KeyMap.Clear();
        AvailPumps.Clear();
    }
    // Removes every child of the node first; the key map goes into a child
    // "KeyMap".
    void SaveToXml(core::TXMLNode* node) const;
    void LoadFromXml(core::TXMLNode* node);
};

// A fractional settings value written or read as Vimo.xml holds it (see the
// top of the file); a text that is no number raises rtl::EConvertError.
std::string SettingsFloatToStr(double value);
double SettingsStrToFloat(const std::string& text);

// The log text of a terminal page with the extra text after a blank;
// "PAGE_ID = <id>" when both are empty.
std::string PageText(std::int32_t pageId, const std::string& extra);

}  // namespace vimo
