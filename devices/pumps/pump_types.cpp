// Names, display texts and byte images of the shared pump records; see the
// header for the layouts.
#include "devices/pumps/pump_types.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/rtl/codec.h"

namespace pumps {

namespace {

// Gives pump codes their names and operator texts, and turns the shared records into bytes and
// back. The status and the state record's head are packed structs copied whole, while a request is
// laid out field by field with Put and Get. Readers check the size before they touch the data and
// answer nullopt for what doesn't fit. They don't check the ranges of the codes inside; the name
// lookups answer an unknown one with "?".
constexpr std::array<std::string_view, kPumpStateCount> kStateNames = {
    "psNone",          "psNoLink",          "psResetting",    "psIdle",        "psOutput",
    "psError",         "psStarting",        "psCantStart",    "psStopping",    "psStopped",
    "psStoppedDueError", "psOutputComplete", "psPaused",      "psPausing",     "psResuming",
    "psPendingOverflow", "psOverflow",      "psInputProduct", "psLinkLoss",    "psInactive",
    "psDisabled",
};

// The position is the code: prStop, 4, is the fifth entry. An entry left out would still compile,
// shifting the later names and leaving an empty one at the end.
constexpr std::array<std::string_view, kPumpRequestCount> kRequestNames = {
    "prNone",           "prReset",          "prStart",               "prReStart",
    "prStop",           "prPause",          "prResume",              "prStopOverflow",
    "prStartOverflowTracing", "prDeactivate", "prActivate",          "prForceOutput",
    "prStartProductInput", "prStopProductInput", "prSetPrice",       "prTurnLightOn",
    "prTurnLightOff",   "prAcquireCounter", "prSetCounter",          "prDisableCustomerStart",
    "prEnableCustomerStart", "prDisable",   "prObsolete1",           "prGetState",
    "prObsolete3",      "prObsolete2",      "prStartWithPrice",      "prActivateFrom",
    "prCustomRequest",  "prSetDensityFactor",
};

constexpr std::array<std::string_view, 3> kNozzleNames = {"nsDown", "nsUp", "nsMustDown"};
constexpr std::array<std::string_view, 4> kCounterNames = {"pcsUninitialized", "pcsAcquiring", "pcsReady",
                                                          "pcsUnavailable"};

// The type of the value decides how many bytes are written, so a field's type can't change without
// disturbing the layout. memcpy copes with unaligned offsets such as 3 and 7; the caller must have
// sized the buffer.
template <class T>
void Put(std::vector<std::uint8_t>& out, std::size_t offset, T value)
{
    std::memcpy(out.data() + offset, &value, sizeof value);
}

template <class T>
T Get(const std::uint8_t* data, std::size_t offset)
{
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

}  // namespace

std::string_view PumpStateName(std::uint8_t state)
{
    return state < kStateNames.size() ? kStateNames[state] : std::string_view("?");
}

std::string_view PumpRequestName(std::uint8_t request)
{
    return request < kRequestNames.size() ? kRequestNames[request] : std::string_view("?");
}

std::string_view NozzleStateName(std::uint8_t state)
{
    return state < kNozzleNames.size() ? kNozzleNames[state] : std::string_view("?");
}

std::string_view PumpCounterStateName(std::uint8_t state)
{
    return state < kCounterNames.size() ? kCounterNames[state] : std::string_view("?");
}

void PumpStateToStr(std::uint8_t state, std::uint8_t subState, std::string& text)
{
    // psOutput with sub-state 3 assigns nothing, so a caller reusing one string for several pumps
    // would show the previous text unless it clears it first.
    switch (state) {
    case psNoLink: text = subState == 4 ? "Инициализация" : "Не отвечает"; break;
    case psResetting: text = "Инициализация"; break;
    case psIdle: text = "Свободна"; break;
    case psOutput:
        if (subState == 0) text = "Отпуск";
        else if (subState == 1) text = "Нет отпуска";
        else if (subState == 2) text = "Нет запуска";
        break;
    case psError: text = "Ошибка"; break;
    case psStarting: text = "Запуск"; break;
    case psCantStart: text = "Пистолет снят"; break;
    case psStopping: text = "Остановка"; break;
    case psStopped:
        if (subState == 0) text = "Остановлена";
        else if (subState == 1) text = "НЕТ ОТПУСКА!";
        else if (subState == 2) text = "Нет запуска";
        break;
    case psStoppedDueError: text = "Остановлена ввиду ошибки"; break;
    case psOutputComplete: text = "Отпуск завершен"; break;
    case psPaused:
        if (subState == 0) text = "Пауза";
        else if (subState == 1) text = "НЕТ ОТПУСКА!";
        else if (subState == 2) text = "Нет запуска";
        break;
    case psPausing:
    case psResuming: text = "Пауза"; break;
    case psPendingOverflow:
    case psOverflow: text = "ПЕРЕЛИВ"; break;
    case psInputProduct: text = "Прием НП"; break;
    case psLinkLoss: text = "ПОТЕРЯ СВЯЗИ"; break;
    case psInactive: text = "Не выбрана"; break;
    case psDisabled: text = "Выключена"; break;
    default: break;  // psNone and unknown codes have no text
    }
}

void SetStatusUnit(char (&field)[20], std::string_view utf8)
{
    // In 1251 a character is a byte, so the byte cut keeps characters whole.
    const std::string bytes = rtl::codec::FromUtf8(utf8);
    // Clearing the whole field removes the tail of a longer earlier unit and guarantees the NUL at
    // the end: a 25-character unit leaves 19 bytes and the NUL.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof field - 1));
}

std::string StatusUnit(const char (&field)[20])
{
    // A field filled from the link may have no NUL; the length then stops at 20 instead of running
    // into the next field.
    return rtl::codec::ToUtf8(std::string_view(field, strnlen(field, sizeof field)));
}

std::vector<std::uint8_t> PumpStatusBytes(const PumpStatus& status)
{
    std::vector<std::uint8_t> out(kPumpStatusSize);
    std::memcpy(out.data(), &status, kPumpStatusSize);
    return out;
}

std::optional<PumpStatus> PumpStatusFromBytes(const std::uint8_t* data, std::size_t size)
{
    // The status carries no version, so its exact size is the only check of the layout.
    if (data == nullptr || size != kPumpStatusSize) return std::nullopt;
    PumpStatus status;
    std::memcpy(&status, data, kPumpStatusSize);
    return status;
}

std::size_t PumpStateRecSize(const PumpStateRec& rec)
{
    // Goes by the length field of the head, not by errorText, so the head must have been filled.
    // With a length of 10 the size is 147.
    return kPumpStateRecHeadSize + rec.head.errorTextLength;
}

std::vector<std::uint8_t> PumpStateRecBytes(const PumpStateRec& rec)
{
    // The length is set in a copy, so the caller's record keeps its own. A text of 600 bytes is
    // written as 513, 650 bytes in all.
    PumpStateRecHead head = rec.head;
    const std::size_t textLength = std::min(rec.errorText.size(), kMaxPumpErrorText);
    head.errorTextLength = static_cast<std::uint16_t>(textLength);
    std::vector<std::uint8_t> out(kPumpStateRecHeadSize + textLength);
    std::memcpy(out.data(), &head, kPumpStateRecHeadSize);
    std::memcpy(out.data() + kPumpStateRecHeadSize, rec.errorText.data(), textLength);
    return out;
}

std::optional<PumpStateRec> PumpStateRecFromBytes(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size < kPumpStateRecHeadSize) return std::nullopt;
    PumpStateRec rec;
    std::memcpy(&rec.head, data, kPumpStateRecHeadSize);
    // The version is checked before the length, whose place is only known for version 1.
    if (rec.head.version != 1) return std::nullopt;
    const std::size_t textLength = rec.head.errorTextLength;
    // A head telling 10 bytes of text needs 147 in all; both 146 and 148 are refused.
    if (textLength > kMaxPumpErrorText || size != kPumpStateRecHeadSize + textLength) return std::nullopt;
    rec.errorText.assign(reinterpret_cast<const char*>(data) + kPumpStateRecHeadSize, textLength);
    return rec;
}

std::optional<PumpRequestRec> PumpRequestRecFromBytes(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size < kPumpRequestRecSize) return std::nullopt;
    PumpRequestRec rec;
    rec.code = data[2];
    rec.owner = Get<std::int32_t>(data, 3);
    rec.doseVolume = Get<std::int32_t>(data, 7);
    rec.doseMoney = Currency::FromRaw(Get<std::int64_t>(data, 11));
    // Any non-zero byte counts as true, while the writer below puts exactly 1.
    rec.doseByMoney = data[19] != 0;
    rec.doseLimited = data[20] != 0;
    rec.newPrice = Currency::FromRaw(Get<std::int64_t>(data, 21));
    return rec;
}

std::vector<std::uint8_t> PumpRequestRecBytes(const PumpRequestRec& rec)
{
    std::vector<std::uint8_t> out(kPumpRequestRecSize, 0);
    out[2] = rec.code;
    Put(out, 3, rec.owner);
    Put(out, 7, rec.doseVolume);
    Put(out, 11, rec.doseMoney.Raw());
    out[19] = rec.doseByMoney ? 1 : 0;
    out[20] = rec.doseLimited ? 1 : 0;
    // Offset 21 plus 8 bytes ends exactly at 29, the record size; a field added after it needs a
    // larger kPumpRequestRecSize.
    Put(out, 21, rec.newPrice.Raw());
    return out;
}

}  // namespace pumps
