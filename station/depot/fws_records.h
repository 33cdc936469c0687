// The fuel depot's business records: wholesale loading orders and their
// truck sections, the customers' fuel remainders and credit limits, the
// fuel supplies into the depot and the containers the office exchange
// carries. All are persistent objects (a published property is the column
// of the same name), and all travel in the typed text serialization.
//
// An order in an active status (2..7 and 11) holds an allocation of the
// remainders it will load: the allocation, the pre-loading check and the
// write-off after loading always work on the same remainder rows, chosen
// by ProviderRemainderType and ClientRemainderType.
//
// Everything runs on the main thread inside the caller's transaction: the
// writes of one status change or supply save are several statements, and
// the operations that must not run half refuse outside a transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/db/db_persistent.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace depot {

enum TFwsStatus : std::uint8_t {
    fsUnknown = 0,
    fsDraft = 1,
    fsQueuedToSend = 2,
    fsSending = 3,
    fsSentToPSD = 4,
    fsQueuedToWithdraw = 5,
    fsSendingWithdrawRequest = 6,
    fsWithdrawRequestSent = 7,
    fsComplete = 8,
    fsWithdrawn = 9,
    fsRejected = 10,
    fsFilling = 11,
    fsExpired = 12,
};
inline constexpr int kFwsStatusCount = 13;

struct TFwsStatusVisual {
    TFwsStatus status;
    const char* caption;
};
extern const TFwsStatusVisual kFwsStatusVisuals[kFwsStatusCount];
// "!!! ОШИБОЧНОЕ ..." for a value outside the table.
std::string FwsStatusCaption(std::uint8_t status);
bool IsActiveFwsStatus(std::uint8_t status);

enum TFuelRemainderType : std::uint8_t { rtPaid = 0, rtOnHold = 1, rtAnothers = 2 };

// round(litres x kg/l), halves to even.
std::int32_t CalcMass(double volume, double density);
std::int32_t MakeSectionID(std::int32_t number, bool trailer);
void SplitSectionNumber(std::int32_t sectionId, std::int32_t& number, bool& trailer);
// The whole-day part of date is before the day of now (today is not expired).
bool DateExpired(const rtl::Variant& date, rtl::TDateTime now);

// What "NOT IN TRANSACTION" guards: the global adapter holds an open
// transaction.
void RequireTransaction();

class TFwsIdAndStatus : public data::TDbPersistentWithID {
    NR_CLASS_INFO()
public:
    std::string TableName() const override { return "FuelWholesales"; }
    std::uint8_t Status() const { return status_; }
    void SetStatus(std::uint8_t s) { status_ = s; }
    const std::string& GID() const { return gid_; }
    void SetGID(std::string gid) { gid_ = std::move(gid); }

    // Sections first, then the order row.
    void Delete() override;
    bool IsSent();
    void ClearSent();

    std::uint8_t status_ = fsUnknown;
    std::string gid_;
};

class TFwsHeadRec : public TFwsIdAndStatus {
    NR_CLASS_INFO()
public:
    static std::unique_ptr<TFwsHeadRec> Make(std::int32_t id, std::uint8_t status, const std::string& gid);
};

class TFwsDetail : public data::TDetail {
    NR_CLASS_INFO()
public:
    std::string TableName() const override { return "FuelWholesaleDetails"; }
    std::string KeyFieldNames() const override { return "FuelWholesaleID;SectionID"; }
    std::string MasterKeyFieldName() const override { return "FuelWholesaleID"; }
    void SaveToDataSet(db::TDataSet& dataSet) override;

    std::int32_t SectionNumber() const;
    bool IsTrailer() const;
    // "Не задана плотность отпуска" for a volume without a density.
    void SaveLoadingResult();

    std::int32_t FuelWholesaleID = 0;
    std::int32_t SectionID = 0;
    std::int32_t ProductCode = 0;
    rtl::Variant ProductPrice;
    std::int32_t MaxVolume = 0;
    std::int32_t RoughMaxQty = 0;
    rtl::Variant StartedAt, CompletedAt, Density, Temperature, Qty, Volume;
};

class TFwsDetails : public data::TDetails {
    NR_CLASS_INFO()
public:
    const rtl::ClassInfo& ItemClass() const override { return TFwsDetail::StaticClassInfo(); }
    TFwsDetail* Section(int index) const { return static_cast<TFwsDetail*>(Item(index)); }
    TFwsDetail* FindSection(std::int32_t sectionId) const;
    // Updates the stored sections (editable columns only when asked),
    // inserts new ones, deletes those no longer in the list.
    void Save(bool editableOnly);
};

using TFwsSummary = std::vector<std::pair<std::int32_t, std::int32_t>>;

class TFws : public TFwsIdAndStatus {
    NR_CLASS_INFO()
public:
    void AfterConstruction() override;
    void Clear() override;
    void IDChanged() override;
    void GetPropValue(std::string_view name, rtl::Variant& value) const override;

    // A new order under id with a new GID.
    static std::unique_ptr<TFws> CreateNew(std::int32_t id);
    // "Не найден наряд №<id>" when it must exist and does not.
    void LoadOrder(std::int32_t id, bool mustExist);
    static std::unique_ptr<TFws> Loaded(std::int32_t id);
    void Reload();
    void SaveOrder(bool editableOnly);
    void SaveLoadingResults(bool withStatus);

    void ChangeStatus(std::uint8_t status, bool fullSave);
    void WriteStatus(std::uint8_t status);
    void Release(std::uint8_t status);
    void Allocate(int sign);
    void WriteOffRemainders();
    void RemoveFromQueue();
    void Submit();
    bool CheckRemainders(std::vector<std::string>& messages, rtl::TDateTime now);

    bool IsExpired(rtl::TDateTime now) const { return DateExpired(ExpireDate, now); }
    bool IsTransferred() const { return !TransferredFromCode.IsNull(); }
    TFuelRemainderType ProviderRemainderType() const;
    TFuelRemainderType ClientRemainderType() const;
    TFwsSummary BuildSummary() const;

    TFwsDetails& Details() const { return *details_; }
    const std::unique_ptr<TFwsDetails>& DetailsPtr() const { return details_; }

    // The column lists an editor may change: the loading times and results
    // are written by the loading alone.
    static const std::vector<std::string>& EditableFields();

    std::int32_t AccountingOperatorID = 0;
    rtl::Variant OperatorID;
    std::int32_t ProviderCode = 0;
    std::int32_t ClientCode = 0;
    rtl::Variant ExpireDate;
    std::int32_t TradeObj = 0;
    rtl::Variant RequestDate;
    bool FromHold = false;
    rtl::Variant CargoSenderCode, CargoReceiverCode, TransporterCode, Transporter, LoadingPointID, UnloadingPointID;
    std::int32_t FuelDriverID = 0;
    rtl::Variant Waybill, PassNumber;
    std::int32_t TruckID = 0;
    rtl::Variant TrailerID, WarrantyNumber, WarrantyIssuer, WarrantyDate, Forwarder, StartedAt, QualityPassportNumber,
        QualityPassportDate, TransferredFromCode, CargoRequesterCode, CargoRequester, DeliveryDate, CompletedAt;

private:
    std::unique_ptr<TFwsDetails> details_ = std::make_unique<TFwsDetails>();
};

// The owning list of orders and order heads of one exchange.
class TFwsQueue : public core::TAutoFreeSerializableObjectList {
    NR_CLASS_INFO()
public:
    TFwsIdAndStatus* GetItem(int index) const { return static_cast<TFwsIdAndStatus*>(Items(index)); }
    void SetItem(int index, std::unique_ptr<TFwsIdAndStatus> item);
    TFwsIdAndStatus* FindByID(std::int32_t id) const;
    int IndexOfID(std::int32_t id) const;
};

class TClientFuelRemainder : public data::TDbPersistent {
    NR_CLASS_INFO()
public:
    std::string TableName() const override { return "ClientFuelRemainders"; }
    std::string KeyFieldNames() const override { return "ClientCode;ProductCode;RemainderType"; }
    // The stored row, or the keys with zeros (not stored).
    static std::unique_ptr<TClientFuelRemainder> Load(std::int32_t client, std::int32_t product,
                                                      std::uint8_t type);
    void AddRemainder(std::int32_t delta) { AddToColumn("Remainder", delta); }
    void AddAllocated(std::int32_t delta) { AddToColumn("Allocated", delta); }
    void AddToColumn(const std::string& column, std::int32_t delta);

    std::int32_t ClientCode = 0;
    std::int32_t ProductCode = 0;
    std::uint8_t RemainderType = rtPaid;
    std::int32_t Remainder = 0;
    std::int32_t Allocated = 0;
};

class TClientFuelRemainders : public core::TAutoFreeSerializableObjectList {
    NR_CLASS_INFO()
};

class TClientFuelLimit : public data::TDbPersistent {
    NR_CLASS_INFO()
public:
    std::string TableName() const override { return "ClientFuelLimits"; }
    std::string KeyFieldNames() const override { return "ClientCode;ProductCode"; }
    bool LoadFor(std::int32_t client, std::int32_t product);
    static std::unique_ptr<TClientFuelLimit> CreateFor(std::int32_t client, std::int32_t product, bool ignoreExpired,
                                                       rtl::TDateTime now);
    bool IsExpired(rtl::TDateTime now) const { return DateExpired(ExpirationDate, now); }

    std::string GID;
    std::int32_t ClientCode = 0;
    std::int32_t ProductCode = 0;
    std::int32_t Qty = 0;
    rtl::Variant ExpirationDate;
};

class TClientFuelLimits : public core::TAutoFreeSerializableObjectList {
    NR_CLASS_INFO()
};

// One exchange with the office: any of the objects above; the station
// never sets FormatVersion.
class TPsdExchangeData : public core::TAutoFreeSerializableObjectList {
    NR_CLASS_INFO()
public:
    std::int32_t FormatVersion = 0;
};

class TProductQtyDetail : public data::TDetail {
    NR_CLASS_INFO()
public:
    bool SameAs(const TProductQtyDetail* other) const
    {
        return other != nullptr && other->Qty == Qty && other->ProductCode == ProductCode;
    }
    std::int32_t ProductCode = 0;
    std::int32_t Qty = 0;
};

class TFuelSupplyDetail : public TProductQtyDetail {
    NR_CLASS_INFO()
public:
    std::string TableName() const override { return "FuelSupplyDetails"; }
    std::string KeyFieldNames() const override { return "SupplyID;SourceInfoCode"; }
    std::string MasterKeyFieldName() const override { return "SupplyID"; }

    std::int32_t SupplyID = 0;
    std::int32_t SourceInfoCode = 0;
    rtl::Variant QualityPassportNumber, QualityPassportDate, TruckOrTrailerCode, DocNumber, DocDate, SendDate,
        FirstLead, SecondLead, DocTcTypeID;
    std::int32_t DocFillingLevel = 0;
    double DocTemperature = 0, DocDensity = 0;
    std::int32_t DocQty = 0, DocVolume = 0, DocWaterQty = 0;
    rtl::Variant TcTypeID;
    std::int32_t FillingLevel = 0;
    double Temperature = 0, Density = 0;
    std::int32_t Volume = 0, FactQty = 0, WaterQty = 0;
    rtl::Variant NaturalLossRate;
};

class TProductQtyList : public data::TDetails {
    NR_CLASS_INFO()
public:
    TProductQtyDetail* Line(int index) const { return static_cast<TProductQtyDetail*>(Item(index)); }
    TProductQtyDetail* FindProduct(std::int32_t product) const;
};

class TFuelSupplyDetails : public TProductQtyList {
    NR_CLASS_INFO()
public:
    const rtl::ClassInfo& ItemClass() const override { return TFuelSupplyDetail::StaticClassInfo(); }
};

// A supply into the depot; saving or deleting it moves the remainders of
// its firm and owner by its details' quantities.
class TFuelSupply : public data::TDbPersistentWithID {
    NR_CLASS_INFO()
public:
    std::string TableName() const override { return "FuelSupplies"; }
    std::string ExcludedFieldNames() const override { return "Sent;Archived"; }
    void Load(std::int32_t id) override;
    void Insert() override;
    void Update() override;
    void Delete() override;
    void IDChanged() override;

    TFuelSupplyDetails& Details() const { return *details_; }
    const std::unique_ptr<TFuelSupplyDetails>& DetailsPtr() const { return details_; }

    std::string GID;
    std::int32_t SupplyType = 0;
    rtl::Variant CreationDate, SupplyDate, ShipmentDate;
    std::int32_t ObjectID = 0, AccountingOperatorID = 0, OperatorID = 0, FirmCode = 0, ProviderClientCode = 0,
                 CargoSenderCode = 0, LoadingPointID = 0, CargoReceiverCode = 0, UnloadingPointID = 0,
                 ClientCode = 0, MeasurementMethod = 0;
    rtl::Variant DensityMeterNumber, LevelMeterNumber, OwnStaffID1, OwnStaffID2, OwnStaffID3, CustomerRepresentative,
        CustRepLicenseNum, CustRepLicenseDate, PublicRepresentative, PublicRepLicenseNum, PublicRepLicenseDate,
        PubRepCommiteeDocNum, PubRepCommiteeDocDate, StartTime, EndTime;

private:
    std::unique_ptr<TFuelSupplyDetails> details_ = std::make_unique<TFuelSupplyDetails>();
};

// The start-up step: checks the status captions ("ERROR: BAD FWS STATUS
// VISUALS ARRAY") and registers the classes with the typed text
// serialization in the office's order. Safe to call more than once.
void RegisterFwsClasses();

}  // namespace depot
