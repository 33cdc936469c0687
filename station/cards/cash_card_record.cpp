// Payment-card records in cctran.dat. The rest-of-record length is checked
// against what the stream holds before anything is copied, and the body is
// read from that copy, so a damaged length can neither run past the file nor
// pull the next record's bytes into this one.
#include "station/cards/cash_card_record.h"

#include <filesystem>

#include "core/streams/stream_wrapper.h"
#include "platform/rtl/exceptions.h"

namespace station {

namespace {

constexpr std::int32_t kMaxRecordSize = 1 << 20;

[[noreturn]] void Damaged(std::int64_t pos, const std::string& what)
{
    throw rtl::EReadError("Файл " + std::string(kCashCardFileName) + " повреждён: запись на позиции " +
                          std::to_string(pos) + " " + what);
}

}  // namespace

void TCashCardTranData::Assign(const TCashCardTranData& source)
{
    Time = source.Time;
    ShiftID = source.ShiftID;
    TermID = source.TermID;
    TranID = source.TranID;
    LastFailedOp = source.LastFailedOp;
    LastFailedFlags = source.LastFailedFlags;
    FuelingPointID = source.FuelingPointID;
    ProductCode = source.ProductCode;
    Price = source.Price;
    Quantity = source.Quantity;
    Sum = source.Sum;
    CardNumber = source.CardNumber;
    OperationID = source.OperationID;
    Data = source.Data;
}

void TCashCardTranData::SetData(const void* data, std::int32_t length)
{
    if (!data || length <= 0)
        Data.clear();
    else
        Data.assign(static_cast<const char*>(data), static_cast<std::size_t>(length));
}

void TCashCardTranDataRecord::Assign(const TCashCardTranData& source)
{
    TCashCardTranData::Assign(source);
    if (auto* record = dynamic_cast<const TCashCardTranDataRecord*>(&source)) {
        FileName = record->FileName;
        FilePos = record->FilePos;
        LeadWord = record->LeadWord;
        Version = record->Version;
    }
}

std::string TCashCardTranDataRecord::Serialize() const
{
    rtl::TMemoryStream body;
    core::TStreamWrapper w(body);
    w.PutWord(LeadWord);
    w.PutWord(Version);
    w.PutDateTime(Time);
    for (std::int32_t v : {ShiftID, TermID, TranID, FuelingPointID, ProductCode, LastFailedOp, LastFailedFlags})
        w.PutInt(v);
    w.PutCurr(Price);
    w.PutInt(Quantity);
    w.PutCurr(Sum);
    w.PutStrEncLen(CardNumber);
    w.PutBytes(Data);
    if (Version > 256) {
        w.PutStrEncLen(Text2);
        w.PutInt(FirstQuantity);
        w.PutCurr(FirstPrice);
        w.PutCurr(FirstSum);
        w.PutInt(Value1);
        w.PutInt(Value2);
    }
    if (Version >= 258) w.PutInt64(OperationID);
    rtl::TMemoryStream out;
    out.WriteI32(static_cast<std::int32_t>(body.Size()));
    out.WriteBuffer(body.Memory(), body.Size());
    return out.TakeData();
}

void TCashCardTranDataRecord::Load(rtl::TStream& stream)
{
    const std::int64_t pos = stream.Position();
    if (FilePos < 0) FilePos = static_cast<std::int32_t>(pos);
    const std::int64_t left = stream.Size() - pos;
    if (left < 4) Damaged(pos, "короче заголовка");
    const std::int32_t length = stream.ReadI32();
    if (length < 4 || length > kMaxRecordSize) Damaged(pos, "имеет неверную длину");
    if (length > left - 4) Damaged(pos, "обрезана");
    std::string bytes(static_cast<std::size_t>(length), '\0');
    stream.ReadBuffer(bytes.data(), length);
    rtl::TMemoryStream body(bytes);
    core::TStreamWrapper r(body);
    try {
        LeadWord = r.GetWord();
        Version = r.GetWord();
        Time = r.GetDateTime();
        ShiftID = r.GetInt();
        TermID = r.GetInt();
        TranID = r.GetInt();
        FuelingPointID = r.GetInt();
        ProductCode = r.GetInt();
        LastFailedOp = r.GetInt();
        LastFailedFlags = r.GetInt();
        Price = r.GetCurr();
        Quantity = r.GetInt();
        Sum = r.GetCurr();
        CardNumber = r.GetStrEncLen();
        Data = r.GetBytes();
        if (Version > 256) {
            Text2 = r.GetStrEncLen();
            FirstQuantity = r.GetInt();
            FirstPrice = r.GetCurr();
            FirstSum = r.GetCurr();
            Value1 = r.GetInt();
            Value2 = r.GetInt();
        }
        OperationID = Version >= 258 ? r.GetInt64() : 0;
    } catch (const rtl::EReadError&) {
        Damaged(pos, "короче, чем требует её версия " + std::to_string(Version));
    }
}

void TCashCardTranDataRecord::SaveToStream(rtl::TStream& stream)
{
    const std::string bytes = Serialize();
    if (FilePos < 0) {
        const std::int64_t end = stream.Seek(0, rtl::SeekOrigin::End);
        if (end < 0 || end > INT32_MAX) throw rtl::EWriteError("файл " + std::string(kCashCardFileName) + " слишком велик");
        FilePos = static_cast<std::int32_t>(end);
    }
    stream.SetPosition(FilePos);
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

bool TCashCardTranDataRecord::Save(ICardFileOpener& files, std::string& error, std::int32_t timeoutMs)
{
    auto file = files.OpenForUpdate(FileName, timeoutMs, error);
    if (!file) {
        error = "Не удалось открыть файл " + FileName + ": " + error;
        return false;
    }
    const std::int32_t before = FilePos;
    try {
        SaveToStream(*file);
        return true;
    } catch (const std::exception& e) {
        if (before < 0 && FilePos >= 0) {
            file->SetSize(FilePos);
            FilePos = -1;
        }
        error = std::string("Ошибка записи в файл ") + FileName + ": " + e.what();
        return false;
    }
}

std::string CashCardBackupName(const std::string& file, int n)
{
    return std::filesystem::path(file).replace_extension(".bk" + std::to_string(n)).string();
}

}  // namespace station
