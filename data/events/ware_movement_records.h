// Records of the shop's goods documents: a document (receipt, transfer,
// write-off, external document from the office, assembly of ware sets) is
// a begin record with its head, one record per ware line and an end record.
// Further records delete a document, correct one ware's remainder, report
// the remainders of all wares, tell that a document was received or
// reversed, and keep the bundling (set) composition of wares.
//
// Document ids are 64-bit and print as 16 upper-case hexadecimal digits.
// Each class walks its fields in stream order (Fields, field_io.h) and sets
// the default given at a field (with the version that added it) when the
// version lacks it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/events/event_record.h"
#include "data/events/field_io.h"

namespace data {

// The head of a document.
class TAbstractBeginWareInOutRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    bool isinc = false;
    std::string doc;
    bool ischg = false;        // RVer >= 10
    std::int64_t did = 0;      // RVer >= 10
    std::int32_t osc = 0;      // RVer >= 10
    std::string note;          // RVer >= 10; "not" in the XML form
    rtl::TDateTime docdt;      // the derived records' document date
};

// Type 45: a receipt or transfer of wares began.
class TBeginWareInOutRec : public TAbstractBeginWareInOutRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::BeginWareInOut;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
    // The kind older writers implied by the direction and osc.
    static std::int32_t DerivedDocKind(bool isinc, std::int32_t osc);

    // RVer >= 10 for an incoming document, RVer >= 106 for any.
    std::int64_t sdid = 0;
    std::int32_t idocKind = 0;  // RVer >= 40 (0..11), else derived
    std::string reason;         // RVer >= 40
    // docdt: RVer >= 50
    std::int32_t rsc = 0;       // RVer >= 84
    bool reservedFlag = false;  // RVer >= 106, not printed
};

// Type 52: an external document from the office began.
class TBeginExternalWareInOutRec : public TAbstractBeginWareInOutRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::BeginExternalWareInOut;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    rtl::Currency ndssumm;
    rtl::Currency npsumm;
    rtl::Currency docsumm;
    double retext = 0;
    double retnds = 0;
    double retnp = 0;
    double nds = 0;
    double np = 0;
    bool incnds = false;
    bool incnp = false;
    std::string primdn;          // RVer >= 27
    rtl::TDateTime primdt;       // RVer >= 27, stored as a double
    std::int64_t srcdid = 0;     // RVer >= 29
    // docdt: RVer >= 50
    std::string priminvdn;       // RVer >= 73
    rtl::TDateTime priminvdt;    // RVer >= 73, stored as a double
    bool ndsround = false;       // RVer >= 120
};

// Type 115: production of wares from a set began. Its data has its own
// layout; isinc, ischg and osc stay false and 0.
class TBeginAssembleWareSetInOutRec : public TAbstractBeginWareInOutRec {
public:
    void Fields(TFieldIo& io) override;
    static constexpr RecordType kType = RecordType::BeginAssembleWareSetInOut;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t reserved = 0;  // not printed
};

// A ware line of a document.
class TAbstractWareInOutRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::int32_t wc = 0;
    bool isinc = false;
    double orm = 0;  // remainder before
    double qty = 0;
};

// Type 47: a line of a receipt or transfer.
class TWareInOutRec : public TAbstractWareInOutRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WareInOut;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    double sprc = -1;   // RVer >= 12, stored as money
    double sprc2 = -1;  // RVer >= 127, stored as money, not printed
};

// Type 54: a line of an external document.
class TExternalWareInOutRec : public TAbstractWareInOutRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::ExternalWareInOut;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    rtl::Currency ipr;
    rtl::Currency rpr;
    rtl::Currency orpr;
    bool selfpdef = false;  // RVer >= 38
    double selfp = 0;       // stored only when selfpdef
    double vv = 0;          // RVer >= 102
};

// Type 117: a line of a set assembly.
class TAssembleWareSetInOutRec : public TAbstractWareInOutRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::AssembleWareSetInOut;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    double sprc = -1;  // RVer >= 140
};

// Types 46, 53, 116: a document ended (no data).
class TEndWareInOutRec : public TDataRec {
public:
    void Fields(TFieldIo&) override {}
    static constexpr RecordType kType = RecordType::EndWareInOut;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};
class TEndExternalWareInOutRec : public TDataRec {
public:
    void Fields(TFieldIo&) override {}
    static constexpr RecordType kType = RecordType::EndExternalWareInOut;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};
class TEndAssembleWareSetInOutRec : public TDataRec {
public:
    void Fields(TFieldIo&) override {}
    static constexpr RecordType kType = RecordType::EndAssembleWareSetInOut;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 55: a document was deleted.
class TDeleteWareInOutRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::DeleteWareInOut;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int64_t did = 0;
};

// Type 48: the remainder of one ware was corrected.
class TWareRemainderCorrectionRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WareRemainderCorrection;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t wc = 0;
    double orm = 0;
    double nrm = 0;
};

// Type 95: the remainders of all wares, stored as columns: a count n, then
// data blocks of n 32-bit values each (codes, remainders, and from version
// 133 average cost prices and prices, all in thousandths).
class TWareRemaindersRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintSubRecordsToXml(std::string& out) const override;
    bool HasXmlSubRecords() const override { return count > 0; }
    static constexpr RecordType kType = RecordType::WareRemainders;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t count = 0;  // n <= 0: the record ends after it
    std::vector<std::int32_t> wc;
    std::vector<std::int32_t> wr;
    std::vector<std::int32_t> wsp;  // RVer >= 133, else zeros
    std::vector<std::int32_t> wp;   // RVer >= 133, else zeros
};

// Type 97: production (or return) of a ware set began.
class TWareProductionBegRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WareProductionBeg;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t wbc = 0;
    double amn = 0;
    bool flag = false;  // not printed
};

// Type 98: production (or return) of a ware set ended.
class TWareProductionEndRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::WareProductionEnd;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t wbc = 0;
    bool flag = false;  // not printed
};

// Type 99: a component of a ware set was added or changed.
class TNewBundlingItemRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::NewBundlingItem;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t bc = 0;
    std::int32_t wc = 0;
    double qty = 0;
    std::int32_t flags = 0;
    std::int32_t bwt = 0;  // RVer >= 106
};

// Type 100: a component of a ware set was deleted.
class TDeleteBundlingItemRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::DeleteBundlingItem;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t bc = 0;
    std::int32_t wc = 0;
};

// Type 96: a document was received.
class TDocReceivedRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::DocReceived;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int64_t did = 0;
    std::int32_t dtp = 0;  // document type
};

// Type 114: a document was reversed (or the reversal undone).
class TDocReverseRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::DocReverse;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    bool rev = false;
    std::int64_t id = 0;
    rtl::TDateTime rd;
    std::int32_t dt = 0;
};

// Registers the classes of this group in the record type table.
void RegisterWareMovementRecords();

#define NR_WARE_MOVEMENT_RECORD_VISITS(X)                                 \
    X(TBeginWareInOutRec, VisitBeginWareInOutRec)                         \
    X(TEndWareInOutRec, VisitEndWareInOutRec)                             \
    X(TWareInOutRec, VisitWareInOutRec)                                   \
    X(TWareRemainderCorrectionRec, VisitWareRemainderCorrectionRec)       \
    X(TBeginExternalWareInOutRec, VisitBeginExternalWareInOutRec)         \
    X(TEndExternalWareInOutRec, VisitEndExternalWareInOutRec)             \
    X(TExternalWareInOutRec, VisitExternalWareInOutRec)                   \
    X(TDeleteWareInOutRec, VisitDeleteWareInOutRec)                       \
    X(TWareRemaindersRec, VisitWareRemaindersRec)                         \
    X(TDocReceivedRec, VisitDocReceivedRec)                               \
    X(TWareProductionBegRec, VisitWareProductionBegRec)                   \
    X(TWareProductionEndRec, VisitWareProductionEndRec)                   \
    X(TNewBundlingItemRec, VisitNewBundlingItemRec)                       \
    X(TDeleteBundlingItemRec, VisitDeleteBundlingItemRec)                 \
    X(TDocReverseRec, VisitDocReverseRec)                                 \
    X(TBeginAssembleWareSetInOutRec, VisitBeginAssembleWareSetRec)        \
    X(TEndAssembleWareSetInOutRec, VisitEndAssembleWareSetRec)            \
    X(TAssembleWareSetInOutRec, VisitAssembleWareSetInOutRec)

}  // namespace data
