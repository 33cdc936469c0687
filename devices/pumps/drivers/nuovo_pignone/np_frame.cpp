// Nuovo Pignone frames; see the header.
#include "devices/pumps/drivers/nuovo_pignone/np_frame.h"

#include "platform/rtl/format.h"

namespace pumps::nuovo_pignone {

namespace {

const char* const kBadAnswer = "Считаны некорректные данные";

std::uint8_t At(const std::string& s, size_t i)
{
    return static_cast<std::uint8_t>(s[i]);
}

}  // namespace

std::uint8_t NpCommandByte(int address, int code)
{
    return static_cast<std::uint8_t>(((address & 0x1F) << 3) | (code & 0x07));
}

std::uint8_t NpSub(int value)
{
    return static_cast<std::uint8_t>((value & 0x0F) | ((~value << 4) & 0xF0));
}

std::string NpBcd(std::int64_t value, int bytes)
{
    if (value < 0) value = 0;
    std::string out(static_cast<size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i) {
        const int low = static_cast<int>(value % 10);
        value /= 10;
        const int high = static_cast<int>(value % 10);
        value /= 10;
        out[static_cast<size_t>(i)] = static_cast<char>(low | (high << 4));
    }
    return out;
}

bool NpFromBcd(const std::string& data, size_t from, int bytes, std::int64_t& out)
{
    if (data.size() < from + static_cast<size_t>(bytes)) return false;
    out = 0;
    for (int i = 0; i < bytes; ++i) {
        const std::uint8_t b = At(data, from + static_cast<size_t>(i));
        if ((b >> 4) > 9 || (b & 0x0F) > 9) return false;
        out = out * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return true;
}

std::string NpRequest(int address, int code, const std::string& payload)
{
    return std::string(1, '\0') + static_cast<char>(NpCommandByte(address, code)) + payload;
}

std::string NpWrite(int address, int sub, const std::string& data)
{
    return NpRequest(address, 4, std::string(1, static_cast<char>(NpSub(sub))) + data);
}

std::string NpRead(int address, int sub)
{
    return NpRequest(address, 2, std::string(1, static_cast<char>(NpSub(sub))));
}

std::string NpComplemented(int address, int code)
{
    const std::uint8_t c = NpCommandByte(address, code);
    return NpRequest(address, code, std::string(1, static_cast<char>(~c)));
}

std::int64_t NpMoneyUnits(std::int64_t minorUnits, int cd, int systemDecimals)
{
    for (int i = systemDecimals; i < cd; ++i) minorUnits *= 10;
    for (int i = cd; i < systemDecimals; ++i) minorUnits /= 10;
    return minorUnits;
}

bool NpPairAnswer(const std::string& answer, std::uint8_t command, std::uint8_t& value, std::string& error)
{
    if (answer.size() < 3 || At(answer, 0) != command || At(answer, 1) != static_cast<std::uint8_t>(~At(answer, 2))) {
        error = kBadAnswer;
        return false;
    }
    value = At(answer, 1);
    return true;
}

bool NpEchoAnswer(const std::string& answer, const std::string& request, std::string& error)
{
    if (request.empty() || answer != request.substr(1)) {
        error = kBadAnswer;
        return false;
    }
    return true;
}

bool NpPairsAnswer(const std::string& answer, std::uint8_t command, std::uint8_t sub, int count, std::string& data,
                   std::string& error)
{
    if (count < 0 || answer.size() < 2 + 2 * static_cast<size_t>(count) || At(answer, 0) != command || At(answer, 1) != sub) {
        error = kBadAnswer;
        return false;
    }
    data.clear();
    for (int i = 0; i < count; ++i) {
        const std::uint8_t b = At(answer, 2 + 2 * static_cast<size_t>(i));
        if (At(answer, 3 + 2 * static_cast<size_t>(i)) != static_cast<std::uint8_t>(~b)) {
            error = kBadAnswer;
            return false;
        }
        data += static_cast<char>(b);
    }
    return true;
}

bool NpTransaction(const std::string& data, std::int32_t& volumeMl, std::uint8_t& status)
{
    std::int64_t tens = 0;
    if (data.size() < 7 || !NpFromBcd(data, 3, 3, tens)) return false;
    volumeMl = static_cast<std::int32_t>(tens * 10);
    status = At(data, 6);
    return true;
}

bool NpTotals(const std::string& data, int count, std::vector<std::int64_t>& totalsMl)
{
    if (count < 0 || data.size() < 6 * static_cast<size_t>(count)) return false;
    totalsMl.clear();
    for (int i = 0; i < count; ++i) {
        std::int64_t tens = 0;
        if (!NpFromBcd(data, 6 * static_cast<size_t>(i), 6, tens)) return false;
        totalsMl.push_back(tens * 10);
    }
    return true;
}

int NpNozzlesAnswerLength(int nozzles)
{
    return 1 + 2 * ((nozzles + 1) / 2);
}

bool NpLiftedNozzle(const std::string& answer, std::uint8_t command, int& nozzle, std::string& error)
{
    if (answer.empty() || At(answer, 0) != command) {
        error = kBadAnswer;
        return false;
    }
    nozzle = 0;
    for (size_t k = 0; 1 + 2 * k < answer.size(); ++k) {
        const std::uint8_t b = At(answer, 1 + 2 * k);
        if (b & 0x20) {
            nozzle = static_cast<int>(2 * k + 1);
            return true;
        }
        if (b & 0x02) {
            nozzle = static_cast<int>(2 * k + 2);
            return true;
        }
    }
    return true;
}

std::string NpStatusText(std::uint8_t status, int liftedNozzle)
{
    if (status == 0) return " idle";
    std::string out;
    if (status & kNpOutput) out += " out";
    if (status & kNpNozzleUp) out += rtl::Format(" nu(%d)", {liftedNozzle});
    if (status & kNpError) {
        out += rtl::Format(" ERR-%x", {int(status >> 4)});
    } else {
        if (status & kNpBlocked) out += " bl";
        if (status & kNpInit) out += " init";
    }
    return out;
}

}  // namespace pumps::nuovo_pignone
