#include "station/terminal/pt_receipts.h"

#include <charconv>

#include "core/base/time/timeutil.h"
#include "core/checksums/rc4.h"

namespace station::terminal {

namespace {

void PutLe(std::uint8_t* at, std::uint64_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k) at[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A number of a receipt text as its 64 bits: a signed one as printed by
// other registers, or an unsigned one as our own ticket text prints an
// identity whose top bit is set (that text must read back).
bool ReadInt64(const std::string& text, std::int64_t& v)
{
    if (text.empty()) return false;
    const char* begin = text.data();
    const char* const stop = text.data() + text.size();
    if (*begin == '-') {
        const auto [end, ec] = std::from_chars(begin, stop, v);
        return ec == std::errc() && end == stop;
    }
    if (*begin == '+') ++begin;
    std::uint64_t u = 0;
    const auto [end, ec] = std::from_chars(begin, stop, u);
    if (ec != std::errc() || end != stop) return false;
    v = static_cast<std::int64_t>(u);
    return true;
}

}  // namespace

std::array<std::uint8_t, 16> ReceiptBlock(const TReceiptIdentity& id)
{
    std::array<std::uint8_t, 16> b{};
    PutLe(b.data(), id.fn, 8);
    PutLe(b.data() + 8, id.fp, 4);
    PutLe(b.data() + 12, id.i, 4);
    return b;
}

std::string ReceiptCode(const TReceiptIdentity& id, std::uint64_t key)
{
    std::uint8_t k[8];
    PutLe(k, key, 8);
    std::array<std::uint8_t, 16> block = ReceiptBlock(id);
    core::TRc4 rc4;
    rc4.Init(k, sizeof k);
    rc4.Crypt(block.data(), block.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string code;
    code.reserve(32);
    for (std::uint8_t c : block) {
        code += kHex[c >> 4];
        code += kHex[c & 15];
    }
    return code;
}

std::string TicketText(const TReceiptIdentity& id)
{
    return "&tck=1&fn=" + std::to_string(id.fn) + "&fp=" + std::to_string(id.fp) + "&i=" + std::to_string(id.i);
}

bool ParseReceiptText(const std::string& text, TReceiptIdentity& id)
{
    bool hasFn = false, hasFp = false, hasI = false;
    std::int64_t fn = 0, fp = 0, i = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t amp = text.find('&', pos);
        if (amp == std::string::npos) amp = text.size();
        const std::string pair = text.substr(pos, amp - pos);
        pos = amp + 1;
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = pair.substr(0, eq), value = pair.substr(eq + 1);
        if (name == "fn") hasFn = ReadInt64(value, fn);
        else if (name == "fp") hasFp = ReadInt64(value, fp);
        else if (name == "i") hasI = ReadInt64(value, i);
    }
    if (!hasFn || !hasFp || !hasI) return false;
    id.fn = static_cast<std::uint64_t>(fn);
    id.fp = static_cast<std::uint32_t>(static_cast<std::uint64_t>(fp));
    id.i = static_cast<std::uint32_t>(static_cast<std::uint64_t>(i));
    return true;
}

TReceiptIdentity NewReceiptIdentity(std::int32_t stationNumber, std::uint32_t installation, rtl::TDateTime now,
                                    std::int64_t micros)
{
    TReceiptIdentity id;
    id.fn = (static_cast<std::uint64_t>(installation) << 32) | static_cast<std::uint32_t>(stationNumber);
    const rtl::TDateTime epoch = rtl::EncodeDate(2019, 1, 1);
    id.fp = static_cast<std::uint32_t>(core::timeutil::TimeDiffSeconds(now, epoch));
    id.i = static_cast<std::uint32_t>(static_cast<std::uint64_t>(micros));
    return id;
}

rtl::TDateTime AdvanceExpiryDate(rtl::TDateTime now, std::int32_t days)
{
    return rtl::TDateTime(rtl::DateOf(now).Value() + days + 1);
}

bool IsValidReceiptEmail(const std::string& text)
{
    const std::size_t at = text.find('@');
    if (at == std::string::npos) return false;
    const std::string local = text.substr(0, at), domain = text.substr(at + 1);
    const std::size_t dot = domain.find('.');
    // Positions counted from 1, 0 for none.
    const std::size_t d = dot == std::string::npos ? 0 : dot + 1;
    return d != 0 && d != 1 && d != domain.size() && !local.empty() && domain.size() >= 3;
}

bool ParseReceiptCodeKey(const std::string& text, std::uint64_t& key)
{
    if (text.size() != 16) return false;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    key = v;
    return true;
}

}  // namespace station::terminal
