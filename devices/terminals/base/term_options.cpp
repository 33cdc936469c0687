// Reading the terminal's option word; see the header.
#include "devices/terminals/base/term_options.h"

#include <cstdint>
#include <cstdio>

#include "devices/serial/param_string.h"

namespace terminals {

namespace {

constexpr const char* kWordKey = "pcf";

struct TOlderKey {
    int option;
    const char* key;
};
constexpr TOlderKey kOlderKeys[] = {{13, "pmb"}, {14, "cmb"}, {15, "tb"}};

// The word as a 32-bit hexadecimal number; -1 (every bit) when it is
// missing, empty, not hexadecimal or longer than 32 bits.
std::int64_t ReadWord(const std::string& text)
{
    if (text.empty() || text.size() > 8) return -1;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return -1;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

}  // namespace

void ParseTermOptionFlags(const std::string& params, TTermOptions& options, std::string& rest)
{
    serial::TParametersString p(params);
    const std::int64_t word = p.HasParam(kWordKey) ? ReadWord(p.GetParam(kWordKey)) : -1;
    const auto bits = static_cast<std::uint64_t>(word);
    for (int i = 0; i < kTermOptionCount; ++i) options[i] = (bits >> i) & 1u;
    for (const auto& older : kOlderKeys)
        if (!options[older.option]) options[older.option] = p.GetParam(older.key, "1") == "1";
    for (const char* key : {kWordKey, "pmb", "cmb", "tb"})
        while (p.DeleteParam(key)) {
        }
    rest = p.Text;
}

void StoreTermOptionFlags(const TTermOptions& options, std::string& params)
{
    serial::TParametersString p(params);
    for (const char* key : {kWordKey, "pmb", "cmb", "tb"})
        while (p.DeleteParam(key)) {
        }
    std::uint32_t word = 0xFC000000u;
    for (int i = 0; i < kTermOptionCount; ++i)
        if (options[i])
            word |= 1u << i;
    if (!options[13])
        p.AddParam("pmb", "0");
    if (!options[14])
        p.AddParam("cmb", "0");
    if (!options[15])
        p.AddParam("tb");
    if (word != 0xFFFFFFFFu) {
        char text[9];
        std::snprintf(text, sizeof text, "%08X", word);
        p.AddParam(kWordKey, text);
    }
    params = p.Text;
}

const std::array<const char*, TNrTermOptions::kFlagCount>& TNrTermOptions::Names()
{
    static const std::array<const char*, kFlagCount> names = {"rom",   "dpc",   "ec",    "uro",    "urs",
                                                              "ncd",   "enb",   "pdac",  "pdbac",  "sbci",
                                                              "dcbet", "dcfet", "scifc", "cbpfac", "dcdpfac"};
    return names;
}

const std::array<const char*, TNrTermOptions::kFlagCount>& TNrTermOptions::Captions()
{
    static const std::array<const char*, kFlagCount> captions = {
        "ЗАПРЕТИТЬ ОПЕРАЦИИ С КАРТАМИ (ТОЛЬКО ЧТЕНИЕ)",
        "Не печатать чеки",
        "Печать подробного чека",
        "Запрашивать карту оператора после открытия смены",
        "Запрашивать карту оператора при запуске программы",
        "Не учитывать скидики, предоставленные клиентам в процессинге (офисе)",
        "Генерировать ошибку, если для карты не найдена схема начисления бонусов",
        "Печатать чек при отложенном пополнении",
        "Печатать чек при отложенном пополнении бонусов",
        "Показывать баланс клиента в информации по карте",
        "Не проверять срок действия бонусных карт",
        "Не проверять срок действия топливных карт",
        "Проверять информацию о клиенте после считывания карты",
        "Проверять пин-код бонусных карт при автоподхвате",
        "Не проверять пин-код дебетовых/ЛНР карт",
    };
    return captions;
}

void TNrTermOptions::Load(std::string& params)
{
    serial::TAddParamsString p(params);
    for (int i = 0; i < kFlagCount; ++i)
        flags[i] = p.TakeFlag(Names()[i]);
    cardWaitSeconds = p.TakeInt("wct", 15);
    std::string rest;
    ParseTermOptionFlags(p.Text, receipt, rest);
    params = rest;
}

void TNrTermOptions::Store(std::string& params) const
{
    serial::TParametersString p(params);
    for (int i = 0; i < kFlagCount; ++i)
        if (flags[i])
            p.AddParam(Names()[i]);
    p.AddParam("wct", std::to_string(cardWaitSeconds));
    params = p.Text;
    StoreTermOptionFlags(receipt, params);
}

}  // namespace terminals
