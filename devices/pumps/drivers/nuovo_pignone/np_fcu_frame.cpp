// FCU messages; see the header.
#include "devices/pumps/drivers/nuovo_pignone/np_fcu_frame.h"

#include "devices/pumps/drivers/nuovo_pignone/np_frame.h"

namespace pumps::nuovo_pignone::fcu {

namespace {

std::uint8_t At(const std::string& s, size_t i)
{
    return static_cast<std::uint8_t>(s[i]);
}

std::uint8_t Xor(const std::string& s, size_t count)
{
    std::uint8_t x = 0;
    for (size_t i = 0; i < count; ++i) x ^= At(s, i);
    return x;
}

}  // namespace

int FcuAnswerCod(int cod)
{
    switch (cod) {
    case kCodPumpInit: return 50;
    case kCodStatus: return 55;
    case kCodTotalOne: return 54;
    case kCodTransaction: return 58;
    case kCodTotals: return 56;
    default: return 99;
    }
}

std::int32_t FcuTimeoutMs(int cod)
{
    switch (cod) {
    case kCodStatus: return 2000;
    case kCodTotalOne:
    case kCodTotals: return 3000;
    default: return 1500;
    }
}

bool FcuRequest(int cod, int number, int dn, const std::string& data, std::string& out, std::string& error)
{
    if (4 + data.size() > kMaxRequestEnd) {
        error = "слишком длинное сообщение";
        return false;
    }
    out.clear();
    out += static_cast<char>(kStart);
    out += static_cast<char>(cod);
    out += static_cast<char>(number & 0x7F);
    out += static_cast<char>(dn);
    out += data;
    out += static_cast<char>(kEnd);
    out += static_cast<char>(Xor(out, out.size()));
    return true;
}

FcuRead FcuFeed(std::string& buffer, std::uint8_t byte)
{
    if (buffer.empty() && byte != kStart) return FcuRead::BadStart;
    buffer += static_cast<char>(byte);
    const size_t n = buffer.size();
    // The check byte follows the first 0xA5 from position 3 on.
    if (n >= 5 && At(buffer, n - 2) == kEnd && FcuEnd(buffer) == static_cast<int>(n - 2))
        return Xor(buffer, n - 1) == byte ? FcuRead::Done : FcuRead::BadCheck;
    if (n >= kMaxMessage) return FcuRead::TooLong;
    return FcuRead::More;
}

int FcuEnd(const std::string& message)
{
    for (size_t i = 3; i < message.size() && i <= kMaxMessage - 2; ++i) {
        if (At(message, i) == kEnd) return static_cast<int>(i);
    }
    return -1;
}

bool FcuReadStatus(const std::string& answer, int pump, TFcuStatus& out)
{
    const int end = FcuEnd(answer);
    if (end < 12 || pump < 1) return false;
    out = TFcuStatus{};
    const int groups = (end - 12) / 3;
    for (int k = 1; k <= groups; ++k) {
        const std::uint8_t a = At(answer, static_cast<size_t>(5 + 3 * (k - 1)));
        const std::uint8_t b = At(answer, static_cast<size_t>(6 + 3 * (k - 1)));
        if ((a & kBlocked) && !(b & kNozzleUp)) out.blockedDown.push_back(k);
        if (k == pump) {
            out.bl = a & kBlocked;
            out.oc = a & kOutputComplete;
            out.ou = a & kOutput;
            out.hp = a & kPreset;
            out.nu = b & kNozzleUp;
        }
    }
    std::int64_t tens = 0;
    if (!NpFromBcd(answer, static_cast<size_t>(end - 4), 3, tens)) return false;
    out.volumeMl = static_cast<std::int32_t>(tens * 10);
    out.liftedNozzle = At(answer, static_cast<size_t>(end - 1));
    return true;
}

bool FcuReadTransaction(const std::string& answer, std::int32_t& volumeMl, int& nozzle)
{
    const int end = FcuEnd(answer);
    std::int64_t tens = 0;
    if (end < 13 || !NpFromBcd(answer, 9, 3, tens)) return false;
    volumeMl = static_cast<std::int32_t>(tens * 10);
    nozzle = At(answer, static_cast<size_t>(end - 1));
    return true;
}

bool FcuReadTotals(const std::string& answer, int count, std::vector<std::int64_t>& totalsMl)
{
    const int end = FcuEnd(answer);
    totalsMl.clear();
    for (int i = 1; i <= count; ++i) {
        std::int64_t tens = 0;
        const size_t from = static_cast<size_t>(10 * i + 2);
        if (end < 0 || from + 5 > static_cast<size_t>(end) || !NpFromBcd(answer, from, 5, tens)) return false;
        totalsMl.push_back(tens * 10);
    }
    return true;
}

}  // namespace pumps::nuovo_pignone::fcu
