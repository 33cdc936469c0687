// ADAST frames; see the header.
#include "devices/pumps/drivers/adast/adast_frame.h"

#include <cmath>
#include <cstdlib>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::adast {

namespace {

constexpr std::int32_t kByteMs = 50;
constexpr std::int64_t kRtsRiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;
constexpr std::int64_t kByteMicros = 1040;
constexpr std::int32_t kRefusedPauseMs = 50;

void Log(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, "ADT", text);
}

std::int64_t Pow10(int n)
{
    std::int64_t v = 1;
    for (int i = 0; i < n; ++i) v *= 10;
    return v;
}

}  // namespace

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            if ((crc ^ b) & 1) crc = static_cast<std::uint16_t>((crc >> 1) ^ 0x8408);
            else crc = static_cast<std::uint16_t>(crc >> 1);
            b = static_cast<std::uint8_t>(b >> 1);
        }
    }
    return crc;
}

std::int64_t MoneyUnits(rtl::Currency value)
{
    return core::ucy::CurrencyToUnits(value);
}

// ---- Frame ----

void TAdastFrame::InitFrame()
{
    code_ = DefaultCode();
    data_.assign(static_cast<std::size_t>(DefaultDataLength()), '0');
}

std::string TAdastFrame::CodeName(char code, bool response)
{
    if (response) {
        switch (code) {
        case kCodeParam: return "RSP_G_RESPONSE";
        case kCodeStatus: return "RSP_STATUS";
        case kCodeTransEnable: return "RSP_A_TRANS_ENABLE";
        case kCodeTransInfo: return "RSP_A_TRANS_INFO";
        case kCodeTransEnd: return "RSP_N_END_TRANS_INFO";
        default: return "*UNKNOWN RESPONSE CODE*";
        }
    }
    switch (code) {
    case kCodeEnable: return "CMD_G_ENABLE";
    case kCodeSetParam: return "CMD_G_SETPAR";
    case kCodeParam: return "CMD_G_GETPAR";
    case kCodeSetPrices: return "CMD_G_SETPRICES";
    case kCodeStop: return "CMD_STOP";
    case kCodePEnable: return "CMD_G_PENABLE";
    case kCodeStatus: return "CMD_GET_STATUS";
    case kCodeConfirm: return "CMD_M_FORGET";
    default: return rtl::Format("*UNKNOWN COMMAND CODE $%x*", {int(static_cast<std::uint8_t>(code))});
    }
}

std::string TAdastFrame::Head(const char* fields) const
{
    return rtl::Format("%s[SlaveAddr:$%x", {CodeName(code_, IsResponse()), int(address_)}) + fields;
}

std::string TAdastFrame::LogStr() const
{
    return Head("]");
}

std::string TAdastFrame::Encode() const
{
    std::string out;
    out += static_cast<char>(kSync);
    out += static_cast<char>(kSync);
    out += static_cast<char>(address_);
    out += static_cast<char>(data_.size() + 1);
    out += code_;
    out += data_;
    const std::uint16_t crc = Crc16(reinterpret_cast<const std::uint8_t*>(out.data()) + 2, out.size() - 2);
    out += static_cast<char>(crc & 0xFF);
    out += static_cast<char>(crc >> 8);
    out += static_cast<char>(kEndMark);
    return out;
}

void TAdastFrame::PutDecimal(int offset, int width, std::int64_t value)
{
    const std::string text = std::to_string(value);
    if (value < 0 || static_cast<int>(text.size()) > width)
        throw EFieldTooWide(rtl::Format("значение %d не помещается в %d знаков", {value, width}));
    for (int i = 0; i < width; ++i) {
        const int pad = width - static_cast<int>(text.size());
        data_.at(static_cast<std::size_t>(offset + i)) = i < pad ? '0' : text[static_cast<std::size_t>(i - pad)];
    }
}

void TAdastFrame::PutHex(int offset, int width, std::int64_t value)
{
    if (value < 0 || value >= (std::int64_t(1) << (4 * width)))
        throw EFieldTooWide(rtl::Format("значение %d не помещается в %d знаков", {value, width}));
    static const char* const kDigits = "0123456789ABCDEF";
    for (int i = width - 1; i >= 0; --i) {
        data_.at(static_cast<std::size_t>(offset + i)) = kDigits[value & 0x0F];
        value >>= 4;
    }
}

void TAdastFrame::PutChar(int offset, char c)
{
    data_.at(static_cast<std::size_t>(offset)) = c;
}

std::int64_t TAdastFrame::GetDecimal(int offset, int width) const
{
    if (offset < 0 || width <= 0 || offset + width > DataLength()) throw rtl::EConvertError("поле вне данных кадра");
    std::int64_t v = 0;
    for (int i = 0; i < width; ++i) {
        const char c = data_[static_cast<std::size_t>(offset + i)];
        if (c < '0' || c > '9') throw rtl::EConvertError(rtl::Format("'%s' is not a valid integer value", {data_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width))}));
        v = v * 10 + (c - '0');
    }
    return v;
}

std::int64_t TAdastFrame::GetHex(int offset, int width) const
{
    if (offset < 0 || width <= 0 || offset + width > DataLength()) throw rtl::EConvertError("поле вне данных кадра");
    std::int64_t v = 0;
    for (int i = 0; i < width; ++i) {
        const char c = data_[static_cast<std::size_t>(offset + i)];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else throw rtl::EConvertError(rtl::Format("'$%s' is not a valid integer value", {data_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width))}));
        v = v * 16 + d;
    }
    return v;
}

double TAdastFrame::GetFraction(int offset, int width) const
{
    if (offset < 0 || width <= 0 || offset + width > DataLength()) throw rtl::EConvertError("поле вне данных кадра");
    const std::string text = data_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width));
    // Digits with at most one '.': read the same under any regional
    // settings.
    int dots = 0;
    int digits = 0;
    for (char c : text) {
        if (c == '.') ++dots;
        else if (c >= '0' && c <= '9') ++digits;
        else digits = -1000;
    }
    if (dots > 1 || digits <= 0) throw rtl::EConvertError(rtl::Format("'%s' is not a valid floating point value", {text}));
    // Read by hand: the C library's reading follows the C locale.
    double whole = 0;
    double fraction = 0;
    double scale = 1;
    bool after = false;
    for (char c : text) {
        if (c == '.') {
            after = true;
        } else if (after) {
            scale /= 10;
            fraction += (c - '0') * scale;
        } else {
            whole = whole * 10 + (c - '0');
        }
    }
    return whole + fraction;
}

void TAdastFrame::Send(core::TComChannel& port, bool hasEcho) const
{
    LineTiming& timing = CurrentLineTiming();
    const std::string bytes = Encode();
    const auto count = static_cast<std::int32_t>(bytes.size());
    auto* com = dynamic_cast<core::TComPort*>(&port);
    const bool manual = com != nullptr && !port.AutoRS485();
    if (manual) {
        com->SetRTS();
        timing.BusyWaitMicros(kRtsRiseMicros);
    }
    try {
        if (com != nullptr) com->PurgeComm();
        port.WriteBuffer(bytes.data(), count, -1);
        if (hasEcho) {
            const std::int64_t micros = com != nullptr ? com->CalcTransmitTime(count + 40) : 0;
            std::string echo(bytes.size(), '\0');
            try {
                port.ReadBuffer(echo.data(), count, static_cast<std::int32_t>(micros / 1000) + 1);
            } catch (const std::exception& e) {
                Log(core::kLogLevelLog, rtl::Format("%d: mirror read fail (%s)", {int(address_), e.what()}));
                throw;
            }
        } else if (manual) {
            timing.BusyWaitMicros(kByteMicros * count + 100);
        }
    } catch (...) {
        if (manual) {
            com->ClrRTS();
            timing.BusyWaitMicros(kRtsDropMicros);
        }
        throw;
    }
    if (manual) {
        com->ClrRTS();
        timing.BusyWaitMicros(kRtsDropMicros);
    }
}

bool TAdastFrame::Receive(core::TComChannel& port, std::int32_t firstByteMs)
{
    TAdastFrameReader reader;
    reader.Start();
    const auto refused = [&] {
        CurrentLineTiming().SleepMs(kRefusedPauseMs);
        return false;
    };
    try {
        TAdastFrameReader::Step step = reader.Feed(port.ReadByte(firstByteMs));
        while (step == TAdastFrameReader::Step::More) {
            if (reader.AtEndMark()) {
                std::uint8_t end = 0;
                step = port.Read(&end, 1, kByteMs) == 1 ? reader.Feed(end) : reader.EndMissing();
                break;
            }
            if (!reader.InSync() && reader.Skipped() > TAdastFrameReader::kMaxSkipped) break;
            step = reader.Feed(port.ReadByte(kByteMs));
        }
        if (reader.Skipped() > 0) Log(core::kLogLevelLog, rtl::Format("%d: bad sync (%d)", {int(address_), reader.Skipped()}));
        if (step == TAdastFrameReader::Step::BadLength || step == TAdastFrameReader::Step::More) {
            Log(core::kLogLevelLog, rtl::Format("%d: bad len", {int(address_)}));
            return refused();
        }
        if (!reader.EndMarkSeen())
            Log(core::kLogLevelLog, rtl::Format("%d: FF not readed (%x)", {int(address_), int(reader.BadEndByte())}));
        if (step == TAdastFrameReader::Step::BadCrc) {
            Log(core::kLogLevelLog, rtl::Format("%d: bad crc", {int(address_)}));
            return refused();
        }
    } catch (...) {
        CurrentLineTiming().SleepMs(kRefusedPauseMs);
        throw;
    }
    const TAdastFrame& f = reader.Frame();
    address_ = f.address_;
    code_ = f.code_;
    data_ = f.data_;
    return true;
}

std::unique_ptr<TAdastFrame> TAdastFrame::CreateTyped() const
{
    std::unique_ptr<TAdastFrame> out;
    switch (code_) {
    case kCodeParam: out = std::make_unique<TAdastFrame>(); break;
    case kCodeCounter: out = std::make_unique<TCounterResponseFrame>(); break;
    case kCodeStatus: out = std::make_unique<TStatusResponseFrame>(); break;
    case kCodeTransEnable: out = std::make_unique<TTransEnableResponseFrame>(); break;
    case kCodeTransInfo: out = std::make_unique<TTransInfoResponseFrame>(); break;
    case kCodeTransEnd: out = std::make_unique<TTransEndResponseFrame>(); break;
    default: return nullptr;
    }
    out->address_ = address_;
    out->code_ = code_;
    out->data_ = data_;
    return out;
}

// ---- Requests ----

TTransEnableRequestFrame::TTransEnableRequestFrame()
{
    InitFrame();
    SetNozzle(1);
    SetPrepay(true);
}

void TTransEnableRequestFrame::SetEntries(const std::vector<PriceEntry>& entries)
{
    SetDataLength(10 + 5 * static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const int at = 5 * static_cast<int>(i + 1) + 5;
        PutHex(at, 1, entries[i].code);
        PutDecimal(at + 1, 4, MoneyUnits(entries[i].price));
    }
}

std::string TTransEnableRequestFrame::LogStr() const
{
    return Head("") + rtl::Format(" NozzleNumber:$%x MaxCost:%d MaxVol:%d]",
                                  {int(GetDecimal(0, 1)), GetDecimal(2, 4), GetDecimal(6, 4)});
}

TTransPEnableRequestFrame::TTransPEnableRequestFrame()
{
    InitFrame();
    SetNozzle(1);
    PutChar(1, 'V');
}

void TTransPEnableRequestFrame::SetVolumeDose(std::int32_t ml)
{
    PutChar(1, 'V');
    PutDecimal(2, 6, ml / 10);
}

void TTransPEnableRequestFrame::SetMoneyDose(rtl::Currency amount)
{
    PutChar(1, 'A');
    PutDecimal(2, 6, MoneyUnits(amount));
}

void TTransPEnableRequestFrame::SetEntries(const std::vector<PriceEntry>& entries)
{
    SetDataLength(8 + 5 * static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const int at = 5 * static_cast<int>(i + 1) + 3;
        PutHex(at, 1, entries[i].code);
        PutDecimal(at + 1, 4, MoneyUnits(entries[i].price));
    }
}

std::string TTransPEnableRequestFrame::LogStr() const
{
    if (IsVolumeDose()) return Head("") + rtl::Format(" NozzleNumber:$%x Volume:%d]", {int(GetDecimal(0, 1)), GetDecimal(2, 6) * 10});
    return Head("") + rtl::Format(" NozzleNumber:$%x Cost:%f]",
                                  {int(GetDecimal(0, 1)), double(GetDecimal(2, 6)) / double(Pow10(core::ucy::CurrencyDecimals()))});
}

void TSetPricesFrame::SetEntries(const std::vector<PriceEntry>& entries)
{
    SetDataLength(5 * static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const int at = 5 * static_cast<int>(i);
        PutHex(at, 1, entries[i].code);
        PutDecimal(at + 1, 4, MoneyUnits(entries[i].price));
    }
}

void TConfirmTransactionRequestFrame::SetTransactionId(std::uint16_t id)
{
    std::string d;
    d += static_cast<char>(id >> 8);
    d += static_cast<char>(id & 0xFF);
    SetData(d);
}

std::string TConfirmTransactionRequestFrame::LogStr() const
{
    const int id = DataLength() >= 2 ? (DataByte(0) << 8) | DataByte(1) : 0;
    return Head("") + rtl::Format(" TransId:$%x]", {id});
}

// ---- Answers ----

int TStatusResponseFrame::NozzleStatus(int k) const
{
    if (IsGlobal()) return -1;
    return static_cast<int>(GetHex(k - 1, 1));
}

int TStatusResponseFrame::GlobalStatus() const
{
    if (!IsGlobal()) return -1;
    return static_cast<int>(GetHex(2, 4));
}

std::string TStatusResponseFrame::LogStr() const
{
    if (IsGlobal()) return Head("") + rtl::Format(" GlobalStatus:$%x]", {GlobalStatus()});
    return Head("") + rtl::Format(" Status:$%x]", {static_cast<int>(GetHex(0, DataLength() < 6 ? DataLength() : 6))});
}

std::int64_t TCounterResponseFrame::TotaliserMl() const
{
    const std::string& d = Data();
    if (d.size() < 2) throw rtl::EConvertError("пустой счетчик");
    std::int64_t litres = 0;
    std::size_t i = 1;
    int digits = 0;
    for (; i < d.size() && d[i] != '.'; ++i) {
        if (d[i] < '0' || d[i] > '9' || ++digits > 12) throw rtl::EConvertError(rtl::Format("'%s' is not a valid integer value", {d.substr(1)}));
        litres = litres * 10 + (d[i] - '0');
    }
    std::int64_t ml = litres * 1000;
    if (i < d.size()) {
        if (i + 3 > d.size()) throw rtl::EConvertError(rtl::Format("'%s' is not a valid floating point value", {d.substr(1)}));
        const char a = d[i + 1];
        const char b = d[i + 2];
        if (a < '0' || a > '9' || b < '0' || b > '9') throw rtl::EConvertError(rtl::Format("'%s' is not a valid floating point value", {d.substr(1)}));
        ml += ((a - '0') * 10 + (b - '0')) * 10;
    }
    return ml;
}

std::string TTransEnableResponseFrame::LogStr() const
{
    return Head("") + rtl::Format(" NozzleNumber:$%x]", {Nozzle()});
}

std::uint16_t TTransInfoResponseFrame::TransactionId() const
{
    if (DataLength() < 2) throw rtl::EConvertError("короткий кадр");
    return static_cast<std::uint16_t>((DataByte(0) << 8) | DataByte(1));
}

std::string TTransInfoResponseFrame::LogStr() const
{
    return Head("") + rtl::Format(" TransId:$%x Prepay:%s Cost:%f Vol:%f FuelPrice:%f]",
                                  {int(TransactionId()), Prepay() ? "true" : "false", Money(), Volume(), UnitPrice()});
}

// ---- Reader ----

void TAdastFrameReader::Start()
{
    part_ = Part::Sync;
    syncs_ = 0;
    skipped_ = 0;
    bytes_.clear();
    length_ = 0;
    endSeen_ = false;
    badEnd_ = 0;
}

TAdastFrameReader::Step TAdastFrameReader::Feed(std::uint8_t byte)
{
    switch (part_) {
    case Part::Sync:
        // A stray byte between the two sync bytes does not reset the count.
        if (byte == kSync) {
            if (++syncs_ == 2) part_ = Part::Address;
        } else {
            ++skipped_;
        }
        return Step::More;
    case Part::Address:
        bytes_.assign(1, byte);
        part_ = Part::Length;
        return Step::More;
    case Part::Length:
        length_ = byte;
        if (length_ > kMaxLength || length_ < 1) {
            part_ = Part::Finished;
            return Step::BadLength;
        }
        bytes_.push_back(byte);
        part_ = Part::Body;
        return Step::More;
    case Part::Body:
        bytes_.push_back(byte);
        if (static_cast<int>(bytes_.size()) == length_ + 4) part_ = Part::End;
        return Step::More;
    case Part::End:
        endSeen_ = byte == kEndMark;
        badEnd_ = byte;
        return Check();
    case Part::Finished:
        break;
    }
    return Step::BadLength;
}

TAdastFrameReader::Step TAdastFrameReader::EndMissing()
{
    if (part_ != Part::End) return Step::More;
    endSeen_ = false;
    return Check();
}

TAdastFrameReader::Step TAdastFrameReader::Check()
{
    part_ = Part::Finished;
    const std::size_t n = bytes_.size();
    const std::uint16_t crc = Crc16(bytes_.data(), n - 2);
    if ((crc & 0xFF) != bytes_[n - 2] || (crc >> 8) != bytes_[n - 1]) return Step::BadCrc;
    frame_.SetAddress(bytes_[0]);
    frame_.SetCode(static_cast<char>(bytes_[2]));
    frame_.SetData(std::string(bytes_.begin() + 3, bytes_.end() - 2));
    return Step::Done;
}

}  // namespace pumps::adast
