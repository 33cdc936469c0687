// The client finance information the office sends to the station: balances
// and limits of cashless clients per product. It is kept in "cbi.dat" in
// the station database folder so that it survives a restart: one framed
// object record (core/streams/object_frame.h), RC4-enciphered under a
// 64-bit key made of two 32-bit words.
//
// The key is a setting; until the program sets one the built-in pair is
// used and its first use logs a warning. What the file's checks are worth:
// two CRCs under the cipher find a damaged file and a file written under
// another key, nothing more; whoever has the key (every installation) can
// write a file the station accepts. They resist accidents, not a forger.
//
// A file that cannot be read (missing pieces, damage, another key, another
// class inside) is reported by one error dialog per load and the station
// goes on without client finance information until the office sends it
// again. Saving writes a new file beside the old one and renames it into
// place, so a crash mid-write leaves the previous information readable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/collection.h"
#include "platform/rtl/stream.h"

namespace station {

class TBalanceByProductItem : public rtl::TCollectionItem {
    NR_CLASS_INFO()
public:
    std::int32_t ProductCode = 0;  // 0: the balance for any goods
    double Balance = 0;
    double CreditDepth = 0;   // how far the client may go below zero
    double CurrentDebit = 0;  // spent at the station since the last exchange
};

class TBalanceByProductCol : public rtl::TCollection {
    NR_CLASS_INFO()
public:
    TBalanceByProductCol() : rtl::TCollection(&TBalanceByProductItem::StaticClassInfo()) {}
};

class TLimitByProductItem : public rtl::TCollectionItem {
    NR_CLASS_INFO()
public:
    std::int32_t ProductCode = 0;
    double Remainder = 0;     // litres left under the limit
    double CurrentDebit = 0;  // litres taken since the last exchange
};

class TLimitByProductCol : public rtl::TCollection {
    NR_CLASS_INFO()
public:
    TLimitByProductCol() : rtl::TCollection(&TLimitByProductItem::StaticClassInfo()) {}
};

class TClientFinanceInfoItem : public rtl::TCollectionItem {
    NR_CLASS_INFO()
public:
    std::int32_t ClientCode = 0;

    // Made on first access; setting one frees the previous one.
    const std::unique_ptr<TBalanceByProductCol>& BalanceByProductCol() const;
    void SetBalanceByProductCol(std::unique_ptr<TBalanceByProductCol> col) { balances_ = std::move(col); }
    const std::unique_ptr<TLimitByProductCol>& LimitByProductCol() const;
    void SetLimitByProductCol(std::unique_ptr<TLimitByProductCol> col) { limits_ = std::move(col); }

private:
    mutable std::unique_ptr<TBalanceByProductCol> balances_;
    mutable std::unique_ptr<TLimitByProductCol> limits_;
};

class TClientFinanceInfoCol : public rtl::TCollection {
    NR_CLASS_INFO()
public:
    TClientFinanceInfoCol() : rtl::TCollection(&TClientFinanceInfoItem::StaticClassInfo()) {}
    TClientFinanceInfoItem& AddClient(std::int32_t clientCode);
};

// Registers the classes with the class registry so that the object reader
// can make them; programs call it once at start-up (later calls do
// nothing).
void RegisterClientFinanceClasses();

TClientFinanceInfoItem* FindClientFinanceInfo(const TClientFinanceInfoCol* col, std::int32_t clientCode);
bool HasClientFinanceInfo(const TClientFinanceInfoCol* col, std::int32_t clientCode);
// The client's first item with exactly that product code (0 asks for the
// balance for any goods).
TBalanceByProductItem* FindClientBalanceByProduct(const TClientFinanceInfoCol* col, std::int32_t clientCode,
                                                  std::int32_t productCode);
bool HasClientBalanceByProduct(const TClientFinanceInfoCol* col, std::int32_t clientCode, std::int32_t productCode);
TLimitByProductItem* FindClientLimitByProduct(const TClientFinanceInfoCol* col, std::int32_t clientCode,
                                              std::int32_t productCode);
bool HasClientLimitByProduct(const TClientFinanceInfoCol* col, std::int32_t clientCode, std::int32_t productCode);

// The built-in key pair, used until SetClientFinanceKey.
inline constexpr std::uint32_t kBuiltInClientFinanceKeyLow = 0x6E2F81A3u;
inline constexpr std::uint32_t kBuiltInClientFinanceKeyHigh = 0x35C74D19u;
// From the settings at start-up; a pair of zeros is refused (the frame
// would not be enciphered at all).
void SetClientFinanceKey(std::uint32_t low, std::uint32_t high);
bool ClientFinanceKeyIsBuiltIn();

inline constexpr const char* kClientFinanceFileName = "cbi.dat";
inline constexpr const char* kClientFinanceReadError = "Ошибка при чтении файла с балансом клиентов";
// "cbi.dat" in the station database folder.
std::string ClientFinanceInfoFileName();

// One collection from the stream; raises on anything else (damage, another
// key, another class, no object).
std::unique_ptr<TClientFinanceInfoCol> ReadClientFinanceInfo(rtl::TStream& stream);
// Nothing when the file does not exist; nothing, after one error dialog,
// when it cannot be read.
std::unique_ptr<TClientFinanceInfoCol> LoadClientFinanceInfo(const std::string& fileName);
// Raises the stream's error when the file cannot be written; the old file
// stays as it was then.
void SaveClientFinanceInfo(const TClientFinanceInfoCol& col, const std::string& fileName);

}  // namespace station
