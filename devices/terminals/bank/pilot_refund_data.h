// TRefundData: what the bank terminal needs to undo a debit later, kept by
// the host with the sale as a blob and handed back with the refund. A stored
// format: blobs of every earlier version (1..5) are read; version 5 is
// written.
//
// Blob, little-endian; int 32-bit signed, bool one byte 0/1, float an 8-byte
// double, string a variable-length count (7 bits a byte, lowest first) and
// that many 1251 bytes:
//   version int (5), kind int, productCode int, paidQuantity int
//   (thousandths), total int (kopecks), bonusPaid bool, bankPaid bool,
//   bonusAccrued bool,
//   [bonusPaid]     bonusAmount int, bonusTran (7 strings)
//   [bankPaid]      reserved bool (0); when 0: ownCard bool, bankCardHash string
//   [bonusAccrued]  reserved int (0), accrualTran (7 strings)
//   [v >= 2]        productDiscount bool, discountType int, discountValue float
//   [v >= 3]        rrn string
//   [v >= 5]        businessTran: count, then that many bytes (the business
//                   card transaction in CBOR; empty when none)
// Example: a reset record (all zero) is
//   05000000 00000000 00000000 00000000 00000000 00 00 00
//   00 00000000 0000000000000000 00 00
// A blob shorter than its version needs fails with rtl::EReadError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace terminals {

class TTransaction;

struct TPCXTranParams {
    std::string cardTail;
    std::string cardHash;
    std::string id1, id2, id3, id4, id5;

    bool operator==(const TPCXTranParams&) const = default;
};

class TRefundData {
public:
    static constexpr std::int32_t kVersion = 5;

    TRefundData() = default;

    std::int32_t version = kVersion;
    std::int32_t kind = 0;
    std::int32_t productCode = 0;
    std::int32_t paidQuantity = 0;
    std::int32_t total = 0;
    bool bonusPaid = false;
    bool bonusAccrued = false;
    bool bankPaid = false;
    std::int32_t bonusAmount = 0;
    TPCXTranParams bonusTran;
    bool reserved1 = false;
    bool ownCard = false;
    std::string bankCardHash;
    std::int32_t reserved2 = 0;
    TPCXTranParams accrualTran;
    bool productDiscount = false;
    std::int32_t discountType = 0;
    double discountValue = 0;
    std::string rrn;
    std::string businessTran;  // CBOR bytes

    // The blob; valid until the next Save or Reset.
    const std::string& Save();
    void Load(const void* data, std::size_t size);
    void Reset();

    // The business-card transaction as CBOR; none clears it.
    void SetTransaction(const TTransaction* transaction);
    // A new transaction decoded from businessTran, none when empty.
    std::unique_ptr<TTransaction> GetTransaction() const;
    bool HasTransaction() const { return !businessTran.empty(); }

private:
    std::string blob_;
};

}  // namespace terminals
