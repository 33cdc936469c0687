// Debit records and their bytes in cardrefs.dat. A record is built in
// memory first and written with one call, so a failed write leaves the
// file's other records alone; the stored length read back with a record is
// kept, so the in-place rewrite can check it before touching the file.
#include "station/cards/card_debit_record.h"

#include <cmath>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/rounding.h"

namespace station {

namespace {

constexpr std::int32_t kHeadSize = 60;
constexpr std::int32_t kIdsSize = 12;
constexpr std::int32_t kSumBlockSize = 28;
constexpr std::int32_t kExtraBlockSize = 4;
// A record holds a card number and a terminal's data block of a few hundred
// bytes; anything near this limit is not a record of ours.
constexpr std::int32_t kMaxRecordSize = 1 << 20;

[[noreturn]] void Damaged(std::int64_t pos, const char* what)
{
    throw rtl::EReadError("Файл " + std::string(kDebitFileName) + " повреждён: запись на позиции " +
                          std::to_string(pos) + " " + what);
}

void PutMoney(rtl::TStream& s, rtl::Currency v) { s.WriteI64(v.Raw()); }
rtl::Currency GetMoney(rtl::TStream& s) { return rtl::Currency::FromRaw(s.ReadI64()); }

}  // namespace

TDebitAndRefundData::TDebitAndRefundData()
{
    NrInitCardTranResult(&tranResult_);
    tranResult_.resultValue1 = 0;
    tranResult_.resultValue2 = 0;
}

void TDebitAndRefundData::SetCardData(const NrCardTranResult& result)
{
    FreeCardData();
    if (result.data && result.dataLength > 0)
        data_.assign(static_cast<const char*>(result.data), static_cast<std::size_t>(result.dataLength));
    if (result.cardNumber) cardNumber_ = result.cardNumber;
    tranResult_.data = data_.empty() ? nullptr : data_.data();
    tranResult_.dataLength = static_cast<std::int32_t>(data_.size());
    tranResult_.cardNumber = cardNumber_.data();
}

void TDebitAndRefundData::FreeCardData()
{
    data_.clear();
    cardNumber_.clear();
    tranResult_.data = nullptr;
    tranResult_.dataLength = 0;
    tranResult_.cardNumber = nullptr;
}

std::string TDebitAndRefundData::Serialize()
{
    ExtraFlags = (ResultFlagA ? 1 : 0) | (ResultFlagB ? 2 : 0);
    rtl::TMemoryStream s;
    s.WriteI32(0);
    s.WriteU16(Version);
    s.WriteI32(ShiftID);
    s.WriteI32(TermID);
    s.WriteI32(TranID);
    s.WriteI32(FuelingPointID);
    s.WriteI32(ProductCode);
    s.WriteU8(Flags);
    PutMoney(s, RequestedValue);
    PutMoney(s, GrantedValue);
    s.WriteI32(Quantity);
    s.WriteI32(RefundState);
    s.WriteU8(RefundFlag ? 1 : 0);
    s.WriteI32(static_cast<std::int32_t>(cardNumber_.size()));
    s.WriteI32(static_cast<std::int32_t>(data_.size()));
    s.WriteBuffer(cardNumber_.data(), static_cast<std::int64_t>(cardNumber_.size()));
    s.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
    s.WriteI32(ShiftID);
    s.WriteI32(TermID);
    s.WriteI32(TranID);
    if (Version > 2) {
        PutMoney(s, Sum);
        s.WriteDouble(CompletedAt.Value());
        s.WriteI32(CompletedQuantity);
        s.WriteI64(static_cast<std::int64_t>(std::llround(CompletedSum * 10000.0)));
    }
    if (Version > 3) s.WriteI32(ExtraFlags);
    std::string bytes = s.TakeData();
    const auto length = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
    return bytes;
}

std::unique_ptr<TDebitAndRefundData> TDebitAndRefundData::Load(rtl::TStream& stream)
{
    const std::int64_t pos = stream.Position();
    const std::int64_t left = stream.Size() - pos;
    if (left < 6) Damaged(pos, "короче заголовка");
    const std::int32_t length = stream.ReadI32();
    const std::uint16_t version = stream.ReadU16();
    if (length < kHeadSize + kIdsSize || length > kMaxRecordSize) Damaged(pos, "имеет неверную длину");
    if (length > left) Damaged(pos, "обрезана");
    if (version == 0) Damaged(pos, "имеет неверную версию");
    std::string body(static_cast<std::size_t>(length - 6), '\0');
    stream.ReadBuffer(body.data(), length - 6);
    rtl::TMemoryStream s(body);

    auto r = std::make_unique<TDebitAndRefundData>();
    r->Version = version;
    r->ShiftID = s.ReadI32();
    r->TermID = s.ReadI32();
    r->TranID = s.ReadI32();
    r->FuelingPointID = s.ReadI32();
    r->ProductCode = s.ReadI32();
    r->Flags = s.ReadU8();
    r->RequestedValue = GetMoney(s);
    r->GrantedValue = GetMoney(s);
    r->Quantity = s.ReadI32();
    r->RefundState = s.ReadI32();
    r->RefundFlag = s.ReadU8() != 0;
    const std::int32_t n = s.ReadI32();
    const std::int32_t m = s.ReadI32();
    std::int64_t need = kHeadSize + kIdsSize;
    if (n < 0 || m < 0 || static_cast<std::int64_t>(n) + m + need > length)
        Damaged(pos, "содержит неверную длину номера карты или данных");
    need += static_cast<std::int64_t>(n) + m;
    if (version > 2) need += kSumBlockSize;
    if (version > 3) need += kExtraBlockSize;
    if (need > length) Damaged(pos, "короче, чем требует её версия");
    r->cardNumber_.resize(static_cast<std::size_t>(n));
    s.ReadBuffer(r->cardNumber_.data(), n);
    r->data_.resize(static_cast<std::size_t>(m));
    s.ReadBuffer(r->data_.data(), m);
    s.Seek(kIdsSize, rtl::SeekOrigin::Current);
    if (version > 2) {
        r->Sum = GetMoney(s);
        r->CompletedAt = rtl::TDateTime(s.ReadDouble());
        r->CompletedQuantity = s.ReadI32();
        r->CompletedSum = static_cast<double>(s.ReadI64()) / 10000.0;
    }
    if (version > 3) r->ExtraFlags = s.ReadI32();
    r->ResultFlagA = (r->ExtraFlags & 1) != 0;
    r->ResultFlagB = (r->ExtraFlags & 2) != 0;
    r->Completing = (r->Flags & kPurseCompleting) != 0;
    r->Flag6 = (r->Flags & kPurseFlag6) != 0;
    r->Flag7 = (r->Flags & kPurseFlag7) != 0;
    r->tranResult_.data = r->data_.empty() ? nullptr : r->data_.data();
    r->tranResult_.dataLength = m;
    r->tranResult_.cardNumber = r->cardNumber_.data();
    r->tranResult_.resultFlag1 = r->ResultFlagA ? 1 : 0;
    r->tranResult_.resultFlag2 = r->ResultFlagB ? 1 : 0;
    r->FilePos = static_cast<std::int32_t>(pos);
    r->storedLength_ = length;
    return r;
}

bool TDebitAndRefundData::Save(const std::string& fileName, bool newRecord, ICardFileOpener& files,
                               std::string& error, std::int32_t timeoutMs)
{
    try {
        if (newRecord) Version = kDebitRecordVersion;
        const std::string bytes = Serialize();
        if (!newRecord && storedLength_ != 0 && static_cast<std::int32_t>(bytes.size()) != storedLength_) {
            error = "Длина записи " + std::to_string(TranID) + " в файле " + kDebitFileName +
                    " изменилась бы при перезаписи";
            return false;
        }
        auto file = files.OpenForUpdate(fileName, timeoutMs, error);
        if (!file) {
            if (newRecord) FilePos = -1;
            error = "Не удалось открыть файл " + fileName + ": " + error;
            return false;
        }
        const bool append = newRecord || FilePos < 0;
        if (append) {
            const std::int64_t end = file->Size();
            if (end < 0 || end > INT32_MAX) throw rtl::EWriteError("файл слишком велик");
            FilePos = static_cast<std::int32_t>(end);
        }
        file->SetPosition(FilePos);
        try {
            file->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        } catch (...) {
            // A record cut short at the end would hide every record appended
            // after it: the file goes back to its old end.
            if (append) file->SetSize(FilePos);
            throw;
        }
        storedLength_ = static_cast<std::int32_t>(bytes.size());
        return true;
    } catch (const std::exception& e) {
        if (newRecord) FilePos = -1;
        error = std::string("Ошибка записи в файл ") + fileName + ": " + e.what();
        return false;
    }
}

}  // namespace station
