// Records of the fiscal register worker and of the self-service payment
// terminal: every register operation (a receipt with its ware lines, texts
// and marking data), cash corrections of the register, the report of its
// section totals, and the terminal's orders, refunds and operation results.
//
// Each loader reads the fields of its record's version in stream order and
// sets the stated default for a field the version lacks. Quantities of the
// register are stored as a pair of 4-byte integers, whole units and
// thousandths, and held as whole + thousandths / 1000. Texts print through
// ToXmlStr, also those the original wrote as stored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/events/event_record.h"
#include "data/events/field_io.h"

namespace data {

// Type 61: a cash correction of the register.
class TEcrCorrectionRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::EcrCorrection;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    rtl::Currency sum;
    bool bycash = false;
    std::int32_t sec = 0;  // RVer >= 96; printed only when above 0
};

// Type 75: the section totals of the register.
class TEcrRegistersRec : public TDataRec {
public:
    struct Section {
        std::int32_t sn = 0;
        rtl::Currency sv;
    };

    void Fields(TFieldIo& io) override;
    void PrintSubRecordsToXml(std::string& out) const override;
    bool HasXmlSubRecords() const override { return true; }
    static constexpr RecordType kType = RecordType::EcrRegisters;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::vector<Section> sections;
};

// One ware line of a register operation. The fields after waretype are
// held for the writer and not printed.
struct TWareListForEcr {
    std::int32_t code = 0;
    std::string name;
    std::string unitname;
    double price = 0;
    double pricedsc = 0;  // discounted price
    bool havevat = false;
    double vat = 0;
    double qty = 0;  // quantity pair
    std::int32_t sect = 0;
    std::string ibname;  // text before the line
    std::string ianame;  // text after the line
    std::uint8_t waretype = 0;
    std::uint8_t kind2 = 0;               // a second kind
    std::uint8_t paySubject = 0;          // RVer >= 119
    std::uint8_t payMethod = 0;           // RVer >= 119
    std::int32_t markMode = 0;            // RVer >= 125
    std::string markingCode;              // RVer >= 125
    std::int32_t tag2106Value = 0;        // RVer >= 135
};

// Type 118: one operation of the fiscal register.
class TEcrOperationRec : public TDataRec {
public:
    TEcrOperationRec();
    ~TEcrOperationRec() override;

    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    void PrintSubRecordsToXml(std::string& out) const override;
    bool HasXmlSubRecords() const override { return true; }
    static constexpr RecordType kType = RecordType::EcrOperation;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    // The three text lists, created on first use and owned by the record.
    std::vector<std::string>& GetExtraText();
    std::vector<std::string>& GetDocLines();
    std::vector<std::string>& GetMultiRegOrRetExtraText();

    // A list as one text: each line followed by CR LF.
    static std::string ListText(const std::vector<std::string>* lines);
    // Lines of a text broken at CR LF, LF or CR; a final break adds no line.
    static void SetListText(std::vector<std::string>& lines, std::string_view text);

    std::int32_t id = 0;
    std::string sn;
    std::int32_t trid = 0;
    std::int32_t oper = 0;
    std::int32_t sect = 0;
    std::string wn;
    std::string un;
    std::string qrcode;
    std::int32_t fp = 0;
    std::int32_t prodcode = 0;
    double warepr = 0;
    double wqty = 0;  // quantity pair
    std::int32_t chclose = 0;
    double paidsum = 0;
    std::int32_t an = 0;
    std::vector<TWareListForEcr> wareList;
    bool ismescheck = false;
    double disc = 0;
    std::string egurl;
    std::string egsign;
    bool havevat = false;
    double vat = 0;
    std::int32_t taxst = 0;
    rtl::TDateTime ndt;
    std::int32_t docnum = 0;
    bool dontprntbl = false;
    double sum = 0;
    std::int32_t drwNumber = 0;
    std::string bag;
    std::int32_t heldInt = 0;    // held, not printed
    std::string heldText;        // held, not printed
    std::int32_t opresult = 0;
    std::uint8_t paySubject = 0;       // RVer >= 119, held, not printed
    std::uint8_t payMethod = 0;        // RVer >= 119, held, not printed
    std::int32_t selleragtattr = 0;    // RVer >= 131
    std::string markingcode;           // RVer >= 136
    bool isforreg = false;             // RVer >= 136
    bool ismarkmustbeacpt = false;     // RVer >= 136
    std::int32_t tag2106value = 0;     // RVer >= 136

private:
    // One of the line lists as its text (lines each ended by CR LF).
    static void ListTextFields(TFieldIo& io, std::unique_ptr<std::vector<std::string>>& list);
    std::unique_ptr<std::vector<std::string>> extraText_;
    std::unique_ptr<std::vector<std::string>> docLines_;
    std::unique_ptr<std::vector<std::string>> multiExtraText_;
};

// Base of the terminal's order and refund records.
class TSstTranRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::int32_t ticket = 0;
    std::int32_t pump = 0;
    std::int32_t prod = 0;
    std::int32_t pt = 0;
    std::string card;
    double price = 0;
    std::int32_t qty = 0;
    double summ = 0;
    std::int32_t dt = 0;
    double dv = 0;
};

// Type 103: an order at the self-service terminal.
class TSstOrderRec : public TSstTranRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::SstOrder;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    bool started = false;
};

// Type 104: a refund at the self-service terminal.
class TSstRefundRec : public TSstTranRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::SstRefund;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    double sprice = 0;
    std::int32_t sqty = 0;
    double ssumm = 0;
    std::int32_t sdt = 0;
    double sdv = 0;
};

// Type 105: an operation of the self-service terminal was done.
class TSstOperationDoneRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::SstOperationDone;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t op = 0;
    std::string sn;
};

// Type 106: an operation of the self-service terminal failed.
class TSstOperationFailedRec : public TSstOperationDoneRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::SstOperationFailed;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::string err;
};

// Registers the classes of this group in the record type table.
void RegisterFiscalRecords();

#define NR_FISCAL_RECORD_VISITS(X)                        \
    X(TEcrCorrectionRec, VisitEcrCorrectionRec)           \
    X(TEcrRegistersRec, VisitEcrRegistersRec)             \
    X(TSstOrderRec, VisitSstOrderRec)                     \
    X(TSstRefundRec, VisitSstRefundRec)                   \
    X(TSstOperationDoneRec, VisitSstOperationDoneRec)     \
    X(TSstOperationFailedRec, VisitSstOperationFailedRec) \
    X(TEcrOperationRec, VisitEcrOperation)

}  // namespace data
