// The rows of the documents journal. One journal object stands for one
// stored goods document of a period, or for the sales of one closed shift
// (one sell interval of it), or for one piece of the current shift's sales
// between two documents. TJDocsCollection reads them with one aggregated
// select per kind from the trade database, gives each its time, number,
// partner and sums, sorts them and computes the extra totals the ware
// report needs. Each object knows how its document is viewed, edited and
// deleted; the journal window only dispatches to it.
//
// Before changing anything, know that:
//   1. Every value that comes from outside (the period, the filters, a
//      primary document number, a code) is bound as a parameter.
//   2. Loading reads in a read-only transaction of its own that is rolled
//      back whatever happens; deletions run in the shop storage's nestable
//      write transaction through the kinds' storage classes.
//   3. View and Edit go through the one registry of document viewers
//      (warehouse/shell/document_viewers.h); the kinds whose deletion their
//      editor owns (4, 11, 12 to 14) are deleted through the routine that
//      editor registers here (RegisterJournalDeleter).
//   4. The collection owns its objects: each LoadDocs frees the previous
//      ones, so a pointer taken with Get lives only until the next load.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant.h"

namespace data {
class TibcDatabase;
class TTradeDocDetails;
}  // namespace data

namespace warehouse {

inline constexpr const char* kJournalLogTag = "DocJournal";
inline constexpr const char* kNotImplemented = "Не реализовано";

// The journal's document kinds (the numbers of the trade document model).
enum TJDocKind : std::uint8_t {
    jdInventory = 0,
    jdReception = 1,
    jdWriteOff = 2,
    jdRevaluation = 3,
    jdExternalIncome = 4,
    jdProviderReturn = 5,
    jdInternalIncome = 6,
    jdMovement = 7,
    jdClosedRelaySells = 8,
    jdCurrentRelaySells = 9,
    jdRequest = 10,
    jdCashlessExpenditure = 11,
    jdCooking = 12,
    jdPromoAssemble = 13,
    jdPromoDisassemble = 14,
    jdReserving = 15,
    jdAbsoluteInventory = 16,
};
inline constexpr int kJDocKindCount = 17;

// Bit k for kind k; the empty set means every kind.
using TJDocKindSet = std::bitset<kJDocKindCount>;
inline bool KindWanted(const TJDocKindSet& set, int kind)
{
    return kind >= 0 && kind < kJDocKindCount && (set.none() || set.test(static_cast<std::size_t>(kind)));
}
TJDocKindSet KindSetOf(const std::vector<int>& kinds);

// The display name of a kind ("" outside 0..16).
const std::string& JDocKindName(int kind);
// The order the kinds are loaded in.
const std::vector<int>& JournalLoadOrder();

// The earliest moment of the ware report's sums (1 January of the year 1).
inline constexpr double kEarliestMoment = -657434.0;

// What the journal needs of the program around it. Members left empty take
// the defaults named beside them.
struct TJournalHost {
    // Default: the data services' test of the station's shift (false
    // without data services).
    std::function<bool()> RelayInProgress;
    // The start of the current shift (the Relay row's StartTime); default
    // the station's shift row, 0 when none.
    std::function<rtl::TDateTime()> CurrentShiftStart;
    // The main window's re-posting banner asks again; default nothing.
    std::function<void()> CheckReorganizingNeeded;
    // The main window shows the re-posting banner; default nothing.
    std::function<void()> NoteReorganizationNeeded;
    // The offer to re-post now (the slice building form's question);
    // default nothing.
    std::function<void()> ReorganizeAndChangeRestsOnConfirm;
    // The exchange folders a transfer's waybill may lie in for the
    // destination object, empty entries allowed; default: none.
    std::function<std::vector<std::string>(std::int32_t destCode)> TransferFolders;
    // This trade object's code (RudID); default: the storage's trade object.
    std::function<std::int32_t()> OwnTradeObject;
    // The history test of a ware (true: a later document uses it); default
    // the ware history over the trade database the collection reads.
    std::function<bool(std::int32_t wareCode, std::int32_t docCode, rtl::TDateTime moment)> WareHasHistory;
};
// Replaces the host (tests, start-up); returns the previous one.
TJournalHost SetJournalHost(TJournalHost host);
const TJournalHost& JournalHost();
// The main window's re-posting banner asks again through the host;
// nothing when the host has no main window.
void CheckMainReorganizingNeeded();

// The deletion a kind's editor owns (supplier receipts, cashless
// expenditures, the ware set kinds): true when deleted. An empty routine
// removes it; returns the previous one.
using TJournalDeleter = std::function<bool(std::int32_t code)>;
TJournalDeleter RegisterJournalDeleter(int kind, TJournalDeleter deleter);
bool HasJournalDeleter(int kind);

class TJDocsCollection;

// The base of all journal classes.
class TJDoc {
public:
    explicit TJDoc(TJDocsCollection* owner = nullptr) : owner_(owner) {}
    virtual ~TJDoc() = default;
    TJDoc(const TJDoc&) = delete;
    TJDoc& operator=(const TJDoc&) = delete;

    // The class's default editable and deletable flags.
    virtual void InitDefaultBehavior() { InitBehavior(true, true); }
    virtual std::uint8_t GetKind() const = 0;
    virtual bool HasRetailSum() const { return true; }
    virtual bool HasSelfSum() const { return true; }
    virtual bool HasNDSSum() const { return false; }
    // Opens the document read-only.
    virtual void View();
    // Opens it for editing; true when the journal must reload. The base
    // says "Не реализовано" and aborts.
    virtual bool Edit();
    virtual bool Editable() const { return editable_; }
    // Deletes it; true when deleted. The base says "Не реализовано" and
    // aborts.
    virtual bool Delete();
    virtual bool Deletable() const { return deletable_; }
    // Whether the document adds to stock under the price basis.
    virtual bool IsIncome(bool retailBasis) const = 0;

    void InitBehavior(bool editable, bool deletable)
    {
        editable_ = editable;
        deletable_ = deletable;
    }
    void MakeReadOnly() { InitBehavior(false, false); }
    // The ware's name and code for the messages: "name (код: N)", or
    // "<код: N>" without a name.
    std::string GetWareInfo(std::int32_t wareCode) const;
    TJDocsCollection* Owner() const { return owner_; }

    std::int32_t code = -1;
    rtl::TDateTime wasAt{0.0};
    double retailSum = 0;
    double selfSum = 0;
    double NDSSum = 0;
    std::string textualNumber;
    std::string partner;
    bool IsReversed = false;
    rtl::TDateTime ReverseDate{0.0};
    std::string reason;

protected:
    // Views through the registry of the kind.
    void ViewByRegistry() const;
    bool EditByRegistry() const;
    // The common deletion scheme of the kinds the journal deletes itself.
    bool DeleteByStorage();
    // A transfer's: its waybill files first.
    bool DeleteMovement();

private:
    TJDocsCollection* owner_;
    bool editable_ = true;
    bool deletable_ = true;
};

// Each kind's class; the journal creates them through NewJournalDoc.
class TInventoryJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    std::uint8_t GetKind() const override { return jdInventory; }
    void View() override { ViewByRegistry(); }
    bool Edit() override { return EditByRegistry(); }
    bool Delete() override { return DeleteByStorage(); }
    bool IsIncome(bool retailBasis) const override { return (retailBasis ? retailSum : selfSum) >= 0; }
};

class TReceptionJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    std::uint8_t GetKind() const override { return jdReception; }
    void View() override { ViewByRegistry(); }
    bool Edit() override { return EditByRegistry(); }
    bool Delete() override { return DeleteByStorage(); }
    bool IsIncome(bool) const override { return true; }
};

class TWriteOffJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    std::uint8_t GetKind() const override { return jdWriteOff; }
    void View() override { ViewByRegistry(); }
    bool Edit() override { return EditByRegistry(); }
    bool Delete() override { return DeleteByStorage(); }
    bool IsIncome(bool) const override { return false; }
};

class TRevaluationJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    void InitDefaultBehavior() override { InitBehavior(false, true); }
    std::uint8_t GetKind() const override { return jdRevaluation; }
    bool HasSelfSum() const override { return false; }
    void View() override { ViewByRegistry(); }
    bool Delete() override;
    bool IsIncome(bool retailBasis) const override { return (retailBasis ? retailSum : selfSum) >= 0; }
    bool hasSource = false;
};

class TExternalIncomeJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    std::uint8_t GetKind() const override { return jdExternalIncome; }
    bool HasNDSSum() const override { return true; }
    void View() override { ViewByRegistry(); }
    bool Edit() override { return EditByRegistry(); }
    bool Delete() override;
    bool IsIncome(bool) const override { return true; }
    double incSum = 0;
    double retSumByNewPrice = 0;
};

class TProviderReturnJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    std::uint8_t GetKind() const override { return jdProviderReturn; }
    void View() override { ViewByRegistry(); }
    // The editor's answer does not matter: the journal reloads.
    bool Edit() override
    {
        EditByRegistry();
        return true;
    }
    bool Delete() override { return DeleteByStorage(); }
    bool IsIncome(bool) const override { return false; }
};

class TInternalIncomeJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    void InitDefaultBehavior() override { InitBehavior(false, true); }
    std::uint8_t GetKind() const override { return jdInternalIncome; }
    void View() override { ViewByRegistry(); }
    bool Delete() override { return DeleteByStorage(); }
    bool IsIncome(bool) const override { return true; }
};

class TMovementJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    void InitDefaultBehavior() override { InitBehavior(false, true); }
    std::uint8_t GetKind() const override { return jdMovement; }
    void View() override { ViewByRegistry(); }
    bool Delete() override { return DeleteByStorage(); }
    bool IsIncome(bool) const override { return false; }
};

class TClosedRelaySellsJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    std::uint8_t GetKind() const override { return jdClosedRelaySells; }
    bool HasNDSSum() const override { return true; }
    void View() override;
    bool IsIncome(bool) const override { return false; }
    std::int32_t relay_code = -1;
    bool singleInterval = false;
};

class TCurrentRelaySellsJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    void InitDefaultBehavior() override { InitBehavior(false, false); }
    std::uint8_t GetKind() const override { return jdCurrentRelaySells; }
    bool HasNDSSum() const override { return true; }
    void View() override { ViewByRegistry(); }
    bool IsIncome(bool) const override { return false; }
};

class TRequestJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    std::uint8_t GetKind() const override { return jdRequest; }
    bool HasRetailSum() const override { return false; }
    bool HasSelfSum() const override { return false; }
    void View() override { ViewByRegistry(); }
    bool Edit() override { return EditByRegistry(); }
    bool Delete() override;
    bool IsIncome(bool) const override { return false; }
    std::string Notes;
    std::string SupplierName;
};

class TCashlessExpenditureJDoc final : public TJDoc {
public:
    using TJDoc::TJDoc;
    std::uint8_t GetKind() const override { return jdCashlessExpenditure; }
    bool HasNDSSum() const override { return true; }
    void View() override { ViewByRegistry(); }
    bool Edit() override { return EditByRegistry(); }
    bool Delete() override;
    bool IsIncome(bool) const override { return false; }
};

class TAssembleWareSetJDoc final : public TJDoc {
public:
    TAssembleWareSetJDoc(TJDocsCollection* owner, int setType) : TJDoc(owner), setType_(setType) {}
    std::uint8_t GetKind() const override { return static_cast<std::uint8_t>(jdCooking + setType_); }
    void View() override { ViewByRegistry(); }
    // The ware set editor's answer never reloads the journal.
    bool Edit() override
    {
        EditByRegistry();
        return false;
    }
    bool Delete() override;
    bool IsIncome(bool) const override { return true; }
    int SetType() const { return setType_; }

private:
    int setType_;
};

// A new object of the kind with its default behaviour (null for 15, 16).
std::unique_ptr<TJDoc> NewJournalDoc(int kind, TJDocsCollection* owner, bool hasSource = false);

// The process-wide sort state shared by every journal: a column's field
// name ("wasAt" at first) and the direction.
struct TJournalSort {
    std::string key = "wasAt";
    bool descending = false;
};
TJournalSort& JournalSort();

// The receipt totals of the found receipts' report.
struct TReceiptTotals {
    double ndsRate = 0;
    bool ndsIncluded = false;
    double sumWithNds = 0;
    double ndsSum = 0;
};

class TJDocsCollection {
public:
    TJDocsCollection();
    virtual ~TJDocsCollection();
    TJDocsCollection(const TJDocsCollection&) = delete;
    TJDocsCollection& operator=(const TJDocsCollection&) = delete;

    // The trade database the selects read (not owned).
    virtual void SetReadQuery(data::TibcDatabase* database) { database_ = database; }
    data::TibcDatabase* ReadDatabase() const { return database_; }
    // Replaces the list with the documents of the period [start, end).
    virtual void LoadDocs(bool includeIncomplete, const TJDocKindSet& kinds, rtl::TDateTime start, rtl::TDateTime end,
                          bool alcoholOnly);
    // Sorts by a column's field name (compared without regard to case):
    // kind, retailSum, selfSum, textualNumber, partner; any other by time.
    virtual void Sort(const std::string& key);
    // The provider names: -1 "<все>", then every row of the source (code,
    // name). Default source: none.
    virtual void LoadNames();
    using TNamesSource = std::function<std::vector<std::pair<std::int32_t, std::string>>()>;
    void SetNamesSource(TNamesSource source) { namesSource_ = std::move(source); }
    // The provider's name; "null" when absent.
    std::string ProviderName(std::int32_t code) const;
    bool HasProviderName(std::int32_t code) const { return names_.count(code) != 0; }

    virtual double GetServiceSellsSum(bool retailBasis, rtl::TDateTime start, rtl::TDateTime end);
    virtual double GetServiceSellsSumBeforePeriod(bool retailBasis, rtl::TDateTime moment);
    virtual double GetDiscountSum(bool wanted, rtl::TDateTime start, rtl::TDateTime end);
    virtual double GetDiscountSumBeforePeriod(bool wanted, rtl::TDateTime moment);
    virtual double GetSliceDifferenceSum(bool wanted, rtl::TDateTime start, rtl::TDateTime end);
    virtual double GetSliceDifferenceSumBeforePeriod(bool wanted, rtl::TDateTime moment);
    // The codes of the supplier receipts of that primary number and
    // provider in the period.
    virtual std::vector<std::int32_t> FindDocsByPrimary(const std::string& primaryNo, std::int32_t providerCode,
                                                        rtl::TDateTime start, rtl::TDateTime end);
    virtual TReceiptTotals CalcSumToReport(std::int32_t receiptCode);

    // Component sum minus service sum of the bundles sold in the period;
    // 0 without touching the outputs unless wanted.
    double GetBundlingSum(bool wanted, double& serviceSum, double& componentSum, rtl::TDateTime start,
                          rtl::TDateTime end);
    double GetBundlingSumBeforePeriod(bool wanted, rtl::TDateTime moment);

    TJDoc* Get(int index) const { return docs_.at(static_cast<std::size_t>(index)).get(); }
    int Count() const { return static_cast<int>(docs_.size()); }

    // Set by the owner before every LoadDocs.
    std::int32_t providerFilter = -1;
    std::int32_t tradeObjectFilter = -1;
    bool aggregate = true;

    // The select of a kind (tests read it; empty for kinds without one).
    std::string GetSQLQuery(int kind, bool includeIncomplete, bool alcoholOnly) const;
    // The moment of the period's first sale; -1 when none.
    double FirstSellMoment() const { return firstSell_; }

private:
    struct TReader;
    void LoadDocByKind(TReader& reader, int kind, bool includeIncomplete, bool alcoholOnly, rtl::TDateTime start,
                       rtl::TDateTime end);
    void LoadCurrentRelaySells(TReader& reader, rtl::TDateTime start, rtl::TDateTime end);
    std::string SelectProvider(TReader& reader, int kind, std::int32_t partnerCode, const rtl::Variant& objName);
    std::vector<rtl::Variant> FilterValues(int kind) const;
    double SalesSum(const std::string& closedExpr, const std::string& closedCondition, const std::string& currentExpr,
                    const std::string& currentCondition, rtl::TDateTime start, rtl::TDateTime end);

    data::TibcDatabase* database_ = nullptr;
    std::vector<std::unique_ptr<TJDoc>> docs_;
    std::vector<TJDoc*> afterFirstSell_;
    std::map<std::int32_t, std::string> names_;
    TNamesSource namesSource_;
    double firstSell_ = -1.0;
    std::map<std::int32_t, std::string> tradeObjects_;  // of the load, for the receipts from other objects
    bool tradeObjectsRead_ = false;
};

// The history checks before a document is deleted or changed, over the
// trade database given (the host's WareHasHistory when it has one).
class THistoryChecker {
public:
    explicit THistoryChecker(data::TibcDatabase* database) : database_(database) {}
    // Whether a later document uses the ware after the moment (a lone
    // revaluation of this same receipt does not count).
    bool CheckWareOpHaveHistory(std::int32_t wareCode, std::int32_t docCode, rtl::TDateTime moment) const;

private:
    data::TibcDatabase* database_;
};
// The first ware of the lines with a later history: true and its code
// (-1 and false when none).
bool DocHasHistory(data::TibcDatabase* database, const data::TTradeDocDetails& lines, std::int32_t& wareCode,
                   rtl::TDateTime moment);

}  // namespace warehouse
