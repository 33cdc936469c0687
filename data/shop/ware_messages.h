// The messages of the shop storage: a ware operation (TWareOp with its
// lines TWareForOp), its answer (TWareOpResult), an operation on the
// alternative ware groups (TAltGroupsOp) and a ware description
// (TWareDesc). Auxiliary workstations and the warehouse program send them
// to the main computer over the station link, so their stream forms are
// fixed to the byte; the primitives are those of core::TpsMemStream (int32
// and int64 little-endian, 8-byte doubles, booleans written 1/0 and read
// true only for 1, texts as a 7-bit-group length and 1251 bytes).
//
// Readers take outside input: every count is checked against the bytes
// left before anything is allocated, and damage fails with EInvalidStream
// (or the stream's EReadError at a short end), never with a partial object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/streams/ps_mem_stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant.h"

namespace data {

NR_DECLARE_EXCEPTION(EShopStorageError, rtl::Exception);
NR_DECLARE_EXCEPTION(EInvalidStorageState, EShopStorageError);
NR_DECLARE_EXCEPTION(EInvalidOp, EShopStorageError);
NR_DECLARE_EXCEPTION(EInvalidStream, EShopStorageError);

// One ware line of an operation or of its answer.
struct TWareForOp {
    static constexpr std::int64_t kStreamSize = 29;

    std::int32_t code = -1;
    double quantity = -1.0;  // signed: positive adds stock
    double price = -1.0;     // retail price; negative: none
    double cost = -1.0;      // cost price of this quantity
    bool component = false;  // a component of a bundle sold as a service

    void ImportFromStream(core::TpsMemStream& stream);
    void ExportToStream(rtl::TStream& stream) const;
    bool operator==(const TWareForOp&) const = default;
};

enum TWareOpKind : std::uint8_t {
    wokQuantityChange = 0,
    wokQuantitySet = 1,
    wokPriceSet = 2,
    wokStatChange = 3,
    wokStatChangeReversed = 4,
    wokQuantityReserve = 5,
    wokQuantityRelease = 6,
};

// Change flags of an operation (numbers of the set).
enum TWareOpFlag : std::uint8_t {
    wofQuantity = 0,
    wofRetailPrice = 1,
    wofCostPrice = 2,
    wofIncomeDiscard = 3,      // income and discard instead of the initial remainder
    wofControlRemainders = 4,
    wofReleaseReserved = 5,    // release this workstation's reservations
    wofPriceWhenRunOut = 6,
    wofPriceWhenWasEmpty = 7,
    wofNoRemainderControl = 8,
};
using TWareOpFlags = std::uint16_t;
constexpr TWareOpFlags WareOpFlag(TWareOpFlag f) { return static_cast<TWareOpFlags>(1u << f); }

enum TDocAction : std::uint8_t {
    daNone = 0,
    daWareComings = 1,
    daWareMovings = 2,
    daWareOps = 3,
    daWareCashlessExpenditure = 4,
};

class TWareOp {
public:
    static constexpr std::int32_t kStreamVersion = 1;

    // EInvalidOp when the kind lacks the flags it needs.
    TWareOp(std::uint8_t kind, TWareOpFlags flags);
    // Reads the stream form. The workstation an operation serves is not in
    // it: the storage takes it as an argument of Perform.
    explicit TWareOp(core::TpsMemStream& stream);

    void ExportToStream(rtl::TStream& stream) const;

    TWareForOp& Add();
    const TWareForOp& GetWareAt(std::size_t index) const { return lines.at(index); }
    std::size_t WareCount() const { return lines.size(); }
    bool Has(TWareOpFlag f) const { return (flags & WareOpFlag(f)) != 0; }

    std::uint8_t kind = 0;
    TWareOpFlags flags = 0;
    std::vector<TWareForOp> lines;
    std::uint8_t docAction = daNone;
    std::int32_t docCode = -1;
    bool docComplete = false;
    std::int32_t clientCode = -1;

private:
    void CheckFlags() const;
};

class TWareOpResult {
public:
    TWareOpResult() = default;
    static TWareOpResult CreateFromStream(core::TpsMemStream& stream);
    void ExportToStream(rtl::TStream& stream) const;

    TWareForOp& AddWare(std::int32_t code, double quantity, double price, double cost);
    std::size_t WareCount() const { return lines.size(); }
    const TWareForOp& WareAt(std::size_t index) const { return lines.at(index); }

    bool ok = false;
    std::string errorText;
    std::vector<TWareForOp> lines;
    bool insufficient = false;
};

struct TAltGroupsOp {
    std::int32_t groupCode = 0;
    std::string name;
    std::int32_t wareCode = 0;
    std::int32_t parentCode = 0;
    std::int32_t baseGroupCode = 0;
    std::int32_t kind = 0;  // 0 add ... 6 detach a ware

    static TAltGroupsOp ReadFromStream(core::TpsMemStream& stream);
    void ExportToStream(rtl::TStream& stream) const;
    bool operator==(const TAltGroupsOp&) const = default;
};

struct TBarcodeDesc {
    std::string barcode;
    std::int32_t unitCode = -1;
    double multiplier = 0;
    bool operator==(const TBarcodeDesc&) const = default;
};

struct TWarePropDesc {
    std::int32_t propCode = -1;
    std::string value;
    bool operator==(const TWarePropDesc&) const = default;
};

// Elements of the presence set of a ware description.
enum TWareDescElement : std::uint8_t {
    wdName = 0, wdUnit = 1, wdGroup = 2, wdIsService = 3, wdVat = 4, wdBarcodes = 5, wdProps = 6,
    wdMinRemainder = 7, wdDescription = 8, wdCostPrice = 9, wdOptimalQty = 10, wdDisabled = 11,
    wdHotKey = 12, wdSaleOnlyInBundling = 13, wdEnableFreePrice = 14, wdAnalogGroup = 15,
    wdManufacturer = 16, wdIsAlco = 17, wdAlcoWareType = 18, wdAlcoVolume = 19, wdAlcoImporter = 20,
    wdExtIdentifier = 21, wdOriginId = 22, wdWareType = 23, wdWriteOffNorm = 24, wdForbidIncome = 25,
    wdEcrItemType = 26,
};

struct TWareDesc {
    static constexpr std::int32_t kStreamVersion = 16;

    std::int32_t code = -1;
    std::string name;
    std::int32_t unitCode = -1;
    std::int32_t groupCode = -1;
    bool isService = false;
    double vatRate = -1.0;  // negative: no VAT
    bool keepInternalBarcodes = true;
    bool saleOnlyInBundling = false;
    bool enableFreePrice = false;
    std::vector<TBarcodeDesc> barcodes;
    std::vector<TWarePropDesc> props;
    double minRemainder = -1.0;
    std::string description;
    double costPrice = -1.0;
    double optimalQty = -1.0;
    bool disabled = false;
    std::int32_t hotKey = -1;
    std::uint32_t presence = 0;
    std::int32_t analogGroupCode = -1;
    std::int32_t manufacturerCode = 0;
    bool isAlco = false;
    std::int32_t alcoWareTypeCode = 0;
    double alcoVolume = 0;
    std::int32_t alcoImporterCode = 0;
    std::string extIdentifier;
    std::int32_t originId = 0;
    std::int32_t wareType = 0;
    double writeOffNorm = 0;
    bool forbidIncome = false;
    std::int32_t ecrItemType = 0;

    static TWareDesc ReadFromStream(core::TpsMemStream& stream);
    void ExportToStream(rtl::TStream& stream) const;

    bool Has(TWareDescElement e) const { return (presence & (1u << e)) != 0; }
    void Include(TWareDescElement e) { presence |= 1u << e; }
    // The VAT rate; Null when negative.
    rtl::Variant VNDS() const;
    bool operator==(const TWareDesc&) const = default;
};

}  // namespace data
