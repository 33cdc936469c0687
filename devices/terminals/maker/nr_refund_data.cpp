// The refund data's stored form; see the header for the layout.
#include "devices/terminals/maker/nr_refund_data.h"

#include <cstring>

#include "devices/terminals/shared/card_records.h"
#include "platform/rtl/codec.h"

namespace terminals {

namespace {

[[noreturn]] void Damaged(const char* what)
{
    ECardError::Signal(kCardErrRead, std::string("данные для возврата повреждены: ") + what);
}

class TWriter {
public:
    void Int(std::int32_t v)
    {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void Dbl(double v)
    {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) Bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void Bool(bool v) { Bytes.push_back(v ? 1 : 0); }
    void Byte(std::uint8_t v) { Bytes.push_back(v); }
    void Str(const std::string& utf8)
    {
        const std::string s = rtl::codec::FromUtf8(utf8);
        auto n = static_cast<std::uint32_t>(s.size());
        do {
            std::uint8_t b = n & 0x7F;
            n >>= 7;
            if (n) b |= 0x80;
            Bytes.push_back(b);
        } while (n);
        Bytes.insert(Bytes.end(), s.begin(), s.end());
    }
    std::vector<std::uint8_t> Bytes;
};

class TReader {
public:
    TReader(const void* data, std::size_t size) : p_(static_cast<const std::uint8_t*>(data)), left_(size) {}
    const std::uint8_t* Take(std::size_t n, const char* what)
    {
        if (n > left_ || (n > 0 && p_ == nullptr)) Damaged(what);
        const std::uint8_t* at = p_;
        p_ += n;
        left_ -= n;
        return at;
    }
    std::int32_t Int(const char* what)
    {
        const std::uint8_t* b = Take(4, what);
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i) u = (u << 8) | b[i];
        return static_cast<std::int32_t>(u);
    }
    double Dbl(const char* what)
    {
        const std::uint8_t* b = Take(8, what);
        std::uint64_t u = 0;
        for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
        double v;
        std::memcpy(&v, &u, 8);
        return v;
    }
    bool Bool(const char* what) { return *Take(1, what) != 0; }
    std::uint8_t Byte(const char* what) { return *Take(1, what); }
    std::string Str(const char* what)
    {
        std::uint32_t n = 0;
        for (int shift = 0;; shift += 7) {
            if (shift > 28) Damaged(what);
            const std::uint8_t b = *Take(1, what);
            n |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        const std::uint8_t* s = Take(n, what);
        return rtl::codec::ToUtf8(std::string(reinterpret_cast<const char*>(s), n));
    }
    std::size_t Left() const { return left_; }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

}  // namespace

void TNrRefundData::SetItemCount(std::int32_t n)
{
    if (n < 0) n = 0;
    ItemCodes.resize(static_cast<std::size_t>(n));
    ItemDiscountTypes.resize(static_cast<std::size_t>(n));
    ItemDiscountValues.resize(static_cast<std::size_t>(n));
}

TNrRefundData::TNrRefundData(const void* data, std::size_t size)
{
    TReader r(data, size);
    Version = r.Int("версия");
    if (Version < 1) Damaged("версия");
    CardGUID = r.Str("идентификатор карты");
    CardNoStr = r.Str("номер карты");
    FuelingPoint = r.Int("ТРК");
    ProductCode = r.Int("код продукта");
    PurseId = r.Int("кошелек");
    if (Version >= 2) {
        DisplayNumber = r.Int("номер карты");
        IssuerCode = r.Int("эмитент");
        AccountNumber = r.Int("счет");
        ClientCode = r.Int("клиент");
        CardId = r.Int("карта");
        FuelingPoint = r.Int("ТРК");
        IsMoney = r.Bool("признак денег");
        DiscountType = r.Int("скидка");
        DiscountValue = r.Dbl("скидка");
        ContentCode = r.Int("код содержимого");
    }
    if (Version >= 4) {
        ByMoney = r.Bool("по сумме");
        Quantity = r.Dbl("количество");
        Amount = r.Dbl("сумма");
    }
    if (Version >= 5) {
        BonusSchemaId = r.Int("бонусная схема");
        TranId = r.Int("транзакция");
        BonusesPaid = r.Int("бонусы");
    }
    if (Version >= 6) BonusesEarned = r.Int("бонусы");
    if (Version >= 7) CreditedByHost = r.Bool("бонусы");
    if (Version >= 8) DiscountSchemaId = r.Int("схема скидки");
    if (Version >= 9) BonusPaymentsChange = r.Dbl("оплаты бонусами");
    if (Version >= 10) {
        const std::int32_t n = r.Int("товары");
        // Each item takes 16 bytes: a count beyond the bytes left is damage.
        if (n < 0 || n > kMaxItems || static_cast<std::size_t>(n) * 16 > r.Left()) Damaged("товары");
        SetItemCount(n);
        for (auto& v : ItemCodes) v = r.Int("товары");
        for (auto& v : ItemDiscountTypes) v = r.Int("товары");
        for (auto& v : ItemDiscountValues) v = r.Dbl("товары");
    }
    if (Version >= 11) {
        HasBonusPurse = r.Bool("бонусный кошелек");
        BonusCategory = r.Byte("бонусный кошелек");
        PrevMonthBonuses = r.Int("бонусный кошелек");
        CurMonthBonuses = r.Int("бонусный кошелек");
        TotalBonuses = r.Int("бонусный кошелек");
        PrevMonthBonusPayments = r.Int("бонусный кошелек");
        CurMonthBonusPayments = r.Int("бонусный кошелек");
        TotalBonusPayments = r.Int("бонусный кошелек");
    }
}

std::vector<std::uint8_t> TNrRefundData::Save() const
{
    TWriter w;
    w.Int(kVersion);
    w.Str(CardGUID);
    w.Str(CardNoStr);
    w.Int(FuelingPoint);
    w.Int(ProductCode);
    w.Int(PurseId);
    w.Int(DisplayNumber);
    w.Int(IssuerCode);
    w.Int(AccountNumber);
    w.Int(ClientCode);
    w.Int(CardId);
    w.Int(FuelingPoint);
    w.Bool(IsMoney);
    w.Int(DiscountType);
    w.Dbl(DiscountValue);
    w.Int(ContentCode);
    w.Bool(ByMoney);
    w.Dbl(Quantity);
    w.Dbl(Amount);
    w.Int(BonusSchemaId);
    w.Int(TranId);
    w.Int(BonusesPaid);
    w.Int(BonusesEarned);
    w.Bool(CreditedByHost);
    w.Int(DiscountSchemaId);
    w.Dbl(BonusPaymentsChange);
    w.Int(ItemCount());
    for (auto v : ItemCodes) w.Int(v);
    for (auto v : ItemDiscountTypes) w.Int(v);
    for (auto v : ItemDiscountValues) w.Dbl(v);
    w.Bool(HasBonusPurse);
    w.Byte(BonusCategory);
    w.Int(PrevMonthBonuses);
    w.Int(CurMonthBonuses);
    w.Int(TotalBonuses);
    w.Int(PrevMonthBonusPayments);
    w.Int(CurMonthBonusPayments);
    w.Int(TotalBonusPayments);
    return std::move(w.Bytes);
}

}  // namespace terminals
