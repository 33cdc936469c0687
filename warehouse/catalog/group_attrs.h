// TGroupAttrs: what the group attributes window ("Установить значение для
// всей группы") decides and writes, without its window. One set of values
// (VAT rate, minimum remainder, optimal quantity, the alcohol data, the
// natural loss norm, property values) goes onto every ware of one group,
// and with "Включая товары подгрупп" onto the wares of every group below
// it; two buttons switch the wares of the focused group in or out of use.
//
// Before changing this, know:
//  1. The alcohol flag is written only when the user changed the alcohol
//     box. Writing the box's state whenever it was enabled would set every
//     ware of the group to "not alcohol" when only a minimum remainder was
//     meant, losing the wares' alcohol data.
//  2. The walk below the group remembers the groups it passed: a cycle in
//     stored ParentGroupCode links ends instead of running for ever, and a
//     group reached twice is written once.
//  3. Directly on the trade database, one group's update, optimal
//     quantities and property writes share one transaction; its shop
//     events follow the commit, in the order the writes were made (a
//     ware's change event, then its property events). A failure ends the
//     walk; groups already done stay changed.
//  4. On a local store (MainComputer set) the ware fields go to the main
//     computer, one description per ware; the first refusal ends the walk
//     before that group's events and property writes.
//  5. Every typed value reaches SQL as a bound value.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace data {
class IWareSyncClient;
class TShopEventLog;
class TShopStorage;
struct TWareDesc;
}  // namespace data

namespace warehouse {

// A property row: the property and the value as typed.
struct TGroupAttrProp {
    std::int32_t Code = 0;
    std::string Name;
    std::string Value;
};

// What the user set in the window; an empty optional is an empty editor
// ("leave as it is").
struct TGroupAttrValues {
    bool VatChecked = false;
    double Vat = 0;
    std::optional<double> MinRemainder;
    std::optional<double> OptimalQty;
    bool AlcoChecked = false;
    // The user clicked the alcohol box since the window opened and left it
    // in another state than it started in (unchecked).
    bool AlcoChanged = false;
    std::optional<std::int32_t> AlcoWareType;
    std::optional<double> AlcoVolume;
    std::optional<double> WriteOffNorm;
    // The property rows, in the grid's order.
    std::vector<TGroupAttrProp> Props;
    bool IncludeSubGroups = false;
};

struct TGroupAttrContext {
    data::TShopStorage* Storage = nullptr;    // the trade database; required
    data::TShopEventLog* EventLog = nullptr;  // none: no events written
    // The station's main computer while this program is its client.
    data::IWareSyncClient* MainComputer = nullptr;
    // The rights on the ware dictionary (bit 1 create).
    std::bitset<6> Rights;
    // The warehouse option that allows alcohol wares.
    bool AllowAlcoWares = false;
};

// A refusal or a failure: the text and the caption of its box.
struct TGroupAttrStop {
    std::string Text;
    std::string Caption = "Ошибка";
};

class TGroupAttrs {
public:
    static constexpr int kCreateRight = 1;

    TGroupAttrs(TGroupAttrContext context, std::int32_t groupCode);

    std::int32_t GroupCode() const { return groupCode_; }
    // Controls the rights allow: the VAT box, the alcohol box (also by the
    // option), "Установить" and the volume and loss norm editors.
    bool VatBoxEnabled() const;
    bool AlcoBoxEnabled() const;
    bool CanSet() const;
    // The alcohol type list and the volume editor.
    bool AlcoDetailsEnabled(const TGroupAttrValues& v) const { return AlcoBoxEnabled() && v.AlcoChecked; }
    // "Установить" for these values.
    bool SetEnabled(const TGroupAttrValues& v) const;

    // The property picked in the properties dictionary is appended unless
    // it is listed already (-1: nothing picked); true when a row was added.
    bool AddProp(TGroupAttrValues& v, std::int32_t code, const std::string& name) const;

    // The checks before applying; none when the values may be applied.
    static std::optional<TGroupAttrStop> CheckInput(const TGroupAttrValues& v);

    // "Установить": none when applied, else why it stopped (a refused input
    // writes nothing).
    std::optional<TGroupAttrStop> Apply(const TGroupAttrValues& v);
    // The groups the last Apply wrote, in the order of the walk.
    const std::vector<std::int32_t>& GroupsDone() const { return done_; }

    // The two use buttons: the focused group only, no events.
    void SetWaresDisabled(bool disabled);
    static std::string DisableQuestion();
    static std::string EnableQuestion();
    static std::string DisabledText() { return "Все товары группы стали не активны!"; }
    static std::string EnabledText() { return "Все товары группы стали  активны!"; }

    // The groups directly below one group (not the group itself).
    std::vector<std::int32_t> SubGroups(std::int32_t groupCode);

    // The description sent for each ware of a local store; code is set per
    // ware, the rest once.
    data::TWareDesc ClientDescription(const TGroupAttrValues& v) const;

private:
    bool AlcoWritten(const TGroupAttrValues& v) const { return AlcoBoxEnabled() && v.AlcoChanged; }
    bool WritesEvents(const TGroupAttrValues& v) const;
    void UpdateGroup(std::int32_t group, const TGroupAttrValues& v);
    void UpdateGroupDirect(std::int32_t group, const TGroupAttrValues& v,
                           std::vector<std::function<void(data::TShopEventLog&)>>& events);
    void UpdateGroupOnMainComputer(std::int32_t group, const TGroupAttrValues& v);
    void UpdateOptimalQty(std::int32_t group, double value);
    void WriteWares(std::int32_t group, const TGroupAttrValues& v, bool changeEvents,
                    std::vector<std::function<void(data::TShopEventLog&)>>& events);

    TGroupAttrContext context_;
    data::TShopStorage& storage_;
    std::int32_t groupCode_;
    std::vector<std::int32_t> done_;
};

}  // namespace warehouse
