// Bennet frames; see the header.
#include "devices/pumps/drivers/bennet/bennet_frame.h"

#include "core/base/system/crash_trace.h"
#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"

namespace pumps::bennet {

// Turns commands into Bennet request frames and answer frames back into fields. BntRequest and
// BntDecode share this check, so both must pass it the same span: command, length, data, without
// the sync byte. The 8-bit sum may wrap freely; adding the check to it gives 0 modulo 256. A
// status request to side 1 sums to 01, so its check is FF.
std::uint8_t BntCheck(const std::string& commandToData)
{
    std::uint8_t sum = 0;
    for (char c : commandToData) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    return static_cast<std::uint8_t>(0x100 - sum);
}

std::string BntRequest(int address, int command, const std::string& data)
{
    // The command must stay within six bits because the top two of the same byte carry the side:
    // command 5 for address 2 becomes 45.
    if (address < 1 || address > 4 || command < 0 || command > 0x3F) core::Raise(core::EDriverError("Bad pump number", kBntErrBadData));
    if (data.size() > 255) core::Raise(core::EDriverError("Too many digits", kBntErrBadData));
    std::string body;
    body += static_cast<char>(command | ((address - 1) << 6));
    body += static_cast<char>(data.size());
    body += data;
    return std::string(1, static_cast<char>(kSync)) + body + static_cast<char>(BntCheck(body));
}

std::string BntBcd(std::int64_t value, int bytes)
{
    if (value < 0) core::Raise(core::EDriverError("Too many digits", kBntErrBadData));
    std::string out;
    // Each turn packs two decimal digits, the lower one in the low nibble: 15000 in three bytes
    // gives 00 50 01.
    for (int i = 0; i < bytes; ++i) {
        const int low = static_cast<int>(value % 10);
        value /= 10;
        const int high = static_cast<int>(value % 10);
        value /= 10;
        out += static_cast<char>(low | (high << 4));
    }
    // Digits left over after the last byte raise instead of being cut off, so an amount too large
    // for its field is never sent as a smaller one.
    if (value != 0) core::Raise(core::EDriverError("Too many digits", kBntErrBadData));
    return out;
}

bool BntFromBcd(const std::string& data, size_t from, int bytes, std::int64_t& out)
{
    if (data.size() < from + static_cast<size_t>(bytes)) return false;
    out = 0;
    // Runs from the last byte, the most significant one, down to the first: 23 01 gives 1, then 1
    // * 100 + 23 = 123. A bad nibble returns with out partly built, so out counts only after true.
    for (int i = bytes - 1; i >= 0; --i) {
        const auto b = static_cast<std::uint8_t>(data[from + static_cast<size_t>(i)]);
        if ((b >> 4) > 9 || (b & 0x0F) > 9) return false;
        out = out * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return true;
}

bool BntHeader(std::uint8_t sync, std::uint8_t length, std::string& error)
{
    if (sync != kSync) {
        error = rtl::Format("Неверный байт синхронизации: %.2x", {int(sync)});
        return false;
    }
    if (length > kMaxAnswerData) {
        error = rtl::Format("Неверная длина ответа: %d", {int(length)});
        return false;
    }
    return true;
}

// The checks run from the cheapest outward, and out is untouched until all have passed. code
// starts as kBntErrBadData and keeps that value even on success, so it has a meaning only after
// false.
bool BntDecode(const std::string& frame, int command, TBntAnswer& out, std::string& error, std::int32_t& code)
{
    code = kBntErrBadData;
    if (frame.size() < 4) {
        error = "Неверная длина ответа";
        return false;
    }
    if (!BntHeader(static_cast<std::uint8_t>(frame[0]), static_cast<std::uint8_t>(frame[2]), error)) return false;
    const size_t n = static_cast<std::uint8_t>(frame[2]);
    // The exact size match also keeps the read of the check byte at n + 3 inside the frame.
    if (frame.size() != n + 4) {
        error = "Неверная длина ответа";
        return false;
    }
    if (BntCheck(frame.substr(1, n + 2)) != static_cast<std::uint8_t>(frame[n + 3])) {
        error = "Ошибка контрольной суммы";
        code = kBntErrCheck;
        return false;
    }
    const int got = static_cast<std::uint8_t>(frame[1]) & 0x3F;
    if (got != command) {
        error = rtl::Format("Ответ на другую команду: %d вместо %d", {got, command});
        return false;
    }
    // The address is handed over as received; no expected side is passed in to compare it with.
    out.command = got;
    out.address = (static_cast<std::uint8_t>(frame[1]) >> 6) + 1;
    out.data = frame.substr(3, n);
    return true;
}

bool BntReadStatus(const std::string& data, TBntStatus& out)
{
    std::int64_t volume = 0;
    // Sixteen bytes cover the volume at 6-11 and the word at 12-15; a shorter answer or a
    // non-decimal volume leaves out unchanged.
    if (data.size() < 16 || !BntFromBcd(data, 6, 6, volume)) return false;
    // The fraction below one millilitre is cut off: 15 009 999 gives 1500 ml.
    out.saleVolumeMl = volume / 10000;
    out.word = 0;
    for (int i = 3; i >= 0; --i) out.word = (out.word << 8) | static_cast<std::uint8_t>(data[12 + static_cast<size_t>(i)]);
    return true;
}

// The lowest number wins when several hoses are up: 82 hex gives 2. The bits are tested one by one
// because HOSE4 is not next to the others; 0x8 is the arm bit.
int BntLiftedHose(std::uint32_t word)
{
    if (word & kHose1) return 1;
    if (word & kHose2) return 2;
    if (word & kHose3) return 3;
    if (word & kHose4) return 4;
    return 0;
}

// Looks only at the grade bits, not at kFlow, and gives 0 when none is set.
int BntFlowingHose(std::uint32_t word)
{
    if (word & kGradeA) return 1;
    if (word & kGradeB) return 2;
    if (word & kGradeC) return 3;
    if (word & kGradeD) return 4;
    return 0;
}

std::string BntStatusNames(std::uint32_t word)
{
    static const struct {
        std::uint32_t bit;
        const char* name;
    } kNames[] = {{0x1, "HOSE1"},        {0x2, "HOSE2"},       {0x4, "HOSE3"},        {0x8, "ARM"},
                  {0x10, "FLOW"},        {0x20, "CUST"},       {0x80, "HOSE4"},       {0x100, "GRA"},
                  {0x200, "GRB"},        {0x400, "GRC"},       {0x800, "CASH_CREDIT"}, {0x2000, "PREPAY"},
                  {0x8000, "GRD"},       {0x10000, "GALLON"},  {0x20000, "ERROR"},    {0x40000, "STNDL"},
                  {0x100000, "BATTERY_LOW"}, {0x200000, "CASH_NCRED"}};
    std::string out;
    for (const auto& n : kNames) {
        if (word & n.bit) out += std::string(" ") + n.name;
    }
    // This bit works the other way round: a word of 0 still yields " SAFETY_STOP", while 0x800011
    // yields " HOSE1 FLOW".
    if (!(word & kNoSafetyStop)) out += " SAFETY_STOP";
    return out;
}

}  // namespace pumps::bennet
