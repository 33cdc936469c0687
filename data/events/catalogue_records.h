// Changes of the shop's catalogue, written so that the office and the other
// stores can replay them: wares, units, ware groups and alternative groups,
// providers, manufacturers, contractors, countries of origin, barcodes,
// ware properties and their dictionary, the deletion of a configuration
// item, and ware price revaluations (a begin record, one record per ware,
// an end record, and a delete record).
//
// Each class walks its fields in stream order (Fields, field_io.h); fields
// a record's version lacks stay 0, false or empty; the comments give the version that added each later field.
#pragma once

#include <cstdint>
#include <string>

#include "data/events/event_record.h"
#include "data/events/field_io.h"

namespace data {

// Type 56: a ware was added or changed.
class TWareChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WareChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    bool add = false;  // false: changed
    std::int32_t wc = 0;
    std::string wn;
    std::int32_t gc = 0;
    std::int32_t uc = 0;
    bool srv = false;
    double nds = 0;
    double np = 0;
    bool soib = false;          // RVer >= 67
    bool reservedFlag = false;  // RVer >= 83, not printed
    bool efp = false;           // RVer >= 88
    std::int32_t agc = 0;       // RVer >= 95
    std::int32_t mc = 0;        // RVer >= 95
    bool ialc = false;          // RVer >= 95
    std::int32_t awtc = 0;      // RVer >= 95
    double av = 0;              // RVer >= 95
    std::int32_t ai = 0;        // RVer >= 95
    std::string ei;             // RVer >= 98
    std::int32_t oi = 0;        // RVer >= 103
    std::int32_t isd = 0;       // RVer >= 106
    double won = 0;             // RVer >= 106
    bool fi = false;            // RVer >= 113
    std::int32_t eit = 0;       // RVer >= 119
    // RVer >= 123: eight more bytes, always 0, skipped.
};

// Type 57: a unit was added or changed.
class TWareUnitChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WareUnitChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    bool add = false;
    std::int32_t uc = 0;
    std::string un;
    std::string ud;
    std::int32_t flag = 0;  // RVer >= 81, 0 or 1, not printed
};

// Type 58: a ware group was added or changed.
class TWareGroupChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WareGroupChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    bool add = false;
    std::int32_t gc = 0;
    std::int32_t pgc = 0;
    std::string gn;
    std::uint8_t ascp = 0;           // RVer >= 76
    std::int32_t reserved1 = 0;      // RVer >= 116, not printed
    std::uint8_t reservedByte = 0;   // RVer >= 121, not printed
    std::int32_t reserved2 = 0;      // RVer >= 123, not printed
};

// Type 120: an alternative ware group was changed.
class TAltWareGroupChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::AltWareGroupChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t gc = 0;
    std::int32_t pgc = 0;
    std::string gn;
    std::string wm;
    std::string bgm;
};

// Type 59: a configuration item was deleted.
class TDeleteItemRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::DeleteItem;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t it = 0;  // item type
    std::int32_t ic = 0;  // item code
};

// Type 60: a provider was added or changed.
class TProviderChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::ProviderChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    bool add = false;
    std::int32_t pcd = 0;
    std::string pnm;
    bool isfp = false;
    bool iswp = false;
    std::int32_t cid = 0;  // RVer >= 99
    bool isi = false;      // RVer >= 99
};

// Type 111: a manufacturer was added or changed.
class TManufacturerChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::ManufacturerChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    bool ia = false;
    std::int32_t cid = 0;
};

// Type 112: a contractor was added or changed.
class TContractorChangedRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::ContractorChanged;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    bool ia = false;
    std::int32_t id = 0;
    // Name, full name, bank details and the tax and statistics codes.
    std::string n, fn, ba, b, ca, cb, inn, kpp, okpo, okonh, ass, pns, ns;
};

// Type 113: a country of origin was added or changed.
class TWareOriginsChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WareOriginsChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t id = 0;
    std::string n;
    std::string fn;
};

// Type 51: a barcode of a ware was added or changed (no attributes of its
// own in the XML form).
class TNewBarCodeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    static constexpr RecordType kType = RecordType::NewBarCode;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t wc = 0;
    float qty = 0;
    std::int32_t aux = 0;
    std::string bc;
};

// Type 63: a barcode of a ware was deleted.
class TBarcodeDeletedRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::BarcodeDeleted;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t wc = 0;
    std::string bc;
};

// Type 68: an entry of the property dictionary was added or changed.
class TWarePropDictChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WarePropDictChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    bool add = false;
    std::int32_t propc = 0;
    std::string propn;
};

// Type 69: a property of a ware was set (no attributes of its own).
class TNewWarePropRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    static constexpr RecordType kType = RecordType::NewWareProp;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t wc = 0;
    std::int32_t pc = 0;
    std::string value;
};

// Type 70: a property of a ware was deleted.
class TWarePropDeletedRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WarePropDeleted;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t wc = 0;
    std::int32_t pc = 0;
};

// Type 81: a ware price revaluation began.
class TBeginWarePriceChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::BeginWarePriceChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int64_t did = 0;
    rtl::TDateTime dt;
    std::string dno;  // RVer >= 93
};

// Type 49: the price of one ware in a revaluation.
class TWarePriceChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WarePriceChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t wc = 0;
    rtl::Currency oprc;
    rtl::Currency nprc;
    double qty = 0;  // RVer >= 69
};

// Types 82 and 83: a revaluation ended / was deleted.
class TWarePriceDocRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::int64_t did = 0;
};
class TEndWarePriceChangeRec : public TWarePriceDocRec {
public:
    static constexpr RecordType kType = RecordType::EndWarePriceChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};
class TDeleteWarePriceChangeRec : public TWarePriceDocRec {
public:
    static constexpr RecordType kType = RecordType::DeleteWarePriceChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Registers the classes of this group in the record type table.
void RegisterCatalogueRecords();

#define NR_CATALOGUE_RECORD_VISITS(X)                                 \
    X(TWarePriceChangeRec, VisitWarePriceChangeRec)                   \
    X(TNewBarCodeRec, VisitNewBarCodeRec)                             \
    X(TWareChangeRec, VisitWareChangeRec)                             \
    X(TWareUnitChangeRec, VisitWareUnitChangeRec)                     \
    X(TWareGroupChangeRec, VisitWareGroupChangeRec)                   \
    X(TDeleteItemRec, VisitDeleteItemRec)                             \
    X(TProviderChangeRec, VisitProviderChangeRec)                     \
    X(TBarcodeDeletedRec, VisitBarCodeDeletedRec)                     \
    X(TWarePropDictChangeRec, VisitWarePropDictChangeRec)             \
    X(TNewWarePropRec, VisitNewWarePropRec)                           \
    X(TWarePropDeletedRec, VisitWarePropDeletedRec)                   \
    X(TBeginWarePriceChangeRec, VisitBeginWarePriceChangeRec)         \
    X(TEndWarePriceChangeRec, VisitEndWarePriceChangeRec)             \
    X(TDeleteWarePriceChangeRec, VisitDeleteWarePriceChangeRec)       \
    X(TManufacturerChangeRec, VisitManufacturerChangedRec)            \
    X(TContractorChangedRec, VisitContractorChangedRec)               \
    X(TWareOriginsChangeRec, VisitWareOriginsChangedRec)              \
    X(TAltWareGroupChangeRec, VisitAltWareGroupChangeRec)

}  // namespace data
