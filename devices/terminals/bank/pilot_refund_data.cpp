// The bank terminal's refund data blob; see pilot_refund_data.h.
#include "devices/terminals/bank/pilot_refund_data.h"

#include "core/streams/fixed_stream.h"
#include "core/streams/ps_mem_stream.h"
#include "core/values/cbor.h"
#include "devices/terminals/bank/dnb_messages.h"
#include "platform/rtl/exceptions.h"

namespace terminals {

namespace {

void PutParams(core::TpsMemStream& s, const TPCXTranParams& p)
{
    for (const std::string* field : {&p.cardTail, &p.cardHash, &p.id1, &p.id2, &p.id3, &p.id4, &p.id5}) s.PutStr(*field);
}

void GetParams(core::TpsMemStream& s, TPCXTranParams& p)
{
    for (std::string* field : {&p.cardTail, &p.cardHash, &p.id1, &p.id2, &p.id3, &p.id4, &p.id5}) *field = s.GetStr();
}

}  // namespace

void TRefundData::Reset() { *this = TRefundData(); }

const std::string& TRefundData::Save()
{
    core::TpsMemStream s;
    s.PutInt(kVersion);
    s.PutInt(kind);
    s.PutInt(productCode);
    s.PutInt(paidQuantity);
    s.PutInt(total);
    s.PutBool(bonusPaid);
    s.PutBool(bankPaid);
    s.PutBool(bonusAccrued);
    if (bonusPaid) {
        s.PutInt(bonusAmount);
        PutParams(s, bonusTran);
    }
    if (bankPaid) {
        s.PutBool(false);
        s.PutBool(ownCard);
        s.PutStr(bankCardHash);
    }
    if (bonusAccrued) {
        s.PutInt(0);
        PutParams(s, accrualTran);
    }
    s.PutBool(productDiscount);
    s.PutInt(discountType);
    s.PutDbl(discountValue);
    s.PutStr(rrn);
    s.PutLen(static_cast<std::uint32_t>(businessTran.size()));
    if (!businessTran.empty()) s.WriteBuffer(businessTran.data(), static_cast<std::int64_t>(businessTran.size()));
    blob_.assign(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
    version = kVersion;
    return blob_;
}

void TRefundData::Load(const void* data, std::size_t size)
{
    core::TReadOnlyMemStream s(data, static_cast<std::int64_t>(size));
    TRefundData r;
    r.version = s.GetInt();
    if (r.version < 1 || r.version > kVersion)
        throw rtl::EReadError("Неизвестная версия данных возврата: " + std::to_string(r.version));
    r.kind = s.GetInt();
    r.productCode = s.GetInt();
    r.paidQuantity = s.GetInt();
    r.total = s.GetInt();
    r.bonusPaid = s.GetBool();
    r.bankPaid = s.GetBool();
    r.bonusAccrued = s.GetBool();
    if (r.bonusPaid) {
        r.bonusAmount = s.GetInt();
        GetParams(s, r.bonusTran);
    }
    if (r.bankPaid) {
        r.reserved1 = s.GetBool();
        if (!r.reserved1) {
            r.ownCard = s.GetBool();
            r.bankCardHash = s.GetStr();
        }
    }
    if (r.bonusAccrued) {
        r.reserved2 = s.GetInt();
        GetParams(s, r.accrualTran);
    }
    if (r.version > 1) {
        r.productDiscount = s.GetBool();
        r.discountType = s.GetInt();
        r.discountValue = s.GetDbl();
    }
    if (r.version > 2) r.rrn = s.GetStr();
    if (r.version >= 5) {
        const std::uint32_t n = s.GetLen();
        if (n > static_cast<std::uint64_t>(s.Size() - s.Position()))
            throw rtl::EReadError("Данные возврата повреждены: длина " + std::to_string(n));
        r.businessTran.resize(n);
        if (n) s.ReadBuffer(r.businessTran.data(), n);
    }
    r.blob_ = std::move(blob_);
    *this = std::move(r);
}

void TRefundData::SetTransaction(const TTransaction* transaction)
{
    businessTran.clear();
    if (!transaction) return;
    core::TpsMemStream s;
    core::TCborEncoder encoder(s);
    encoder.WriteObject(transaction);
    businessTran.assign(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
}

std::unique_ptr<TTransaction> TRefundData::GetTransaction() const
{
    if (businessTran.empty()) return nullptr;
    core::TReadOnlyMemStream s(businessTran.data(), static_cast<std::int64_t>(businessTran.size()));
    core::TCborDecoder decoder(s);
    std::unique_ptr<rtl::TObject> object = decoder.ReadObject(&TTransaction::StaticClassInfo());
    if (!object) return nullptr;
    return std::unique_ptr<TTransaction>(static_cast<TTransaction*>(object.release()));
}

}  // namespace terminals
