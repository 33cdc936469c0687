// One card sale's refund data: what the maker's card terminal hands the
// host with every completed debit and gets back with the refund. The host
// keeps the bytes with the sale, so they are a stored format, read back by
// terminals of later versions years after they were written.
//
// Layout, little-endian: int32 4 bytes, double its 8 raw bytes, boolean one
// byte 1/0 (any non-zero reads true), byte 1, string = variable-length
// count (7 bits a byte, lowest group first, high bit on all but the last)
// and that many bytes of code page 1251. Fields, with the version that
// added them:
//   always  version, card GUID (str), card number text (str), fuelling
//           point, product code, purse id
//   2       display number, issuer, account, client code, card id,
//           fuelling point again (overwrites the first), money flag (bool),
//           discount type, discount value (dbl), content code
//   4       by money (bool), quantity (dbl, litres), amount (dbl)
//   5       bonus schema id, transaction id, bonuses paid
//   6       bonuses earned
//   7       credited by the host (bool)
//   8       discount schema id
//   9       bonus payments change (dbl)
//   10      item count N, N item codes, N discount types, N values (dbl)
//   11      has bonus purse (bool), bonus category (byte), bonuses of the
//           previous month, current month, total, bonus payments of the
//           previous month, current month, total
// The writer always writes version 12 (the 11 layout under number 12).
// The reader takes every version from 1 on; fields a version lacks keep
// their defaults (client code and both schema ids -1, the rest 0).
//
// Bytes come from the host: the reader checks every count against what is
// left and raises card error 8 with a Russian text on truncated or
// impossible data; it never reads past the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace terminals {

class TNrRefundData {
public:
    static constexpr std::int32_t kVersion = 12;
    // More items than any sale could hold means damaged data.
    static constexpr std::int32_t kMaxItems = 10000;

    TNrRefundData() = default;
    // Reads the stored form; card error 8 when it is damaged.
    TNrRefundData(const void* data, std::size_t size);

    std::vector<std::uint8_t> Save() const;
    void SetItemCount(std::int32_t n);
    std::int32_t ItemCount() const { return static_cast<std::int32_t>(ItemCodes.size()); }

    std::int32_t Version = kVersion;
    std::string CardGUID;
    std::string CardNoStr;
    std::int32_t FuelingPoint = 0;
    std::int32_t ProductCode = 0;
    std::int32_t PurseId = 0;
    std::int32_t DisplayNumber = 0;
    std::int32_t IssuerCode = 0;
    std::int32_t AccountNumber = 0;
    std::int32_t ClientCode = -1;
    std::int32_t CardId = 0;
    bool IsMoney = false;
    std::int32_t DiscountType = 0;
    double DiscountValue = 0;
    std::int32_t ContentCode = 0;
    bool ByMoney = false;
    double Quantity = 0;
    double Amount = 0;
    std::int32_t BonusSchemaId = -1;
    std::int32_t TranId = 0;
    std::int32_t BonusesPaid = 0;
    std::int32_t BonusesEarned = 0;
    bool CreditedByHost = false;
    std::int32_t DiscountSchemaId = -1;
    double BonusPaymentsChange = 0;
    std::vector<std::int32_t> ItemCodes;
    std::vector<std::int32_t> ItemDiscountTypes;
    std::vector<double> ItemDiscountValues;
    bool HasBonusPurse = false;
    std::uint8_t BonusCategory = 0;
    std::int32_t PrevMonthBonuses = 0;
    std::int32_t CurMonthBonuses = 0;
    std::int32_t TotalBonuses = 0;
    std::int32_t PrevMonthBonusPayments = 0;
    std::int32_t CurMonthBonusPayments = 0;
    std::int32_t TotalBonusPayments = 0;
};

}  // namespace terminals
