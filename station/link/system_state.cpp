#include "station/link/system_state.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace station {

namespace {

void PutCount(std::string& out, std::size_t n)
{
    if (n > 255) throw rtl::Exception("Состояние системы: больше 255 элементов");
    out.push_back(static_cast<char>(n));
}

// Reads forward through the stream; every read checks what is left.
class TReader {
public:
    explicit TReader(std::string_view s) : s_(s) {}
    bool U8(std::uint8_t& v)
    {
        if (s_.size() - at_ < 1) return false;
        v = static_cast<std::uint8_t>(s_[at_++]);
        return true;
    }
    bool U16(std::uint16_t& v)
    {
        if (s_.size() - at_ < 2) return false;
        v = rtl::GetU16LE(s_.data() + at_);
        at_ += 2;
        return true;
    }
    bool I64(std::int64_t& v)
    {
        if (s_.size() - at_ < 8) return false;
        v = static_cast<std::int64_t>(rtl::GetU64LE(s_.data() + at_));
        at_ += 8;
        return true;
    }
    bool Bytes(std::size_t n, std::string& v)
    {
        if (s_.size() - at_ < n) return false;
        v.assign(s_.substr(at_, n));
        at_ += n;
        return true;
    }
    bool AtEnd() const { return at_ == s_.size(); }

private:
    std::string_view s_;
    std::size_t at_ = 0;
};

}  // namespace

std::string EncodeSystemState(const TSystemState& state)
{
    std::string out;
    char buf[8];
    PutCount(out, state.Products.size());
    for (const auto& p : state.Products) {
        out.push_back(static_cast<char>(p.Code));
        rtl::PutU64LE(buf, static_cast<std::uint64_t>(p.Price));
        out.append(buf, 8);
    }
    PutCount(out, state.Tanks.size());
    for (const auto& t : state.Tanks) {
        out.push_back(static_cast<char>(t.Number));
        out.push_back(static_cast<char>(t.Holder));
    }
    PutCount(out, state.Pumps.size());
    for (const auto& p : state.Pumps) {
        if (p.Record.size() > kSystemStateRecordLimit)
            throw rtl::Exception("Состояние системы: запись ТРК длиннее 650 байт");
        out.push_back(static_cast<char>(p.Number));
        rtl::PutU16LE(buf, static_cast<std::uint16_t>(p.Record.size()));
        out.append(buf, 2);
        out += p.Record;
    }
    return out;
}

std::optional<TSystemState> DecodeSystemState(std::string_view stream)
{
    TReader r(stream);
    TSystemState state;
    std::uint8_t n = 0;
    if (!r.U8(n)) return std::nullopt;
    for (std::uint8_t i = 0; i < n; ++i) {
        TSystemState::TProduct p;
        if (!r.U8(p.Code) || !r.I64(p.Price)) return std::nullopt;
        state.Products.push_back(p);
    }
    if (!r.U8(n)) return std::nullopt;
    for (std::uint8_t i = 0; i < n; ++i) {
        TSystemState::TTank t;
        if (!r.U8(t.Number) || !r.U8(t.Holder)) return std::nullopt;
        state.Tanks.push_back(t);
    }
    if (!r.U8(n)) return std::nullopt;
    for (std::uint8_t i = 0; i < n; ++i) {
        TSystemState::TPump p;
        std::uint16_t length = 0;
        if (!r.U8(p.Number) || !r.U16(length) || length > kSystemStateRecordLimit || !r.Bytes(length, p.Record))
            return std::nullopt;
        state.Pumps.push_back(std::move(p));
    }
    if (!r.AtEnd()) return std::nullopt;
    return state;
}

}  // namespace station
