// Records the workstation program writes about itself and its computer:
// program start and exit, exceptions and information messages, entry into
// the configurator, clock corrections, power and temperature states, staff
// identifiers and work-time tables, audit messages, imported data packages
// and lost data, internal data of the application and report images.
//
// Types 41, 42, 67 and 91 are the ones TEventLog writes ready-made, through
// the same field walks (Fields, field_io.h) the reader runs. Texts print through
// ToXmlStr, also those the original wrote as stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/events/event_record.h"
#include "data/events/field_io.h"

namespace data {

// Type 14: the program started.
class TProgStartRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::ProgStart;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t code = 0;
    std::uint8_t startKind = 0;  // RVer >= 63: 1 or 2; held, not printed
};

// Type 15: the program quit.
class TProgQuitRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    static constexpr RecordType kType = RecordType::ProgQuit;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int64_t quitValue = 0;  // RVer >= 62; held, not printed
};

// Base of the exception and information records: the message text.
class TApplicationMessageRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::string msg;
};

// Type 41: an exception in the program.
class TApplicationExceptionRec : public TApplicationMessageRec {
public:
    static constexpr RecordType kType = RecordType::ApplicationException;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 42: an information message.
class TApplicationInfoRec : public TApplicationMessageRec {
public:
    static constexpr RecordType kType = RecordType::ApplicationInfo;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 44: the configurator was entered.
class TConfigEntryRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::ConfigEntry;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    rtl::TDateTime dt;
};

// Type 84: the power state changed.
class TPowerStateChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::PowerStateChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint8_t ops = 0;  // old power state
    std::uint8_t nps = 0;  // new power state
};

// Type 121: the temperature state changed.
class TTemperatureStateChangeRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::TemperatureStateChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint8_t ots = 0;
    std::uint8_t nts = 0;
};

// Type 85: a staff identifier was presented.
class TIDEntryRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::IDEntry;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int64_t id = 0;
    std::int32_t pid = 0;  // person
};

// Type 86: the computer's clock was changed.
class TTimeChangeRec : public TDataRec {
public:
    static constexpr const char* kManualCorrection = "ручная корректировка";

    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::TimeChange;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    rtl::TDateTime ot;
    rtl::TDateTime nt;
    std::string reason;  // RVer >= 88, else kManualCorrection; not printed
};

// Type 91: a message of the security (audit) log.
class TAuditLogMessageRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::AuditLogMessage;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint8_t mt = 0;  // 0 information, 1 warning, 2 error
    std::string msg;
};

// Base of the service records (object key 0x50000).
class TSrvDataRec : public TDataRec {
public:
    std::int32_t ObjType() const override { return 0x50000; }
};

// Type 26: a data package was imported.
class TDataImportRec : public TSrvDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::DataImport;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::int32_t dsid = 0;  // package id
    std::int32_t dssz = 0;  // package size
    std::int32_t dsvr = 0;  // package version
};

// Type 27: data were lost; `lt` is the set of lost kinds.
class TDataLossageRec : public TSrvDataRec {
public:
    enum : std::uint8_t {
        kRealization = 1,
        kInput = 2,
        kStats = 4,
        kRelayStart = 8,
        kRelayEnd = 16,
        kListRealization = 32,
    };

    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::DataLossage;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
    // The names of the set bits, in bit order, joined by ", ".
    static std::string LostKindsText(std::uint8_t lt);

    std::uint8_t lt = 0;
};

// Type 28: critical data were lost; a data lossage's data.
class TCriticalDataLossageRec : public TDataLossageRec {
public:
    static constexpr RecordType kType = RecordType::CriticalDataLossage;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;
};

// Type 67: internal data of the application, held as the stored bytes.
class TInternalAppDataRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    static constexpr RecordType kType = RecordType::InternalAppData;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint8_t kind = 0;
    std::string data;
};

// Type 79: the image of a printed report; owns the image bytes.
class TReportImageRec : public TDataRec {
public:
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;
    void PrintSubRecordsToXml(std::string& out) const override;
    bool HasXmlSubRecords() const override { return true; }
    static constexpr RecordType kType = RecordType::ReportImage;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::uint8_t rt = 0;   // report kind
    std::uint8_t rif = 0;  // image format
    rtl::TMemoryStream image;
};

// Report kinds and image formats of the report image record. The images
// this system writes are PDF, which the office opens as it is, or, where no
// PDF can be made (no windowing layer), the report layer's prepared report.
inline constexpr std::uint8_t kReportImageShift = 1;
inline constexpr std::uint8_t kReportImageFuelInventory = 2;
inline constexpr std::uint8_t kReportImageFastReport = 1;
inline constexpr std::uint8_t kReportImagePdf = 2;
inline constexpr std::uint8_t kReportImagePrepared = 3;

// Type 88: the work-time table of the staff.
class TWorkTableRec : public TDataRec {
public:
    struct Entry {
        std::int32_t pid = 0;
        std::int32_t wkmins = 0;  // minutes worked
    };

    void Fields(TFieldIo& io) override;
    void PrintSubRecordsToXml(std::string& out) const override;
    bool HasXmlSubRecords() const override { return !entries.empty(); }
    static constexpr RecordType kType = RecordType::WorkTable;
    int RecType() const override { return TypeCode(kType); }
    void Visit(TEventRecVisitor& visitor) override;

    std::vector<Entry> entries;
};

// Registers the classes of this group in the record type table.
void RegisterApplicationRecords();

#define NR_APPLICATION_RECORD_VISITS(X)                           \
    X(TProgStartRec, VisitProgStartRec)                           \
    X(TProgQuitRec, VisitProgQuitRec)                             \
    X(TDataImportRec, VisitDataImportRec)                         \
    X(TDataLossageRec, VisitDataLossageRec)                       \
    X(TCriticalDataLossageRec, VisitCriticalDataLossageRec)       \
    X(TApplicationExceptionRec, VisitApplicationExceptionRec)     \
    X(TApplicationInfoRec, VisitApplicationInfoRec)               \
    X(TConfigEntryRec, VisitConfigEntryRec)                       \
    X(TInternalAppDataRec, VisitInternalAppDataRec)               \
    X(TReportImageRec, VisitReportImageRec)                       \
    X(TPowerStateChangeRec, VisitPowerStateChangeRec)             \
    X(TIDEntryRec, VisitIDEntryRec)                               \
    X(TTimeChangeRec, VisitTimeChangerRec)                        \
    X(TWorkTableRec, VisitWorkTable)                              \
    X(TAuditLogMessageRec, VisitAuditLogMessageRec)               \
    X(TTemperatureStateChangeRec, VisitTemperatureStateChangeRec)

}  // namespace data
