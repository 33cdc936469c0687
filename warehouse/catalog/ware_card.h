// TWareCard: what the ware card decides and writes, without its window.
// It fills the card's record for a new ware (the first free code, the
// defaults of the trade configuration) or from the stored row, tells
// whether the user changed something and whether the rights allow it,
// runs the checks before saving with their messages in a fixed order, and
// saves: a ware description holding only the changed fields goes to the
// shop storage (or, on a local store, to the station's main computer),
// then the properties, the new ware's barcodes, the set components and the
// analogs are written, and the ware change event and the events of those
// lists go to the office.
//
// Before changing this, know:
//  1. An existing ware keeps the code it was opened with: the record's code
//     is read-only then, so the description and the lists can never be
//     written under two different codes.
//  2. On the card's own trade database the description, the properties,
//     the barcodes, the components and the analogs are written in one
//     transaction, and the shop events follow only after its commit: a
//     failing step leaves the ware as it was and tells the office nothing.
//     A local store sends the description to the main computer first (that
//     write is the main computer's own); only the local lists share the
//     transaction then.
//  3. Every value the user typed reaches SQL as a bound value.
//  4. Questions (the same name, the code already taken, the marking) go to
//     the Confirm callback; refusals come back as a TWareCardStop holding
//     the text, its caption and the field to focus. A silent stop has an
//     empty text.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/shop/ware_messages.h"

namespace data {
class IWareSyncClient;
class TShopEventLog;
class TShopStorage;
class TWareChangeRec;
}  // namespace data

namespace warehouse {

// The kinds of ware ("Вид" of the card).
enum TWareKind : std::int32_t {
    wkGoods = 0,    // "Товар"
    wkService = 1,  // "Услуга"
    wkSet = 2,      // "Комплект"
    wkDish = 3,     // "Блюдо"
    wkPromoSet = 4, // "Промо набор"
};
// The text of a kind in the card's list; "" for another number.
std::string WareKindText(std::int32_t kind);
// The ware change event of a stored ware as its row reads now (not new);
// false when there is no such ware.
bool StoredWareChange(data::TShopStorage& storage, std::int32_t code, data::TWareChangeRec& rec);
// Services and sets are stored as services.
inline bool WareKindIsService(std::int32_t kind) { return kind == wkService || kind == wkSet; }

// The card's record; an empty optional is a Null of the database.
struct TWareCardRecord {
    std::int32_t Code = -1;
    std::string Name;
    std::string Description;
    std::int32_t GroupCode = 0;
    std::optional<std::int32_t> Units;
    bool IsService = false;
    std::optional<double> NDS;
    double MinRemainder = 0;
    double AvgSelfPrice = 0;
    std::optional<double> OptimalQty;
    bool IsDisabled = false;
    std::optional<std::int32_t> HotKey;
    bool SaleOnlyInBundling = false;
    bool EnableFreePrice = false;
    std::int32_t AnalogGroupCode = -1;
    std::optional<std::int32_t> ManufacturerCode;
    bool IsAlco = false;
    std::optional<std::int32_t> AlcoWareTypeCode;
    std::optional<double> AlcoVolume;
    std::optional<std::int32_t> AlcoImporterCode;
    std::string ExtIdentifier;
    std::int32_t OriginId = 0;
    double WriteOffNorm = 0;
    std::int32_t WareType = wkGoods;
    bool ForbidIncome = false;
    std::optional<std::int32_t> EcrItemType;
    // The base barcode as the card shows it.
    std::string BarCode;
};

// The editors a refusal focuses.
enum class TWareCardField { None, Code, Name, Vat, Units, MinRemainder, OptimalQty, HotKey };

// A refusal: the message box's text and caption and the editor to focus;
// an empty text stops silently.
struct TWareCardStop {
    std::string Text;
    std::string Caption = "Ошибка";
    TWareCardField Focus = TWareCardField::None;
};

// A new ware's barcode, collected before the ware exists.
struct TNewWareBarcode {
    std::string BarCode;
    std::int32_t UnitCode = 0;
    double Multiplier = 1;
    bool Local = false;  // stays at this store, the office is not told
};

// A row of the set components list.
struct TWareComponent {
    enum TState { Stored = 0, Added = 1, Changed = 2 };
    std::int32_t WareCode = 0;
    std::string Name;
    std::optional<double> Quantity;
    TState State = Stored;
};

// A row of the analogs list.
struct TWareAnalog {
    std::int32_t WareCode = 0;
};

struct TWareCardContext {
    data::TShopStorage* Storage = nullptr;   // the trade database; required
    data::TShopEventLog* EventLog = nullptr;  // the office's events; none: not written
    // The station's main computer while this program is its client (a local
    // store); null: the description goes to the storage.
    data::IWareSyncClient* MainComputer = nullptr;
    // The user's rights on the ware dictionary (bit 1 create, bit 2 edit).
    std::bitset<6> Rights;
    // VAT is used: a new ware takes the default retail VAT rate.
    bool VatUsage = false;
    // A yes/no question (text, caption "Подтвердите"; the default answer is
    // "Да"); absent: every question is answered "Да".
    std::function<bool(const std::string& question)> Confirm;
};

class TWareCard {
public:
    static constexpr int kCreateRight = 1;
    static constexpr int kEditRight = 2;

    // Opens the card: code -1 makes a new ware in the group (with the
    // barcode the caller scanned, if any), another code reads the stored
    // ware. The ware's group name is the caption's prefix.
    TWareCard(TWareCardContext context, std::int32_t code, std::int32_t groupCode, const std::string& groupName,
              const std::string& barCode = {}, std::int32_t markTypeCode = 0);

    bool IsNew() const { return isNew_; }
    // The code the card was opened with; after a save, the saved code.
    std::int32_t WareCode() const { return wareCode_; }
    const std::string& Caption() const { return caption_; }
    // Only a new ware's code may be typed.
    bool CodeEditable() const { return isNew_; }

    TWareCardRecord& Record() { return record_; }
    const TWareCardRecord& Record() const { return record_; }
    const TWareCardRecord& Stored() const { return stored_; }

    // ---- the lists of the other pages ----
    std::vector<TNewWareBarcode>& NewBarcodes() { return newBarcodes_; }
    std::vector<TWareComponent>& Components() { return components_; }
    void RemoveComponent(std::int32_t wareCode);
    std::vector<TWareAnalog>& Analogs() { return analogs_; }
    void SetAnalogsModified() { analogsModified_ = true; }
    // Property code to the value as the user typed it; every property of
    // the dictionary is listed, empty where the ware has no value.
    std::vector<std::pair<std::int32_t, std::string>>& Properties() { return properties_; }
    void SetPropsModified() { propsModified_ = true; }
    void SetMarkScanned(bool scanned) { markScanned_ = scanned; }

    // ---- checks ----
    // The first free code: above the largest stored one and not held by a
    // deleted ware whose deletion the office has not confirmed.
    std::int32_t NextFreeCode() const;
    // The change check and its rights; sets Changed() and BaseChanged().
    std::optional<TWareCardStop> CheckChanged(bool force);
    bool Changed() const { return changed_; }
    bool BaseChanged() const { return baseChanged_; }
    // The data checks before a save, in their order.
    std::optional<TWareCardStop> CheckData();
    // What posting the record refuses (negative minimum or optimal quantity).
    std::optional<TWareCardStop> CheckPost() const;

    // The description of the changes (empty presence: nothing to send).
    data::TWareDesc BuildDescription() const;

    // The whole save ("OK"); none when saved, else why it stopped.
    std::optional<TWareCardStop> Save();

    // The question of closing without saving; "" closes at once.
    std::string CloseQuestion();

private:
    void LoadNew();
    void LoadStored();
    void LoadComponents();
    void LoadProperties();
    std::map<std::int32_t, std::string> StoredProperties() const;
    std::string StoredBaseBarcode() const;
    bool BaseFieldsEqual() const;
    bool DetailsDiffer() const;
    void StoreWare();
    void SaveProperties(std::int32_t code);
    void SaveBarcodes(std::int32_t code);
    void SaveComponents(std::int32_t code, bool keep);
    void SaveAnalogs(std::int32_t code);
    void WriteEvents();
    bool Ask(const std::string& question) const;

    TWareCardContext context_;
    data::TShopStorage& storage_;
    bool isNew_ = false;
    std::int32_t wareCode_ = -1;
    std::int32_t groupCode_ = 0;
    std::string groupName_;
    std::int32_t markTypeCode_ = 0;
    std::string caption_;
    TWareCardRecord record_, stored_;
    bool changed_ = false, baseChanged_ = false;
    bool propsModified_ = false, analogsModified_ = false, markScanned_ = false;
    std::vector<TNewWareBarcode> newBarcodes_;
    std::vector<TWareComponent> components_;
    std::set<std::int32_t> removedComponents_;
    std::vector<TWareAnalog> analogs_;
    std::vector<std::pair<std::int32_t, std::string>> properties_;
    // The shop events of one save, written after its commit.
    std::vector<std::function<void(data::TShopEventLog&)>> pendingEvents_;
};

}  // namespace warehouse
