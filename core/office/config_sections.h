// Configuration packages in their stream form. The office sends a station
// its dictionaries as a run of sections; a section header (id, dictionary
// version, block count, the blocks, and the resync flag from package
// version 11) carries the rows of one dictionary as blocks. The station
// sends back the dictionaries it edits itself (tank trucks, clients'
// loading points) the same way in a configuration change package. Every
// field here is a stored format shared with the office and with older
// stations: widths, order and the version conditions are theirs, and the
// encodings are not self-describing, so a block is only read back with the
// package version it was written with.
//
// Package framing:
//   configuration package   [int32 0][int32 v] sections..., or (the first
//                           format, v = 0) sections from the first byte;
//                           no section count, no end marker
//   compressed form         int32 plain size n (0 < n < 0x10000000), then a
//                           zlib stream of exactly n bytes
//   change package          [int32 v] sections...
//
// Each block has one field walk (Fields) that both reads and writes it, so
// what Read takes for a version is by construction what Write puts. Fields
// a version lacks keep the defaults the members start with; sections read
// into fresh blocks, so those defaults are what a reader gets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace core {

class TStreamWrapper;

// The newest configuration package version this code reads and writes.
inline constexpr std::int32_t kConfigPackageVersion = 80;
// A compressed package's plain size must lie below this.
inline constexpr std::int32_t kMaxConfigPackageSize = 0x10000000;

inline constexpr std::int32_t kCouponSectionId = 0x0C000002;
inline constexpr std::int32_t kTankTruckSectionId = 0x0C000104;
inline constexpr std::int32_t kProdDiscountSectionId = 0x0C000304;
inline constexpr std::int32_t kTradeObjectSectionId = 0x0C000404;
inline constexpr std::int32_t kGivenCouponsSectionId = 0x0C000504;
inline constexpr std::int32_t kWarePropSectionId = 0x0C000604;
inline constexpr std::int32_t kFuelInventoryScheduleSectionId = 0x0C00070A;
inline constexpr std::int32_t kTankParamSectionId = 0x0C00080A;
inline constexpr std::int32_t kClientSectionId = 0x0C111103;
inline constexpr std::int32_t kOperatorSectionId = 0x0C222202;
inline constexpr std::int32_t kProviderSectionId = 0x0C333302;
inline constexpr std::int32_t kWareSectionId = 0x0C444402;
inline constexpr std::int32_t kProductPriceSectionId = 0x0C555502;
inline constexpr std::int32_t kCardBlackListSectionId = 0x0C666603;
inline constexpr std::int32_t kCalTableSectionId = 0x0C777702;
inline constexpr std::int32_t kWareUnitSectionId = 0x0C888802;
inline constexpr std::int32_t kProductSectionId = 0x0C999902;
inline constexpr std::int32_t kAccountSectionId = 0x0CAAAA03;
inline constexpr std::int32_t kClosedAccountsSectionId = 0x0CBBBB03;
inline constexpr std::int32_t kWareGroupSectionId = 0x0CCCCC03;
inline constexpr std::int32_t kDeletedItemsSectionId = 0x0CDDDD03;
inline constexpr std::int32_t kFuelDriverSectionId = 0x0CEEEE04;
inline constexpr std::int32_t kWarePriceSectionId = 0x0CFFFF04;
inline constexpr std::int32_t kActLimitSectionId = 0x0D000001;
inline constexpr std::int32_t kJobSectionId = 0x0D000002;
inline constexpr std::int32_t kTankMeasureTimesSectionId = 0x0D000003;
inline constexpr std::int32_t kDscCardStopListSectionId = 0x0D000004;
inline constexpr std::int32_t kDelayedCardAddSectionId = 0x0D000005;
// Carries no blocks: its version field is the ware list version.
inline constexpr std::int32_t kWareListVersionSectionId = 0x0D000006;
inline constexpr std::int32_t kTradeObjGroupSectionId = 0x0D000007;
inline constexpr std::int32_t kTradeObjGroupingSectionId = 0x0D000008;
inline constexpr std::int32_t kBonusAddSchemaSectionId = 0x0D000009;
inline constexpr std::int32_t kDiscountSchemaSectionId = 0x0D00000A;
inline constexpr std::int32_t kCardCategorySectionId = 0x0D00000B;
inline constexpr std::int32_t kDelayedBonusAddSectionId = 0x0D00000C;
inline constexpr std::int32_t kCommonOptionsSectionId = 0x0D00000D;
inline constexpr std::int32_t kTankBookRemainderOffsetsSectionId = 0x0D00000E;
inline constexpr std::int32_t kManufacturersSectionId = 0x0D00000F;
inline constexpr std::int32_t kContractorsSectionId = 0x0D000010;
inline constexpr std::int32_t kAlcoWareTypeSectionId = 0x0D000011;
inline constexpr std::int32_t kFuelBasesSectionId = 0x0D000012;
inline constexpr std::int32_t kSSTRepaidSectionId = 0x0D000013;
inline constexpr std::int32_t kAltWareGroupSectionId = 0x0D000014;

// Every section id a package may carry, in the order of their ids.
const std::vector<std::int32_t>& ConfigSectionIds();
// The name under which the installer keeps the dictionary's version
// ("WareTableVer"...); empty for the price sections, which have none;
// raises "Corrupted config" for an id not in the table.
std::string_view ConfigSectionVersionKey(std::int32_t id);
// Whether the installer applies only the section's first block, which
// holds the whole list.
bool ConfigSectionIsFirstBlockOnly(std::int32_t id);

// One walk over a block's fields, reading or writing in the encodings of
// the package (little-endian; Str = int32 length and 1251 bytes, ShortStr =
// varlen length and 1251 bytes, Len = unsigned LEB128 of 32 bits).
class TConfigIo {
public:
    TConfigIo(TStreamWrapper& stream, bool reading) : stream_(stream), reading_(reading) {}
    bool Reading() const { return reading_; }
    TStreamWrapper& Stream() { return stream_; }

    void Int(std::int32_t& v);
    void Int64(std::int64_t& v);
    void Word(std::uint16_t& v);
    void Byte(std::uint8_t& v);
    void Bool(bool& v);
    void Dbl(double& v);
    void DateTime(rtl::TDateTime& v);
    void Curr(rtl::Currency& v);
    void Str(std::string& v);
    void ShortStr(std::string& v);
    void Len(std::uint32_t& v);
    // A date held as a date-time of whole days and sent as an int32 day
    // count, rounded to the nearest day.
    void WholeDays(rtl::TDateTime& v);
    // A count in the stream, an int32 that a byte holds in the block.
    void IntAsByte(std::uint8_t& v);
    // Count as uvarint, then each value as a 64-bit unsigned LEB128 of the
    // value sign-extended (a negative one takes ten bytes).
    void UVarIntList(std::vector<std::int32_t>& v);
    // int32 count, then int32 values.
    void IntList(std::vector<std::int32_t>& v);

    // An int32 count (a negative one reads as none), then each item by each.
    template <class T, class F>
    void List(std::vector<T>& items, F&& each)
    {
        std::int32_t n = static_cast<std::int32_t>(items.size());
        Int(n);
        Items(items, n, each);
    }
    // The same with a varlen count.
    template <class T, class F>
    void VarList(std::vector<T>& items, F&& each)
    {
        std::uint32_t n = static_cast<std::uint32_t>(items.size());
        Len(n);
        Items(items, n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(n), each);
    }

private:
    // Items are read one by one up to the count: a damaged count ends in a
    // read error at the end of the stream, never in one huge allocation.
    template <class T, class F>
    void Items(std::vector<T>& items, std::int32_t n, F& each)
    {
        if (reading_) {
            items.clear();
            for (std::int32_t i = 0; i < n; ++i) {
                items.emplace_back();
                each(items.back());
            }
        } else {
            for (T& item : items) each(item);
        }
    }

    TStreamWrapper& stream_;
    bool reading_;
};

class TConfigBlock {
public:
    virtual ~TConfigBlock() = default;
    // Reads exactly the fields that version v carries; the rest keep their
    // defaults.
    void Read(TStreamWrapper& stream, std::int32_t v);
    // Writes exactly what Read with the same v reads.
    void Write(TStreamWrapper& stream, std::int32_t v) const;

    // Where the block's data began in the stream it was read from.
    std::int64_t startPosition = 0;

protected:
    // The one walk of the block's fields for version v. Writing walks a
    // const block: the walk only reads the members then.
    virtual void Fields(TConfigIo& io, std::int32_t v) = 0;
};

class TIdNameConfigBlock : public TConfigBlock {
public:
    std::int32_t id = 0;
    std::string name;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

// ---- Station dictionaries ----

// Id and name, nothing more.
class TWarePropConfigBlock : public TIdNameConfigBlock {};
class TManufacturersConfigBlock : public TIdNameConfigBlock {};  // id: the contractor
class TAlcoWareTypeConfigBlock : public TIdNameConfigBlock {};
class TFuelBasesConfigBlock : public TIdNameConfigBlock {};
class TJobConfigBlock : public TIdNameConfigBlock {};

class TOperatorConfigBlock : public TIdNameConfigBlock {
public:
    rtl::TDateTime birthDate;
    std::string tableNumber, iButtonId;
    std::int32_t jobId = 0;
    std::string inn;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TProviderConfigBlock : public TIdNameConfigBlock {
public:
    bool isFuelProvider = true;
    bool isWareProvider = false;
    std::int32_t contractorId = -1;
    bool isImporter = false;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TContractorsConfigBlock : public TIdNameConfigBlock {
public:
    std::string fullName;
    bool isOurFirm = false;
    std::string bankAccount, bank, corrAccount, corrBank, inn, kpp, okpo, okonh, address, phones;
    std::string unstored[4];  // four texts the station does not keep
    std::string note;
    std::string legalAddress, director, directorJob, chiefAccountant;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TTradeObjectConfigBlock : public TIdNameConfigBlock {
public:
    std::uint8_t objType = 0;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TTradeObjGroupConfigBlock : public TConfigBlock {
public:
    std::int32_t groupId = 0;
    std::string groupName;
    std::int32_t parentGroupId = 0;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TTradeObjGroupingConfigBlock : public TConfigBlock {
public:
    std::vector<std::int32_t> tradeObjIds, groupIds;  // parallel
    void SetCount(std::size_t n);
    std::size_t Count() const { return tradeObjIds.size(); }

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TProductConfigBlock : public TIdNameConfigBlock {
public:
    std::int32_t reserved = 0;
    std::int32_t fuelType = 0;
    double minDensity = 0, maxDensity = 0;  // not above 0: none
    std::string equivCodes;
    double maxInputDensityDelta = 0;
    bool hasNameForCheck = false;  // the package carried the field
    std::string nameForCheck;      // "-": clear it
    std::string fuelClasses;       // "-": clear it
    double vat = -1.0;             // negative: none
    std::uint8_t taxSystem = 0;
    std::uint8_t ecrItemType = 0;
    double avgDensity = 0;
    std::string fullName;
    std::int32_t agentAttribute = 0;
    std::int32_t agentOwnerContractorId = -1000;  // -1000: none

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

// Fuel product prices (0x0C555502) and ware retail prices (0x0CFFFF04).
class TPriceConfigBlock : public TConfigBlock {
public:
    std::int32_t code = 0;
    rtl::Currency price;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TProdDiscountConfigBlock : public TConfigBlock {
public:
    struct TGroupDiscount {
        std::int32_t productCode = 0;
        std::int32_t discountGroup = 0;
        std::uint8_t discountType = 0;
        double discountValue = 0;
    };
    struct TQtyDiscount {
        std::int32_t productCode = 0;
        std::int32_t startQty = 0;
        std::uint8_t discountType = 0;
        double discountValue = 0;
        std::int32_t startTime = 0, endTime = 0;  // seconds since midnight
        std::int32_t startDate = 0, endDate = 0;  // whole days; 0: none
        std::int32_t weekDaysMask = 127;
        bool allowCombining = false;
        std::uint8_t thresholdType = 0;
    };
    std::vector<TGroupDiscount> groupDiscounts;
    std::vector<TQtyDiscount> qtyDiscounts;
    TGroupDiscount& AddGrpDiscount() { return groupDiscounts.emplace_back(); }
    TQtyDiscount& AddPropDiscount() { return qtyDiscounts.emplace_back(); }

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TTankParamConfigBlock : public TConfigBlock {
public:
    std::int32_t tankNo = 0;
    std::int32_t flags = 0;  // which optional fields follow
    double relativeMeasurementError = 0;
    std::int32_t pipelineVolume = 0;
    bool disableManualInput = false;
    double lmCorrection = 0, densityCorrection = 0;
    // Flag n (from 1) is bit n-1.
    bool GetFlag(int n) const { return n >= 1 && n <= 32 && ((static_cast<std::uint32_t>(flags) >> (n - 1)) & 1u); }

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TTankMeasureTimesConfigBlock : public TConfigBlock {
public:
    std::string times;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TCalTableConfigBlock : public TConfigBlock {
public:
    std::int32_t tankNo = 0;
    std::vector<std::int32_t> levels, volumes;  // parallel
    void SetCount(std::size_t n);
    std::size_t Count() const { return levels.size(); }

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TFuelInventoryScheduleConfigBlock : public TConfigBlock {
public:
    std::int32_t inventoryType = 0;
    std::int32_t timeKey = 0;
    bool isEnabled = false;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TTankBookRemainderOffsetsConfigBlock : public TConfigBlock {
public:
    struct TOffset {
        std::int32_t tankNo = 0;
        std::int32_t flags = 0;  // bit 0: book offsets apply; bit 1: remainder offset applies
        double bookRemainderOffset = 0, bookWeightOffset = 0, remainderOffset = 0;
    };
    std::vector<TOffset> offsets;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TTankTruckConfigBlock : public TIdNameConfigBlock {
public:
    struct TSection {
        std::int32_t volume = 0;
        std::int32_t orificeDiameter = 0;  // below 1: none
    };
    // id is the truck's code, name its car number.
    std::int32_t calibratedVol = 0;             // 0: none
    double relativeMeasurementError = 0;        // at most 1e-6: none
    std::int32_t orificeDiameter = 0;           // of a one-section truck
    bool isTrailer = false;
    std::int32_t sectionCount = 0;              // not above 0: none
    std::int32_t orificeType = 0;
    std::int32_t orificeWidth = 0;
    std::int32_t orificeHeight = 0;
    std::string model;
    std::string cbrCertNumber;
    rtl::TDateTime cbrCertExpireDate;           // whole days; 0: none
    std::string licenseNumber;
    rtl::TDateTime licenseExpireDate;           // whole days; 0: none
    std::vector<TSection> sections;

    void AppendSection(std::int32_t volume, std::int32_t orificeDiameter);

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TFuelDriverConfigBlock : public TIdNameConfigBlock {
public:
    std::string docSeries, docNumber;
    rtl::TDateTime docIssueDate;  // whole days; 0: none
    std::string docIssuer;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TCommonOptionsConfigBlock : public TConfigBlock {
public:
    std::string checkAdvertisingText;  // at most 1000 characters

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TSSTRepaidConfigBlock : public TConfigBlock {
public:
    std::string receiptId;
    rtl::TDateTime repaidDate;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TDeletedItemsConfigBlock : public TConfigBlock {
public:
    struct TItem {
        std::int32_t kind = 0;
        std::int32_t code = 0;
    };
    std::vector<TItem> items;
    // The i-th kind, as the byte the receivers compare, and code.
    std::pair<std::uint8_t, std::int32_t> Get(std::size_t i) const
    {
        return {static_cast<std::uint8_t>(items.at(i).kind), items.at(i).code};
    }

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

// ---- Wares ----

class TWareConfigBlock : public TIdNameConfigBlock {
public:
    struct TBarCode {
        std::string barCode;
        std::int32_t unitCode = 0;
        double multiplier = 0;
    };
    struct TProp {
        std::int32_t propId = 0;
        std::string value;
    };
    struct TBundling {
        std::int32_t wareCode = 0;
        double amount = 0;
        std::int32_t flags = 0;
    };
    std::int32_t groupCode = 0;
    std::int32_t unitCode = 0;
    std::string oldText;  // the first formats only
    bool isService = false;
    double nds = 0, np = 0;  // negative: none
    std::vector<TBarCode> barCodes;
    std::vector<TProp> props;
    std::vector<TBundling> bundling;
    bool saleOnlyInBundling = false;
    bool isDisabled = false;
    bool enableFreePrice = false;
    double price = 0;  // applied when above 0
    std::int32_t ecrSection = 0, cashlessEcrSection = 0;
    // 0 no change, 1 initial remainder, 2 quantity to add, 3 current remainder.
    std::uint8_t remainderKind = 0;
    double remainderQty = 0;
    std::int32_t analogGroupCode = -1;
    std::int32_t manufacturerCode = -1000;
    bool isAlco = false;
    std::int32_t alcoWareTypeCode = 0;
    double alcoVolume = 0;
    std::int32_t alcoImporterCode = -1;
    std::string extIdentifier;
    std::int32_t originId = 0;
    std::int32_t wareType = 0;
    double reservedDouble = 0;
    bool forbidIncome = false;
    std::int32_t ecrItemType = 0;

    void AddProp(std::int32_t propId, const std::string& value) { props.push_back({propId, value}); }
    void AddBundling(std::int32_t wareCode, double amount, std::int32_t flags) { bundling.push_back({wareCode, amount, flags}); }

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TWareUnitConfigBlock : public TIdNameConfigBlock {
public:
    std::string description;
    std::int32_t isPiece = 0;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TWareGroupConfigBlock : public TIdNameConfigBlock {
public:
    std::int32_t parentGroupCode = 0;
    std::uint8_t allowSmartCardPayment = 0;  // 0 not set, 1 no, 2 yes
    std::uint8_t taxSystem = 0;              // above 6 is read and written as 0
    std::uint8_t isMarkable = 0;
    std::int32_t markTypeCode = 0;
    std::int32_t agentAttribute = -1;
    bool anotherEcr = false;
    std::uint8_t notAutoChangePrice = 0;
    std::int32_t agentOwnerContractorId = -1000;
    rtl::TDateTime withoutEnteringMarkDate;  // below 1: none

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TAltWareGroupConfigBlock : public TIdNameConfigBlock {
public:
    std::int32_t parentCode = 0;
    // Decimal codes separated by any non-digit characters.
    std::string baseGroups, wares;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

// ---- Cards, clients and accounts ----

class TCouponConfigBlock : public TIdNameConfigBlock {
public:
    struct TSeries {
        std::int32_t seriesId = 0;
        std::int32_t productCode = 0;
        std::string series;
        std::int32_t nominal = 0;
    };
    struct TDiscount {
        std::int32_t productCode = 0;
        std::int32_t discountType = 0;
        double discountValue = 0;
    };
    bool inLiters = false;
    std::string nominals;
    std::string inputMask;
    bool numberingBySeries = false;
    bool manualInput = false;
    std::vector<TSeries> series;
    bool isCard = false;
    std::string advText;
    bool dontPrintChecks = false;
    std::vector<TDiscount> discounts;
    bool isHidden = false;
    std::int32_t ecrSection = 0;
    bool dontSearchInGivenCoupons = false;
    bool useCreditRpt = false;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TGivenCouponsConfigBlock : public TConfigBlock {
public:
    std::int32_t recId = 0;
    std::int32_t clientCode = 0;
    std::uint16_t seriesId = 0;
    std::int32_t firstNumber = 0, lastNumber = 0;
    rtl::TDateTime startDate, endDate;  // 0: none
    double unstored = 0;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TCardBlackListConfigBlock : public TConfigBlock {
public:
    std::vector<std::int32_t> cardNumbers, arrestFlags;  // parallel; 1: arrest the card
    void SetCount(std::size_t n);
    std::size_t Count() const { return cardNumbers.size(); }
    bool ShouldBeArrested(std::size_t i) const { return arrestFlags.at(i) == 1; }

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TDscCardStopListConfigBlock : public TConfigBlock {
public:
    struct TRange {
        std::int32_t recId = 0, cardType = 0, firstNumber = 0, lastNumber = 0;
    };
    std::vector<TRange> ranges;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TDelayedCardAddConfigBlock : public TConfigBlock {
public:
    struct TAdd {
        std::int32_t recId = 0;
        std::int32_t accountNumber = 0;
        rtl::TDateTime endDate;  // below 1: none
        std::int32_t wordA = 0, wordB = 0;
        double amount = 0;
    };
    std::vector<TAdd> adds;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TDelayedBonusAddConfigBlock : public TConfigBlock {
public:
    struct TAdd {
        std::int32_t accountNumber = 0;
        std::int32_t globalId = 0;
        std::string addData;
    };
    std::vector<TAdd> adds;
    const TAdd& Get(std::size_t i) const { return adds.at(i); }

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TCardCategoresConfigBlock : public TConfigBlock {
public:
    std::int32_t id = 0;
    std::string name;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

// The tail both schema blocks share.
class TSchemaConfigBlock : public TConfigBlock {
public:
    struct TCardRange {
        std::int32_t id = 0, schemaId = 0, firstCardNumber = 0, lastCardNumber = 0;
    };
    struct TWare {
        std::int32_t id = 0, schemaId = 0, wareCode = 0, recordType = 0;
    };
    struct TPaymentType {
        std::int32_t id = 0, schemaId = 0, paymentType = 0;
    };
    struct TTimeLimit {
        std::int32_t id = 0, schemaId = 0;
        std::uint8_t limitType = 0, wkDay = 0;
        rtl::TDateTime limitDate, timeBeg, timeEnd;
    };
    std::vector<TCardRange> cardRanges;
    std::vector<TWare> wares;
    std::vector<TPaymentType> paymentTypes;

    TCardRange& AddCardRange() { return cardRanges.emplace_back(); }
    TWare& AddWare() { return wares.emplace_back(); }
    TPaymentType& AddPaymentType() { return paymentTypes.emplace_back(); }

protected:
    void CardRanges(TConfigIo& io);
    void WaresAndPaymentTypes(TConfigIo& io);
    static void TimeLimits(TConfigIo& io, std::vector<TTimeLimit>& limits);
};

class TBonusAddSchemaBlock : public TSchemaConfigBlock {
public:
    struct TSchema {
        std::int32_t schemaId = 0;
        rtl::TDateTime dateBegin, dateEnd;
        std::string defaultFormula;
        std::uint8_t saleType = 0;
        std::int32_t cardCategory = 0;
    };
    struct TPurseFormula {
        std::int32_t schemaId = 0, purseCode = 0;
        std::string formula;
    };
    std::vector<TSchema> schemas;
    std::vector<TPurseFormula> purseFormulas;
    std::vector<TTimeLimit> timeLimits;

    TSchema& AddBonusAddSchema() { return schemas.emplace_back(); }
    TPurseFormula& AddPurseFormula() { return purseFormulas.emplace_back(); }
    TTimeLimit& AddTimeLimit() { return timeLimits.emplace_back(); }

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TDiscountSchemBlock : public TSchemaConfigBlock {
public:
    struct TSchema {
        std::int32_t schemaId = 0;
        rtl::TDateTime dateBegin, dateEnd;
        std::uint8_t discountType = 0;
        std::int32_t cardCategory = 0;
        std::uint8_t saleType = 0;
        std::string borderFormula, bonusToBorderFormula;
        bool isBonusDiscount = false;
        bool dynamicDiscountCalc = false;
    };
    struct TTable {
        std::int32_t tableId = 0, schemaId = 0, purseCode = 0, border = 0;
        double defaultDiscountValue = 0;
        std::string formula;
    };
    struct TBorderValue {
        std::int32_t id = 0, tableId = 0, border = 0;
        double discount = 0;
    };
    std::vector<TSchema> schemas;
    std::vector<TTimeLimit> timeLimits;
    std::vector<TTable> tables;
    std::vector<TBorderValue> borderValues;

    TSchema& AddDiscountSchema() { return schemas.emplace_back(); }
    TTimeLimit& AddTimeLimit() { return timeLimits.emplace_back(); }
    TTable& AddCalcDiscountTable() { return tables.emplace_back(); }
    TBorderValue& AddBorderValue() { return borderValues.emplace_back(); }

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TClientConfigBlock : public TIdNameConfigBlock {
public:
    struct TDiscount {
        std::uint8_t productCode = 0;
        std::uint8_t discountType = 0;
        double discount = 0;
        rtl::TDateTime startDate, endDate;  // 0: none
    };
    struct TLoadingPoint {
        std::int32_t id = 0;
        std::string gid;
        std::string nameAndAddress;
        bool isRrStation = false;
    };
    // id is the client's code, name its name.
    bool inStopList = false;
    std::vector<TDiscount> discounts;
    bool isDisabled = false;
    bool isOurFirm = false;
    std::int32_t tradeObjectId = -1;  // -1: none
    std::string bankAccount, bank, corrAccount, corrBank, inn, okpo, okonh, address, phones;
    std::vector<std::int32_t> productStopList;
    bool useCreditRpt = false;
    std::int32_t contractorId = 0;
    std::vector<TLoadingPoint> loadingPoints;
    // Two code lists the office sends that the station does not keep.
    std::vector<std::int32_t> firstCodes, secondCodes;

    void AppendLoadingPoint(std::int32_t id, const std::string& gid, bool isRrStation,
                            const std::string& nameAndAddress);

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TAccountConfigBlock : public TIdNameConfigBlock {
public:
    std::int32_t clientCode = 0;  // one byte in packages of version 0
    std::uint8_t accountType = 0;
    std::uint8_t productCode = 0;
    double monthlyLimit = 0;
    std::string carNumber;
    double discount = 0;
    bool byCard = false;
    bool isBlocked = false;
    bool isVehicleAccount = false;
    std::string externalId;
    double dailyLimit = -1.0;
    std::string carName, ownerName;

    virtual bool IsV4Up() const { return false; }

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TClosedAccountsConfigBlock : public TConfigBlock {
public:
    std::vector<std::int32_t> accountNumbers;

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

class TActLimitConfigBlock : public TConfigBlock {
public:
    std::int32_t recId = 0;
    std::int32_t accountNumber = 0;
    std::int32_t productCode = 0;
    std::uint16_t limitType = 0;
    std::int32_t limitValue = 0;
    rtl::TDateTime startTime, endTime;  // end 0: none

protected:
    void Fields(TConfigIo& io, std::int32_t v) override;
};

// ---- Sections and packages ----

class TConfigSection {
public:
    // Stores the id and chooses the block kind; an id without a block kind
    // raises "Corrupted config". The ware list version section keeps the
    // block kind it had: it carries no blocks.
    void SetSectionID(std::int32_t id);
    std::int32_t SectionID() const { return id_; }

    std::int32_t version = 0;
    bool resync = false;
    // Where Read began in its stream.
    std::int64_t startPosition = 0;

    // A new block of the section's kind after the last one.
    TConfigBlock& Append();
    // Append as the block kind the caller knows the section has; a section
    // of another kind raises.
    template <class TBlock>
    TBlock& AppendAs();

    // Blocks that took no bytes at the package's version are all alike
    // (nothing of the stream tells them apart): Read keeps one and counts
    // the others as the same block, so a count in the package costs no
    // memory for them. Block(i) gives that one block for each of them.
    std::size_t Count() const { return blocks_.size(); }
    const TConfigBlock& Block(std::size_t i) const { return *blocks_.at(i); }
    // The block as the kind the caller knows the section has; raises
    // "Corrupted config" for another kind.
    template <class TBlock>
    const TBlock& BlockAs(std::size_t i) const;
    void Clear() { blocks_.clear(); }
    // Drops the blocks that are the block before them again (those Read
    // shares), so that what is installed from them is done once; the
    // number dropped.
    std::size_t DropRepeats();

    // Clears the section and reads one from the stream with package version v.
    void Read(TStreamWrapper& stream, std::int32_t v);
    void Write(TStreamWrapper& stream, std::int32_t v) const;

private:
    std::unique_ptr<TConfigBlock> MakeBlock() const;
    TConfigBlock& Adopt(std::unique_ptr<TConfigBlock> block);

    std::unique_ptr<TConfigBlock> (*make_)() = nullptr;
    std::int32_t id_ = 0;
    std::vector<std::shared_ptr<TConfigBlock>> blocks_;
};

// Raises "Corrupted config" unless the block is the kind asked for.
void CheckConfigBlockKind(bool matches);

template <class TBlock>
TBlock& TConfigSection::AppendAs()
{
    std::unique_ptr<TConfigBlock> block = MakeBlock();
    TBlock* typed = dynamic_cast<TBlock*>(block.get());
    CheckConfigBlockKind(typed != nullptr);
    Adopt(std::move(block));
    return *typed;
}

template <class TBlock>
const TBlock& TConfigSection::BlockAs(std::size_t i) const
{
    const TBlock* typed = dynamic_cast<const TBlock*>(&Block(i));
    CheckConfigBlockKind(typed != nullptr);
    return *typed;
}

// Reads a package's sections one after another up to the end of the
// stream, into one section object the caller reuses.
class TConfigPackageReader {
public:
    enum class Kind { Config, Changes };
    // Reads the header. A configuration package without one is of version
    // 0 and is read from the start; a version above the newest raises
    // "Версия конфигурации %d старше поддерживаемой версии %d", a negative
    // one "Corrupted config".
    explicit TConfigPackageReader(TStreamWrapper& stream, Kind kind = Kind::Config);
    std::int32_t Version() const { return version_; }
    // False at the end of the stream; a stream that ends inside a section
    // raises its read error, an unknown id "Corrupted config".
    bool Next(TConfigSection& section);

private:
    TStreamWrapper& stream_;
    std::int32_t version_ = 0;
};

// The plain bytes of a configuration package of version v (v = 0: the
// first format, without header) or of a change package.
std::string WriteConfigPackage(const std::vector<const TConfigSection*>& sections,
                               std::int32_t v = kConfigPackageVersion);
std::string WriteConfigChangePackage(const std::vector<const TConfigSection*>& sections,
                                     std::int32_t v = kConfigPackageVersion);

// The compressed form of a package's plain bytes.
std::string CompressConfigPackage(std::string_view plain);
// The plain bytes of a compressed package. False (plain left empty) when
// its size field is 0, negative or not below kMaxConfigPackageSize: such a
// package is ignored. A zlib stream that is damaged, cut, or does not
// inflate to exactly the size raises "Corrupted config".
bool InflateConfigPackage(std::string_view compressed, std::string& plain);

}  // namespace core
