// The messages of the fuel business-card server: one class per message and
// per nested object, whose published properties are the JSON members
// (names exact, case included; the JSON writer lists them sorted by name),
// the table from a message's "Method" to its class, the reading of a reply
// and the money arithmetic on transactions. Amounts and prices are int64
// counts of the smallest currency unit; TaxRate is thousandths of a per
// cent.
//
// The default constructor of each class is the blank instance the JSON and
// CBOR readers fill (no members created); New...() is the constructor that
// creates the members a fresh message carries. Object members are owned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/class_info.h"
#include "platform/rtl/variant.h"

namespace terminals {

class TDnbEntity : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int64_t ErrorCode = 0;
    std::string ErrorDescription;
};

class TErrorResponse : public TDnbEntity {
    NR_CLASS_INFO()
};

class THostBase : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::string HostID;
};

class TPOSHost : public THostBase {
    NR_CLASS_INFO()
public:
    std::string ShiftStartTime;
    std::int64_t ShiftNumber = 0;
    std::int64_t Currency = 0;
};

class TProcessingHost : public THostBase {
    NR_CLASS_INFO()
public:
    std::string ProcessingID;
};

class TRRBase : public TDnbEntity {
    NR_CLASS_INFO()
public:
    std::string Method;
    std::int64_t Version = 0;
};

class TRequestBase : public TRRBase {
    NR_CLASS_INFO()
public:
    std::unique_ptr<TPOSHost> Host;
};

class TResponseBase : public TRRBase {
    NR_CLASS_INFO()
public:
    std::unique_ptr<TProcessingHost> Host;
    std::unique_ptr<TPOSHost> OriginHost;
};

class TCardInfo : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int64_t CardType = 0;
    rtl::Variant CardNumber;
    std::string CardMaskedNumber;
    std::string CardHashNumber;
};

class TOwnerInfo : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int32_t isCompany = 0;
    std::string shortname;
    std::string inn;
    std::string kpp;
};

class TPreset : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int64_t Mode = 0, Price = 0, Quantity = 0, Amount = 0, TaxInAmount = 0;
};

class TPrice : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int64_t Mode = 0, Price = 0, Quantity = 0, Amount = 0, TaxInAmount = 0;
    double DiscountRate = 0;
    std::int64_t DiscountPrice = 0, DiscountAmount = 0, ErrorCode = 0;
    std::string ErrorDescription;
    std::int64_t QuantityLimit = 0;
};

class TTransactionItem : public rtl::TObject {
    NR_CLASS_INFO()
public:
    static std::unique_ptr<TTransactionItem> New();  // with an empty Preset

    std::int64_t Index = 0;
    std::string ProductIndex;
    std::string ProductName;
    std::int64_t TaxRate = 0;
    std::string PriceUnitName;
    std::string QuantityUnitName;
    std::unique_ptr<TPreset> Preset;
    std::unique_ptr<TPrice> Price;

    // Preset.TaxInAmount from TaxRate and Preset.Amount.
    void CalcPresetTax();
};

class TKKMInfoAmount : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int64_t Cash = 0, Card = 0, Total = 0, Discount = 0;
};

class TKKMInfoTax : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int64_t TaxRate = 0, TaxAmount = 0;
};

class TKKMInfo : public rtl::TObject {
    NR_CLASS_INFO()
public:
    static std::unique_ptr<TKKMInfo> New();  // with an empty Amount

    std::string Owner, RegistrationNumber, FiscalFeature, FiscalStoreNumber, FiscalDocNumber, FiscalBuyerAddress;
    std::int64_t TaxMode = 0;
    std::int64_t OperationType = 0;
    std::string DateTime;
    std::unique_ptr<TKKMInfoAmount> Amount;
    std::vector<std::unique_ptr<TKKMInfoTax>> Tax;
    std::int64_t TaxInAmount = 0;
};

class TTransactionInfo : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::string StartTime;
    std::int64_t TransactionNumber = 0;
    std::string TransactionId;
};

class TAcquiringInfo : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::string AcquireID, MerchantID, TerminalID, RRN;
};

class TTransaction : public TTransactionInfo {
    NR_CLASS_INFO()
public:
    // With an empty CardInfo, KKMInfo (and its Amount) and AcquiringInfo.
    static std::unique_ptr<TTransaction> New();

    std::int64_t ItemCount = 0;
    std::vector<std::unique_ptr<TTransactionItem>> Items;
    std::int64_t TotalAmount = 0, TotalDiscountAmount = 0, TotalTax = 0;
    std::unique_ptr<TCardInfo> CardInfo;
    std::unique_ptr<TKKMInfo> KKMInfo;
    std::unique_ptr<TAcquiringInfo> AcquiringInfo;

    // Appends the item with Index = its position and counts it.
    void AddItem(std::unique_ptr<TTransactionItem> item);
    TTransactionItem* FindItem(const std::string& productIndex) const;
    void SumPrices();
    void SumPresets();
    // One KKMInfo.Tax entry per tax rate, in the order rates first appear.
    void BuildTaxBreakdown();
};

class TIsClientRequest : public TRequestBase {
    NR_CLASS_INFO()
public:
    static std::unique_ptr<TIsClientRequest> New();
    std::string ExtraParams;
    std::unique_ptr<TCardInfo> CardInfo;
};

class TIsClientResponse : public TResponseBase {
    NR_CLASS_INFO()
public:
    std::unique_ptr<TOwnerInfo> OwnerInfo;
    std::unique_ptr<TCardInfo> CardInfo;
};

class TPaymentRequestBase : public TRequestBase {
    NR_CLASS_INFO()
public:
    std::unique_ptr<TTransaction> Transaction;
};

class TPaymentPrepareRequest : public TPaymentRequestBase {
    NR_CLASS_INFO()
public:
    static std::unique_ptr<TPaymentPrepareRequest> New();
    std::string ExtraParams;
};

class TPaymentPrepareResponse : public TResponseBase {
    NR_CLASS_INFO()
public:
    std::unique_ptr<TTransaction> Transaction;
    std::unique_ptr<TOwnerInfo> OwnerInfo;
    std::string ExtraParams;

    std::unique_ptr<TTransaction> ExtractTransaction() { return std::move(Transaction); }
};

class TPaymentResponseBase : public TResponseBase {
    NR_CLASS_INFO()
public:
    std::unique_ptr<TTransactionInfo> Transaction;
};

class TPaymentRequest : public TPaymentRequestBase {
    NR_CLASS_INFO()
public:
    static std::unique_ptr<TPaymentRequest> New();
};

class TPaymentResponse : public TPaymentResponseBase {
    NR_CLASS_INFO()
};

class TPaymentCancelRequest : public TPaymentRequestBase {
    NR_CLASS_INFO()
public:
    static std::unique_ptr<TPaymentCancelRequest> New();
};

class TPaymentCancelResponse : public TPaymentResponseBase {
    NR_CLASS_INFO()
};

// The message table's name of a class; raises "can not find method name
// for <class>" for a class not in it.
std::string DnbMethodName(const rtl::ClassInfo& cls);
// The reply as an entity of the class its "Method" names; without "Method" a
// TErrorResponse; an unknown name raises "unknown entity: <name>".
std::unique_ptr<TDnbEntity> ParseDnbEntity(const std::string& json);

// The tax inside an amount at taxRate thousandths of a per cent.
std::int64_t TaxIncluded(std::int64_t taxRate, std::int64_t amount);

std::unique_ptr<TTransaction> CopyTransactionInfo(const TTransaction& t);
std::unique_ptr<TTransactionItem> CopyTransactionItem(const TTransactionItem& item);
std::unique_ptr<TCardInfo> CopyCardInfo(const TCardInfo& info);
std::unique_ptr<TAcquiringInfo> CopyAcquiringInfo(const TAcquiringInfo& info);
std::unique_ptr<TPreset> CopyPreset(const TPreset& preset);
std::unique_ptr<TPrice> CopyPrice(const TPrice& price);

}  // namespace terminals
