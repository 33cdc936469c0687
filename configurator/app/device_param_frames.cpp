// The pump and level-gauge parameter frames as key tables, with the serial
// line defaults of each type. The keys are the vocabulary the drivers read;
// their spelling and defaults must stay as the drivers expect them.
#include <arpa/inet.h>

#include <climits>
#include <cmath>
#include <cstdlib>

#include "configurator/app/device_params.h"
#include "core/channels/com_port.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

namespace configurator {

namespace {

using K = TKeyKind;
// Short names for the line settings, so that a row of the tables at the end of the file reads like
// "9600, 8, N, S1".
constexpr std::uint8_t N = core::kParityNone, O = core::kParityOdd, E = core::kParityEven;
constexpr std::uint8_t S1 = core::kStopBitsOne, S2 = core::kStopBitsTwo;

// Reads a number the user may have left blank or mistyped. Surrounding spaces are ignored, and
// text that is no number gives the fallback, so callers pass the value that means "no change".
double Num(const std::string& text, double fallback)
{
    double v = fallback;
    return rtl::TryStrToFloat(rtl::text::Trim(text), v) ? v : fallback;
}
std::string Two(double v) { return rtl::FormatFloat("0.00", v); }
// Several frames show a multiplier where the parameter string holds a divisor. This turns one into
// the other: a divisor of 0.5 is shown as 2 with two decimals. Text that is no number counts as 1.
std::string Inverse(const std::string& text) { return Two(1.0 / Num(text, 1.0)); }

// A frame table holds the frame's name, the pump types it serves, its rows and up to five
// functions, told apart by position: reading the string, setting up after reading, reacting to a
// changed field, computing a default, and writing the string. Empty braces keep the place of an
// absent one. The rows marked true at the end are those whose keys the reading and writing
// functions here handle themselves, since their form in the string differs from the fields.
const TFrameTable kGilbarco{
    "TGilbarcoPumpAddParamsFrame",
    {3, 16, 51},
    {
        {"v2", K::Flag, "", "ВЕРСИЯ 2.0"},
        {"pp", K::Flag, "", "РЕЖИМ ПОСТОПЛАТЫ"},
        {"na", K::Flag, "", "Попистолетная адресация"},
        {"ac", K::Flag, "", "Всегда передавать стоимость"},
        {"ad", K::Flag, "", "Всегда передавать объем"},
        {"6c", K::Flag, "", "6 разрядов стоимости", {}, {}, false, true},
        {"6d", K::Flag, "", "6 разрядов объема", {}, {}, false, true},
        {"nc", K::Flag, "", "Нет счетчика"},
        {"lcd", K::Flag, "", "Запись в лог бегущей дозы"},
        {"ddoff", K::Flag, "", "Не опрашивать бегущую дозу", {}, {}, false, true},
        {"ddml", K::Flag, "", "Бегущая доза в мл", {{16, "1"}}, {}, false, true},
        {"dddiv", K::Flag, "", "Делить бегущую дозу", {}, {}, false, true},
        {"ddk", K::Integer, "1", "Коэффициент бегущей дозы:", {}, {}, false, true},
        {"hrz", K::Flag, "", "Серия \"Horizon\""},
        {"snn", K::Integer, "-1", "Адрес спутника:"},
        {"pmul", K::Number, "1,00", "Множитель цены:", {}, {}, false, true},
        {"cmul", K::Number, "1,00", "Множитель стоимости:", {}, {}, false, true},
        {"msd", K::Integer, "0", "Минимальная доза, мл:"},
        {"mu", K::Integer, "10", "Порог недолива, мл:"},
        {"mo", K::Integer, "10", "Порог перелива, мл:"},
        {"t3", K::Integer, "0", "Таймаут T3:"},
    },
    [](TParamsFrameLogic& f, serial::TAddParamsString& s) {
        // A single "6" stands for both six-digit flags. The writing function below makes the same
        // short form when both are ticked.
        const bool both = s.TakeFlag("6");
        f.SetValue("6c", both || s.TakeFlag("6c") ? "1" : "");
        f.SetValue("6d", both || s.TakeFlag("6d") ? "1" : "");
        // Type 16 counts the running dose in millilitres unless told otherwise. The field is set
        // from the type first, so a string without "dd" shows that default, and a "dd" found below
        // overrides it.
        const bool usualMl = f.Context().type == 16;
        f.SetValue("ddml", usualMl ? "1" : "");
        if (s.HasParam("dd")) {
            // The value is "0" for no polling, or a unit letter, an operator and a factor. "d/10"
            // ticks the millilitres and the division and gives the factor 10; "m*5" clears both
            // and gives 5; a bare "d" ticks the millilitres and leaves the factor at 1. The size
            // tests keep short values from being read past their end.
            const std::string dd = s.TakeStr("dd", "");
            if (dd == "0") {
                f.SetValue("ddoff", "1");
            } else {
                f.SetValue("ddml", !dd.empty() && dd[0] == 'd' ? "1" : "");
                f.SetValue("dddiv", dd.size() > 1 && dd[1] == '/' ? "1" : "");
                f.SetValue("ddk", dd.size() > 2 ? dd.substr(2) : "1");
            }
        }
        // The order makes the special keys win over the common one: "md" sets both multipliers,
        // then "pd" replaces the price and "cd" the cost. With "md" 0.5 and "cd" 0.25 the price
        // multiplier is 2 and the cost multiplier 4.
        std::string price = "1,00", cost = "1,00";
        if (s.HasParam("md"))
            price = cost = Inverse(s.TakeStr("md", "1"));
        if (s.HasParam("pd"))
            price = Inverse(s.TakeStr("pd", "1"));
        if (s.HasParam("cd"))
            cost = Inverse(s.TakeStr("cd", "1"));
        f.SetValue("pmul", price);
        f.SetValue("cmul", cost);
    },
    {},
    {},
    {},
    [](const TParamsFrameLogic& f, serial::TAddParamsString& s) {
        // Writes one "6" for the pair, which the reading function expands again; a single flag
        // goes out under its own key.
        if (f.Checked("6c") && f.Checked("6d")) {
            s.AddParam("6");
        } else {
            s.PutFlag("6c", f.Checked("6c"));
            s.PutFlag("6d", f.Checked("6d"));
        }
        // With polling off, "dd" carries only the zero, so unit, operator and factor are not
        // written.
        if (f.Checked("ddoff")) {
            s.AddParam("dd", "0");
        } else {
            const bool usualMl = f.Context().type == 16;
            // The cast drops any fraction, so only whole factors reach the string. A blank field
            // counts as 1.
            const std::int32_t factor = static_cast<std::int32_t>(Num(f.Value("ddk"), 1));
            const bool ml = f.Checked("ddml");
            std::string dd;
            // A factor other than 1 needs the full form, for example "d/10". With factor 1 the
            // operator has no effect and the unit letter is written only when it differs from the
            // type's usual one: type 16 with millilitres unticked gives "m", while type 3 with
            // them unticked gives no "dd" at all.
            if (factor != 1)
                dd = std::string(ml ? "d" : "m") + (f.Checked("dddiv") ? "/" : "*") + std::to_string(factor);
            else if (ml != usualMl)
                dd = ml ? "d" : "m";
            if (!dd.empty())
                s.AddParam("dd", dd);
        }
        // The fields hold multipliers and the string takes divisors, so the values are inverted.
        // Equal multipliers share "md", and a multiplier of 1 is not written: 2 and 2 give "md"
        // 0.50, while price 2 with cost 1 gives only "pd" 0.50.
        const double price = Num(f.Value("pmul"), 1), cost = Num(f.Value("cmul"), 1);
        if (price == cost) {
            if (price != 1)
                s.AddParam("md", Two(1.0 / price));
        } else {
            if (price != 1)
                s.AddParam("pd", Two(1.0 / price));
            if (cost != 1)
                s.AddParam("cd", Two(1.0 / cost));
        }
    },
};

const TFrameTable kBachmann{
    "TBachmannPumpAddParamsFrame",
    {7, 14},
    {
        {"T10/3", K::Flag, "", "Вычислитель T10/3"},
        {"direct", K::Flag, "", "Прямое подключение", {}, {}, false, true},
        {"dmul", K::Number, "1", "Множитель бегущей дозы:", {}, {}, false, true},
        {"pmul", K::Number, "1", "Множитель цены:", {}, {}, false, true},
        {"pppt", K::Integer, "0", "Пуск с ТРК:", {}, {}, false, false, {{"0", "PRESET=NONE"}, {"1", "PRESET=9999.99л"}}},
        {"rzd", K::Flag, "", "Сброс \"Запуска\" при возврате пистолета"},
        {"npl", K::Flag, "", "Отключить управление освещением"},
        {"mo", K::Integer, "10", "Порог перелива, мл:"},
        {"mu", K::Integer, "10", "Порог недолива, мл:"},
    },
    [](TParamsFrameLogic& f, serial::TAddParamsString& s) {
        // "direct" is a flag and a value at once.
        if (s.HasParam("direct")) {
            // The key's presence ticks the box, and its value, if there is one, is the
            // running-dose multiplier. A bare "direct" therefore means a multiplier of 1.
            const std::string v = s.TakeStr("direct", "");
            f.SetValue("direct", "1");
            f.SetValue("dmul", v.empty() ? "1" : v);
        }
        // The string holds the price divisor: 0.5 is shown as 2, with up to four decimals and no
        // trailing zeros. Without "pd" the field is not touched.
        if (s.HasParam("pd"))
            f.SetValue("pmul", rtl::FormatFloat("0.####", 1.0 / Num(s.TakeStr("pd", "1"), 1)));
    },
    {},
    {},
    {},
    [](const TParamsFrameLogic& f, serial::TAddParamsString& s) {
        // The running-dose multiplier has no key of its own and travels only as the value of
        // "direct". With the box unticked it is not written, whatever the field holds.
        if (f.Checked("direct")) {
            if (Num(f.Value("dmul"), 1) != 1)
                s.AddParam("direct", rtl::text::Trim(f.Value("dmul")));
            else
                s.AddParam("direct");
        }
        // A multiplier of 1 needs no key. Other values go back as the divisor, so 2 is written as
        // 0.50.
        const double price = Num(f.Value("pmul"), 1);
        if (price != 1)
            s.AddParam("pd", Two(1.0 / price));
    },
};

// One table serves six related types. The pairs in a row give single types a default of their own:
// the response time-out is 100 ms, but 300 ms for types 45 and 52. A new type has to be checked
// against each of these lists as well as added to the type list.
const TFrameTable kIskra{
    "TIskraPumpAddParamsFrame",
    {37, 42, 43, 44, 45, 52},
    {
        {"rt", K::Integer, "100", "Таймаут ответа, мс:", {{45, "300"}, {52, "300"}}},
        {"ams", K::Flag, "", "АМС:", {}, {37}},
        {"dpb", K::Flag, "", "Запрет кнопок ТРК:", {}, {45, 52}},
        {"epb", K::Flag, "", "Разрешение кнопок ТРК:", {}, {45, 52}},
        // pt and fs show what the driver does without them: every status
        // poll, and no start of its own.
        {"pt", K::Integer, "0", "Таймаут опроса, мс:"},
        {"cp", K::Switch, "1", "Пауза"},
        {"cfo", K::Switch, "1", "Подтверждение пуска"},
        {"fs", K::Switch, "0", "Принудительный пуск"},
        {"mxd", K::Integer, "999", "Максимальная доза, л:", {{42, "990"}, {44, "500"}}},
        {"dq", K::Integer, "10", "Дискретность дозы, мл:"},
        {"sr", K::Switch, "0", "Сброс через \"Останов\"", {{43, "1"}, {44, "1"}, {45, "1"}, {52, "1"}}},
        {"ls", K::Switch, "0", "Не сбрасывать после дозы", {{44, "1"}, {45, "1"}, {52, "1"}}},
        {"pc", K::Switch, "0", "Электронный счетчик", {{44, "1"}, {45, "1"}, {52, "1"}}},
        {"ppl", K::Integer, "0", "Ограничение полного бака, л:", {}, {37, 42, 43}},
        {"ntfr", K::InvertedFlag, "", "Анализ скорости отпуска", {}, {45, 52}},
        {"minovf", K::Integer, "100", "Минимальная доза перелива, мл:", {}, {45, 52}},
        {"adf", K::Integer, "0", "Допустимое уменьшение бегущей дозы, мл:"},
    },
    // The older "lt" means a dose step of 1000; it is not written again.
    [](TParamsFrameLogic&, serial::TAddParamsString& s) {
        // An explicit "dq" wins over the older flag. "lt" is asked for first, so it is taken out
        // even when "dq" is present. The step goes back into the string and not into a field, so
        // the "dq" row reads it like any other value.
        if (s.TakeFlag("lt") && !s.HasParam("dq"))
            s.AddParam("dq", "1000");
    },
};

// Two pairs of fields share one key each in the string: ddon and ddp are both carried by "dd", ccp
// and ccs by "cc". None of the four names appears in the string itself.
const TFrameTable kKienzle{
    "TKienzlePumpAddParamsFrame",
    {33, 54},
    {
        {"am", K::Flag, "", "Запуск на сумму"},
        {"pet", K::Flag, "", "EC2000(PET)"},
        {"ddon", K::Flag, "", "Опрос динамической дозы", {}, {}, false, true},
        {"ddp", K::Integer, "350", "Период опроса, мс:", {}, {}, false, true},
        {"pm", K::Number, "1", "Множитель цены:"},
        // The controller's minimum dose; its "md" is the volume of a price
        // preset, which this field never meant.
        {"mnstd", K::Integer, "500", "Минимальная доза, мл:"},
        {"ccp", K::Number, "1", "Тарировочный коэффициент, ТРК:", {}, {}, false, true},
        {"ccs", K::Number, "1", "Тарировочный коэффициент, АЗС:", {}, {}, false, true},
        {"nc", K::Flag, "", "Не опрашивать электронные счетчики ТРК"},
    },
    [](TParamsFrameLogic& f, serial::TAddParamsString& s) {
        // Here "dd" is the polling period and its presence ticks the box. A "dd" without a value
        // means polling at the usual 350 ms.
        if (s.HasParam("dd")) {
            const std::string v = s.TakeStr("dd", "");
            f.SetValue("ddon", "1");
            f.SetValue("ddp", v.empty() ? "350" : v);
        }
        if (s.HasParam("cc")) {
            const std::string v = s.TakeStr("cc", "");
            // The value is "<pump>/<station>": "1.02/0.98" fills both fields. Without a slash the
            // whole text is the pump's coefficient and the station's is 1.
            const std::size_t slash = v.find('/');
            f.SetValue("ccp", slash == std::string::npos ? v : v.substr(0, slash));
            f.SetValue("ccs", slash == std::string::npos ? "1" : v.substr(slash + 1));
        }
    },
    // "pet" always polls the running dose.
    [](TParamsFrameLogic& f) {
        // The string need not say "dd" when "pet" is there, so the box is ticked after reading to
        // show what the pump really does.
        if (f.Checked("pet"))
            f.SetValue("ddon", "1");
    },
    [](TParamsFrameLogic& f, const std::string& key) {
        // Ticking "pet" also puts the period back to 350. Unticking it changes nothing, so the
        // polling box stays as it is.
        if (key == "pet" && f.Checked("pet")) {
            f.SetValue("ddon", "1");
            f.SetValue("ddp", "350");
        }
    },
    {},
    [](const TParamsFrameLogic& f, serial::TAddParamsString& s) {
        if (f.Checked("ddon")) {
            // Three cases: a period of 500 is written as "dd" with 500; the usual 350 becomes a
            // bare "dd"; and 350 together with "pet" is left out, because "pet" implies it.
            const std::int32_t period = static_cast<std::int32_t>(Num(f.Value("ddp"), 350));
            if (period != 350)
                s.AddParam("dd", std::to_string(period));
            else if (!f.Checked("pet"))
                s.AddParam("dd");
        }
        // Both coefficients are written as soon as one differs from 1, with a blank one filled in
        // as 1: pump 1.02 and a blank station give "1.02/1". If both are 1 or blank, the key is
        // left out.
        const std::string pump = rtl::text::Trim(f.Value("ccp")), station = rtl::text::Trim(f.Value("ccs"));
        if (Num(pump, 1) != 1 || Num(station, 1) != 1)
            s.AddParam("cc", (pump.empty() ? "1" : pump) + "/" + (station.empty() ? "1" : station));
    },
};

// An older divisor folded into its multiplier; only the multiplier is
// written again.
void FoldDivisor(serial::TAddParamsString& s, const char* multiplier, const char* divisor)
{
    // Without the divisor the string is left exactly as it is, and the multiplier keeps its own
    // text.
    if (!s.HasParam(divisor))
        return;
    // Both values are taken out before the combined one is added, so the string does not end up
    // with the multiplier twice.
    const double d = s.TakeFloat(divisor, 1);
    const double m = s.HasParam(multiplier) ? s.TakeFloat(multiplier, 1) : 1;
    // For example a multiplier of 3 and a divisor of 2 become the single multiplier 1.5. The test
    // prevents a division by zero.
    if (d != 0)
        s.AddParam(multiplier, rtl::FloatToStr(m / d));
}

// The same short key can mean different things in different frames. "md" is the smallest continued
// dose in millilitres here, while kGilbarco reads it as the common divisor of price and cost, so
// rows can't be copied between tables by key alone.
const TFrameTable kAzt2{
    "TAzt2PumpAddParamsFrame",
    {27},
    {{"vv", K::Flag, "", "Микротех"},
     {"lcd", K::Flag, "", "Лог дозы"},
     {"lxc", K::Flag, "", "Лог обмена"},
     {"pm", K::Number, "1", "Множитель цены:"},
     {"cm", K::Number, "1", "Множитель стоимости:"},
     {"ms", K::Integer, "0", "Минимальная доза пуска, мл:"},
     {"md", K::Integer, "10", "Минимальная доза продолжения, мл:"},
     {"mxd", K::Integer, "990", "Максимальная доза, л:"},
     {"atn", K::Flag, "", "Заказ при снятом пистолете"},
     {"nps", K::Flag, "", "Не переключаться на снятый пистолет"}},
    [](TParamsFrameLogic&, serial::TAddParamsString& s) {
        // Price and cost are folded separately, each multiplier with its own divisor, before the
        // rows "pm" and "cm" are read from the string.
        FoldDivisor(s, "pm", "pd");
        FoldDivisor(s, "cm", "cd");
    },
};

// Type 55 starts from a minimum dose of 1000 ml where type 19 uses 10 ml; the other rows have the
// same defaults for both.
const TFrameTable kWayneDresser{
    "TWayneDresserPumpAddParamsFrame",
    {19, 55},
    {{"so", K::Integer, "0", "Опция протокола (3 - GOLD STAR):"},
     {"meks", K::Flag, "", "Meksan", {}, {}, false, false, {}, false, "Установить для ТРК \"Meksan\""},
     {"nc", K::Flag, "", "Нет счетчика"},
     {"mnstd", K::Integer, "10", "Минимальная доза, мл:", {{55, "1000"}}},
     {"pm", K::Number, "1", "Множитель цены:"},
     {"snn", K::Integer, "0", "Пистолет-сателлит:"},
     {"css", K::Flag, "", "Разрешить заказ с ТРК"},
     {"csv", K::Text, "999,99", "Доза запуска с ТРК, л:"},
     {"csc", K::Text, "0", "Сумма запуска с ТРК, руб:"},
     {"cp", K::Flag, "", "Разрешить режим \"Пауза\""},
     {"ict", K::Flag, "", "Завершать транзакцию не дожидаясь, когда пистолет будет повешен"}},
    [](TParamsFrameLogic&, serial::TAddParamsString& s) { FoldDivisor(s, "pm", "pd"); },
    {},
    {},
    // The start dose in the machine's decimal notation.
    [](const TParamsFrameLogic&, const std::string& key) -> std::string {
        // A default computed here takes the place of the text in the row. The empty result for the
        // other keys leaves their row defaults in force.
        if (key == "csv")
            return rtl::FormatFloat("0.00", 999.99);
        return {};
    },
};

// The field names differ from the string here: "ver" is stored as "old", "new" or neither, "cmb"
// as "cm", and "pcc" as the pair "pc" and "ctr". Reading and writing have to be changed together.
const TFrameTable kNuovoPignone{
    "TNuovoPignonePumpAddParamsFrame",
    {21},
    {{"ver", K::Integer, "2", "Версия протокола:", {}, {}, false, true,
      {{"1", "Версия 1"}, {"2", "Версия 2"}, {"3", "Версия 3"}}},
     {"gas", K::Flag, "", "ГНК", {}, {}, false, true},
     {"cmb", K::Flag, "", "Блокировка ложного пуска", {}, {}, false, true},
     {"am", K::Flag, "", "Запуск на сумму"},
     {"pcc", K::Flag, "", "Электронный счетчик", {}, {}, false, true},
     {"mo", K::Integer, "10", "Порог перелива, мл:"},
     {"cd", K::Integer, "2", "Разрядность копеек:"}},
    [](TParamsFrameLogic& f, serial::TAddParamsString& s) {
        // Both flags are taken before the choice, so neither stays behind in the string. "new"
        // wins if both are present, and a string with neither is version 2.
        const bool isNew = s.TakeFlag("new"), isOld = s.TakeFlag("old");
        f.SetValue("ver", isNew ? "3" : isOld ? "1" : "2");
        f.SetValue("gas", s.TakeFlag("gas") ? "1" : "");
        f.SetValue("cmb", s.TakeFlag("cm") ? "1" : "");
        // Each flag alone ticks the counter box. They are taken in separate steps because a direct
        // "||" would skip the second one when the first is set.
        const bool pc = s.TakeFlag("pc"), ctr = s.TakeFlag("ctr");
        f.SetValue("pcc", pc || ctr ? "1" : "");
    },
    {},
    {},
    // The kopeck digits default to the currency decimals of the settings.
    [](const TParamsFrameLogic&, const std::string& key) -> std::string {
        if (key == "cd")
            return std::to_string(rtl::DefaultFormatSettings().currencyDecimals);
        return {};
    },
    [](const TParamsFrameLogic& f, serial::TAddParamsString& s) {
        const std::string version = rtl::text::Trim(f.Value("ver"));
        // Version 2 is the default and writes no version flag. "gas" is written for version 1 only
        // and "cm" for version 3 only, so a tick left over from another version does not reach the
        // string.
        if (version == "1") {
            s.AddParam("old");
            s.PutFlag("gas", f.Checked("gas"));
        } else if (version == "3") {
            s.AddParam("new");
            s.PutFlag("cm", f.Checked("cmb"));
        }
        // Both names are written, although either one is enough when the string is read back.
        if (f.Checked("pcc")) {
            s.AddParam("pc");
            s.AddParam("ctr");
        }
    },
};

// "prm" is a flag shown as a list of two choices: the empty value is version 1 and "1" is version
// 2. That is why Checked("prm") can serve below as the test for version 2.
const TFrameTable kTokheim{
    "TTokheimPumpAddParamsFrame",
    {30},
    {{"prm", K::Flag, "", "", {}, {}, false, false, {{"", "Версия 1 (QUANTIUM)"}, {"1", "Версия 2 (PREMIER)"}}},
     {"spd", K::Flag, "", "SPD"},
     {"262", K::Flag, "", "262"},
     {"usa", K::Flag, "", "USA"},
     {"ml", K::Flag, "", "Формат дозы: XXX,XXX"},
     {"lci", K::Flag, "", "Трейс статуса"},
     {"rt", K::Integer, "100", "Таймаут ответа, мс:"},
     {"bt", K::Integer, "15", "Межбайтовый таймаут, мс:"},
     {"pm", K::Text, "1", "Множитель цены:"},
     {"ctm", K::Text, "1", "Множитель счетчика:"},
     {"sfo", K::Integer, "500", "Порог замедления, мл:"},
     {"pc", K::Integer, "0", "Запрос счетчиков:", {}, {}, false, false,
      {{"0", "Нет"}, {"1", "MPD RUNNING TOTALS"}, {"2", "MPD SHIFT TOTALS"}, {"3", "SPD"}}}},
    {},
    // The PREMIER flags are for version 2 only.
    [](TParamsFrameLogic& f) {
        // Sets the state of the fields once after reading. The change function below repeats the
        // same key list, so a new version 2 flag has to be added to both.
        for (const char* k : {"spd", "262", "usa", "ml", "lci"})
            f.SetEnabled(k, f.Checked("prm"));
    },
    [](TParamsFrameLogic& f, const std::string& key) {
        if (key == "prm")
            for (const char* k : {"spd", "262", "usa", "ml", "lci"})
                f.SetEnabled(k, f.Checked("prm"));
    },
};

// The controller counts its doses in whole millilitres ("msd:1500"); the
// frame shows and takes litres. A value the controller cannot read as
// millilitres leaves it at its default, which is then what is shown.
void DoseLitresFromText(TParamsFrameLogic& f, serial::TAddParamsString& s, const char* key)
{
    // A missing key leaves the field alone, so its default stays on show.
    if (!s.HasParam(key))
        return;
    std::int32_t ml = 0;
    // Dividing by 1000.0 and not by 1000 keeps the fraction: "1500" becomes 1.5 and not 1.
    if (rtl::TryStrToInt(rtl::text::Trim(s.TakeStr(key, "")), ml))
        f.SetValue(key, rtl::FloatToStr(ml / 1000.0));
}

void DoseLitresToText(const TParamsFrameLogic& f, serial::TAddParamsString& s, const char* key, double defaultLitres)
{
    const double litres = Num(f.Value(key), defaultLitres);
    // Rounding is needed because a decimal fraction times 1000 may land just below the whole
    // number, and a plain cast would lose a millilitre.
    const auto ml = static_cast<std::int64_t>(std::llround(litres * 1000));
    // The comparison is made in millilitres, so "1" and "1.000" both count as the default of 1 l
    // and write nothing, while 1.5 l writes 1500. Negative doses and those above the 32-bit range
    // are not written either.
    if (ml != std::llround(defaultLitres * 1000) && ml >= 0 && ml <= INT32_MAX)
        s.AddParam(key, std::to_string(ml));
}

// The two dose fields are shown in litres but stored in millilitres, so both directions go through
// the DoseLitres functions above. The other rows use the same unit in the field and in the string.
const TFrameTable kNova{
    "TNovaPumpAddParamsFrame",
    {56},
    {{"fs", K::ZeroWhenSet, "", "Пуск без повторного нажатия \"Enter\":"},
     {"in", K::Flag, "", "Инверсия положения пистолета"},
     // npc is the controller's "no totaliser"; it never read nc.
     {"npc", K::Flag, "", "Нет электронного счетчика"},
     {"dq", K::Integer, "10", "Дискретность отсчета, мл:"},
     {"msd", K::Number, "1", "Минимальная доза, л:", {}, {}, false, true},
     {"mxd", K::Number, "999", "Максимальная доза, л:", {}, {}, false, true},
     {"pm", K::Number, "1", "Множитель цены:"}},
    [](TParamsFrameLogic& f, serial::TAddParamsString& s) {
        DoseLitresFromText(f, s, "msd");
        DoseLitresFromText(f, s, "mxd");
    },
    {},
    {},
    {},
    [](const TParamsFrameLogic& f, serial::TAddParamsString& s) {
        // The defaults 1 and 999 repeat those of the rows "msd" and "mxd". If one is changed
        // without the other, a value the frame shows as default would be written, or a real change
        // left out.
        DoseLitresToText(f, s, "msd", 1);
        DoseLitresToText(f, s, "mxd", 999);
    },
};

// The Livny controller kinds: one flag or none (automatic detection).
constexpr const char* kLivnyKinds[] = {"trk", "gnk_l", "gnk_kg", "asn", "kup47"};

std::string LivnyStep(const TParamsFrameLogic& f)
{
    // Gives the dose step of the chosen kind as text, because it is compared with the field's text
    // below. "asn" and "kup47" use 1000 ml; the other kinds, and none at all, use 10 ml.
    return f.Checked("asn") || f.Checked("kup47") ? "1000" : "10";
}

// The first five rows act as one choice. The string holds at most one of them once the user has
// picked a kind, because the change function clears the others.
const TFrameTable kLivny{
    "TLivnyPumpAddParamsFrame",
    {39},
    {{"trk", K::Flag, "", "ТРК (КУП-1...КУП1-9)"},
     {"gnk_l", K::Flag, "", "ГНК (КУП-20 с отсчетом в л.)"},
     {"gnk_kg", K::Flag, "", "ГНК (КУП-20 с отсчестом в кг.)"},
     {"asn", K::Flag, "", "АСН (КУП-40)"},
     {"kup47", K::Flag, "", "КУП-47"},
     {"md", K::Integer, "10", "Дискретность отсчета, мл:"},
     // 2 l: the controller's minimum dose without the key.
     {"mnd", K::Number, "2", "Минимальная доза, л:"},
     {"pm", K::Number, "1", "Множитель цены:"},
     {"cm", K::Number, "1", "Множитель стоимости:"},
     {"am", K::Flag, "", "Отпуск на сумму"},
     {"cfo", K::Switch, "1", "Подтверждение пуска"},
     {"in", K::Flag, "", "Инверсия пистолета"},
     {"np", K::InvertedFlag, "", "Пауза"}},
    {},
    {},
    // One kind at a time; a kind whose step differs asks to change it.
    [](TParamsFrameLogic& f, const std::string& key) {
        // Only a change of one of the five kind flags matters here; changes of other fields leave
        // at once.
        bool kind = false;
        for (const char* k : kLivnyKinds)
            kind = kind || key == k;
        if (!kind)
            return;
        const std::string before = f.Value("md");
        // The other kinds are cleared only when this one was ticked. Unticking a kind leaves none,
        // which means automatic detection.
        if (f.Checked(key))
            for (const char* k : kLivnyKinds)
                if (key != k)
                    f.SetValue(k, "");
        // The step has to be worked out after the others are cleared. When going from "asn" to
        // "trk", an "asn" still ticked would give 1000 and not 10.
        const std::string step = LivnyStep(f);
        // The question comes up only when the field differs from the step of the new kind: 1000 in
        // the field and "trk" chosen asks about 10. If the user refuses, or there is no confirm
        // function, the field keeps its value.
        if (before != step && f.confirm &&
            f.confirm(rtl::Format("Для данного типа контроллера дискретность отсчета должна составлять %dмл. Изменить?",
                                  {std::atoi(step.c_str())})))
            f.SetValue("md", step);
    },
    [](const TParamsFrameLogic& f, const std::string& key) -> std::string {
        // Two defaults depend on other fields: the dose step follows the chosen kind, and the cost
        // multiplier follows the price multiplier. With a price multiplier of 2 the default for
        // cost is 2 as well, and a blank price counts as 1.
        if (key == "md")
            return LivnyStep(f);
        if (key == "cm") {
            const std::string& pm = f.Value("pm");
            return pm.empty() ? std::string("1") : pm;
        }
        return {};
    },
};

// Five rows are inverted flags: the caption names the ability, while the key in the string
// switches it off.
const TFrameTable kDemo{
    "TDemoPumpAddParamsFrame",
    {0},
    {
        {"nc", K::InvertedFlag, "", "Счетчик:"},
        {"nsc", K::InvertedFlag, "", "Запись счетчика:"},
        {"np", K::InvertedFlag, "", "Пауза:"},
        {"dm", K::InvertedFlag, "", "Запуск на сумму:"},
        {"nd", K::InvertedFlag, "", "Бегущая доза:"},
        {"dq", K::Integer, "10", "Дискретность дозы, мл:"},
        {"md", K::Integer, "10", "Минимальная доза, мл:"},
        {"fr", K::Integer, "60", "Скорость отпуска, л/мин:"},
        {"cd", K::Integer, "7", "Разрядность счетчика:"},
    },
    {},
    {},
    {},
    // The minimum dose follows the dose step.
    [](const TParamsFrameLogic& f, const std::string& key) -> std::string {
        if (key != "md")
            return {};
        // With a dose step of 50 the default minimum dose is 50 ml too. A blank step gives 10, the
        // same as the row's own default.
        const std::string& step = f.Value("dq");
        return step.empty() ? std::string("10") : step;
    },
};

// A table without functions is pure data: its rows are read and written under their own keys, with
// the defaults given here.
const TFrameTable kAdast{
    "TAdastPumpAddParamsFrame",
    {2},
    {
        {"old", K::Flag, "", "Старый ADAST"},
        {"nc", K::Flag, "", "Нет счетчика"},
        {"ups", K::Flag, "", "Запись цены перед запуском"},
        {"css", K::Flag, "", "Разрешить набор дозы и запуск с ТРК:"},
        {"csp", K::FlagOne, "", "Флаг предоплаты"},
        {"csv", K::Integer, "0", "Доза, мл:"},
        {"csc", K::Number, "0", "Сумма, руб", {}, {}, true},
    },
};

const TFrameTable kAspo{"TAspoPumpAddParamsFrame", {25}, {{"nc", K::Flag, "", "Нет счетчика"}}};

const TFrameTable kAzt{
    "TAztPumpAddParamsFrame",
    {17},
    {
        {"t", K::Flag, "", "Турция"},
        {"r", K::Flag, "", "Россиянка"},
        {"2", K::Flag, "", "АЗТ 2"},
        {"lcd", K::Flag, "", "Лог дозы"},
        {"lxc", K::Flag, "", "Лог обмена"},
        {"ato", K::Integer, "500", "Таймаут ответа, мс:"},
        {"sto", K::Integer, "50", "Таймаут между байтами, мс:"},
    },
};

const TFrameTable kBennet{"TBennetPumpAddParamsFrame", {23}, {{"old", K::Flag, "", "Старая версия"}}};

const TFrameTable kCbu{
    "TCbuPumpAddParamsFrame",
    {49},
    {{"cfo", K::Flag, "", "Разрешить принудительный пуск"}, {"cs", K::Flag, "", "Разрешить автоматический пуск"}},
};

const TFrameTable kCenstar{
    "TCenstarPumpAddParamsFrame",
    {28},
    {{"dir", K::Flag, "", "Прямое подключение"}, {"nc", K::Flag, "", "Нет счетчика"}},
};

// The ground-signal module of a fuel depot's channel switch: "gi" packs
// five items, "<port>,<channel>,<input>,<contact>[,<module>]", the port a
// COM port or the network switch's IP address.
constexpr const char* kGroundKeys[] = {"gi.port", "gi.ch", "gi.in", "gi.ct", "gi.mt"};

std::vector<std::pair<std::string, std::string>> GroundPorts()
{
    // Value and shown text are the same. The range matches the COM numbers IsGroundPort accepts;
    // IP addresses are accepted there as well but are not offered in this list.
    std::vector<std::pair<std::string, std::string>> ports;
    for (int i = 1; i <= 255; ++i)
        ports.emplace_back("COM" + std::to_string(i), "COM" + std::to_string(i));
    return ports;
}

std::vector<std::pair<std::string, std::string>> GroundChannels()
{
    // Only the channel number goes into the string and the prefix is for display: "4" is shown as
    // "C4-4". The first entry is also the field's default.
    std::vector<std::pair<std::string, std::string>> channels;
    for (int i = 4; i <= 11; ++i)
        channels.emplace_back(std::to_string(i), "C4-" + std::to_string(i));
    return channels;
}

std::vector<std::pair<std::string, std::string>> GroundModules()
{
    // The values have to stay in lower case, because ReadGroundInput lowers the letter from the
    // string before looking for it here.
    return {{"g", "Гранит 2Г"}, {"k", "Гранит 2К"}, {"r", "К8-Р"}, {"d1", "К8-Д 1бит"}, {"d2", "К8-Д 2бита"}};
}

void EnableGroundPanel(TParamsFrameLogic& f)
{
    // The tick box "gi" is not among these keys, so it stays usable while the five fields under it
    // are disabled.
    for (const char* key : kGroundKeys)
        f.SetEnabled(key, f.Checked("gi"));
}

void ReadGroundInput(TParamsFrameLogic& f, serial::TAddParamsString& s)
{
    // The key's presence decides the tick, not its content: a "gi" with an empty value still turns
    // the panel on.
    const bool present = s.HasParam("gi");
    std::vector<std::string> items;
    if (present)
        for (const std::string& item : rtl::text::Split(s.TakeStr("gi", ""), ','))
            items.push_back(rtl::text::Trim(item));
    f.SetValue("gi", present ? "1" : "");
    // The defaults stand in the order of kGroundKeys, which is also the order of the items in the
    // string, so the three must be changed together. A short list is filled up from here: "COM3,5"
    // gets input 1, contact 1 and module "g". A string without "gi" gets all five.
    const char* defaults[] = {"", "4", "1", "1", "g"};
    for (std::size_t i = 0; i < 5; ++i)
        f.SetValue(kGroundKeys[i], i < items.size() ? items[i] : defaults[i]);
    // The module by its letter in either case; one the list lacks leaves
    // the list without a choice.
    std::string module = rtl::text::Lower(f.Value("gi.mt"));
    bool known = false;
    for (const auto& [value, shown] : GroundModules())
        known = known || value == module;
    // This also stores the lowered letter, so "G" in the string selects the entry "g".
    f.SetValue("gi.mt", known ? module : "");
}

bool IsGroundPort(const std::string& port)
{
    // The prefix is matched in either case, so "com7" is a COM port. A text that starts this way
    // is judged as a COM port only and is not tried as an address.
    if (rtl::text::StartsWith(rtl::text::Upper(port), "COM")) {
        const std::string digits = port.substr(3);
        // The length and digit tests come before the conversion, so atoi gets one to three digits
        // and can't overflow. "COM" alone, "COM1234" and "COM1a" are refused here.
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int n = std::atoi(digits.c_str());
        // Three digits still allow 0 and 256 to 999, which this range shuts out.
        return n >= 1 && n <= 255;
    }
    in_addr address{};
    // inet_pton returns 1 only for a complete dotted IPv4 address. Host names, short forms such as
    // "10.1" and IPv6 addresses are refused.
    return ::inet_pton(AF_INET, port.c_str(), &address) == 1;
}

void WriteGroundInput(const TParamsFrameLogic& f, serial::TAddParamsString& s)
{
    // With the box unticked nothing is checked, so bad text left in the disabled fields does not
    // prevent saving.
    if (!f.Checked("gi"))
        return;
    const std::string port = rtl::text::Trim(f.Value("gi.port"));
    // The items travel in one comma list inside the parameter string: a
    // port that is neither would break both.
    if (!IsGroundPort(port))
        throw rtl::Exception("Неправильный порт модуля приема сигнала \"Земля\": " + port +
                             " (укажите COM1..COM255 или IP-адрес коммутатора)");
    const std::string input = rtl::text::Trim(f.Value("gi.in"));
    // One to four digits are accepted, which also keeps a comma out of the list. As with the port,
    // the exception leaves before anything is added to the string.
    if (input.empty() || input.size() > 4 || input.find_first_not_of("0123456789") != std::string::npos)
        throw rtl::Exception("Неправильный номер входа модуля приема сигнала \"Земля\": " + input);
    // Only the prefix is put into capitals: "com7" becomes "COM7", while an address goes out as
    // typed. A complete value looks like "COM3,4,1,1,g", in the order in which ReadGroundInput
    // takes it apart.
    std::string value = rtl::text::Upper(port.substr(0, 3)) == "COM" ? "COM" + port.substr(3) : port;
    value += "," + f.Value("gi.ch") + "," + input + "," + f.Value("gi.ct");
    // The module is the optional last item, so leaving it out does not shift the others.
    if (!f.Value("gi.mt").empty())
        value += "," + f.Value("gi.mt");
    s.AddParam("gi", value);
}

// The rows beginning with "gi." are parts of the single key "gi" and do not appear in the string
// by themselves. ReadGroundInput and WriteGroundInput split and join them, while the remaining
// rows are read and written under their own keys.
const TFrameTable kNirt{
    "TNirtPumpAddParamsFrame",
    {8, 36},
    {
        {"mu", K::Integer, "10", "Порог недолива, мл:"},
        {"mo", K::Integer, "10", "Порог перелива, мл:"},
        {"psd", K::Flag, "", "Гранит 2Н", {}, {8}},
        {"md", K::Integer, "999", "Максимальная доза, л:"},
        {"pm", K::Number, "1", "Множитель цены:"},
        {"pd", K::Number, "1", "Делитель цены:"},
        {"msd", K::Integer, "10", "Минимальная доза пуска, мл:"},
        {"mrd", K::Integer, "10", "Мин. доза продолжения, мл:"},
        {"dm", K::Integer, "1", "Множитель объема:"},
        {"g4", K::Flag, "", "Гранит 4", {}, {8}},
        {"cc", K::Integer, "0", "Коррекция объема, 0,1%:", {}, {8}},
        {"nc", K::InvertedFlag, "", "Электронный счетчк"},
        {"csc", K::Flag, "", "Запись счетчика"},
        {"afo", K::Flag, "", "Пуск без подтверждения"},
        {"nsm", K::InvertedFlag, "", "Запуск на сумму", {}, {36}},
        {"lc", K::Flag, "", "Лог счетчиков", {}, {36}},
        {"ldf", K::Flag, "", "8-значный формат дозы", {}, {36}},
        {"pt", K::Integer, "100", "Таймаут опроса, мс:", {}, {36}},
        {"dq", K::Integer, "10", "Дискретность дозы, мл:", {}, {36}},
        {"gi", K::Flag, "", "Модуль приема сигнала \"Земля\" (для нефтебаз)", {}, {}, false, true},
        {"gi.port", K::Text, "", "Порт:", {}, {}, false, true, GroundPorts(), true},
        {"gi.ch", K::Text, "4", "Канал:", {}, {}, false, true, GroundChannels()},
        {"gi.in", K::Integer, "1", "Номер входа модуля:", {}, {}, false, true},
        {"gi.ct", K::Text, "1", "Тип контакта:", {}, {}, false, true,
         {{"1", "Нормально замкнутый"}, {"0", "Нормально разомкнутый"}}},
        {"gi.mt", K::Text, "", "Тип модуля:", {}, {}, false, true, GroundModules()},
    },
    ReadGroundInput,
    // "Гранит 2Н" disables the volume multiplier and the start without
    // confirmation and enables the volume correction.
    [](TParamsFrameLogic& f) {
        // Sets the dependent fields once after reading. The change function below repeats these
        // three lines for "psd", so a new dependent field belongs in both places.
        const bool psd = f.Checked("psd");
        f.SetEnabled("dm", !psd);
        f.SetEnabled("afo", !psd);
        f.SetEnabled("cc", psd);
        EnableGroundPanel(f);
    },
    // Switching it moves the maximum dose to the other state's default only
    // while the field still holds this state's.
    [](TParamsFrameLogic& f, const std::string& key) {
        if (key == "gi")
            EnableGroundPanel(f);
        if (key != "psd")
            return;
        // Checked already gives the new state here, so the value to look for is the default of the
        // opposite one. Ticking changes 999 to 999990 and unticking changes it back, while a dose
        // of 500 typed by the user is kept.
        const bool psd = f.Checked("psd");
        const char* from = psd ? "999" : "999990";
        if (f.Value("md") == from)
            f.SetValue("md", psd ? "999990" : "999");
        f.SetEnabled("dm", !psd);
        f.SetEnabled("afo", !psd);
        f.SetEnabled("cc", psd);
    },
    [](const TParamsFrameLogic& f, const std::string& key) -> std::string {
        // Keeps the default in step with the change function: 999990 with "psd" ticked, else the
        // 999 of the row.
        if (key == "md" && f.Checked("psd"))
            return "999990";
        return {};
    },
    WriteGroundInput,
};

const TFrameTable kSchlumberger{"TSchlumbergerPumpAddParamsFrame", {18}, {{"zsr", K::Flag, "", "ZSR"}}};
const TFrameTable kSBLon{"TSBLonPumpAddParamsFrame", {34}, {{"pf", K::Number, "1", "Множитель цены:"}}};

// The maximum dose is in millilitres here, so 9999000 means 9999 l, while the "mxd" fields of
// kAzt2, kIskra and kNova are shown in litres.
const TFrameTable kShelf{
    "TShelfPumpAddParamsFrame",
    {50},
    {
        {"pt", K::Integer, "20", "Таймаут опроса, мс:"},
        {"rt", K::Integer, "30", "Таймаут ответа, мс:"},
        {"bt", K::Integer, "10", "Интервал между байтами, мс:"},
        {"rc", K::Integer, "20", "Количество попыток:"},
        {"msd", K::Integer, "1000", "Минимальная доза пуска, мл:"},
        {"mrd", K::Integer, "0", "Минимальная доза продолжения, мл:"},
        {"pm", K::Number, "1", "Множитель цены:"},
        {"pd", K::Number, "1", "Делитель цены:"},
        {"mxd", K::Integer, "9999000", "Максимальная доза, мл:"},
        {"dk", K::Flag, "", "Отключить ПМУ"},
        {"np", K::InvertedFlag, "", "Пауза"},
    },
};

// The field "start" is a list with the values 1 and 2, but the string holds only the flag "pt60".
// Variant 1 is the missing flag, so it is never written. "nc" is a number of nozzles here and not
// the "no counter" flag of other frames.
const TFrameTable kWDLJ86x{
    "TWDLJ86xPumpAddParamsFrame",
    {22},
    {{"start", K::Integer, "1", "Тип запуска:", {}, {}, false, true, {{"1", "Вариант 1"}, {"2", "Вариант 2"}}},
     {"nc", K::Integer, "3", "Максимальное количество пистолетов:"}},
    // The start type is a flag in the string: "pt60" is the second variant.
    [](TParamsFrameLogic& f, serial::TAddParamsString& s) { f.SetValue("start", s.TakeFlag("pt60") ? "2" : "1"); },
    {},
    {},
    {},
    [](const TParamsFrameLogic& f, serial::TAddParamsString& s) { s.PutFlag("pt60", f.Value("start") == "2"); },
};
const TFrameTable kGc21xp{
    "TGc21xpPumpAddParamsFrame",
    {58},
    {{"nc", K::Flag, "", "Нет счетчика"}, {"fnd", K::Flag, "", "Вешать пистолет после отпуска"}},
};
// The type has no settings of its own. The table with no rows still registers a frame for type 62.
const TFrameTable kIronSys{"TIronSysPumpAddParamsFrame", {62}, {}};
const TFrameTable kSanki{
    "TSankiPumpAddParamsFrame",
    {57},
    {{"pm", K::Number, "1", "Множитель цены:"},
     {"fs", K::Flag, "", "Подтверждение пуска:"},
     {"sc", K::Flag, "", "Запуск на сумму:"}},
};
const TFrameTable kLogitron{
    "TLogitronPumpAddParamsFrame",
    {46},
    {{"new", K::Flag, "", "Версия 2.0", {}, {}, false, false, {}, false, "Активизирует усовершенствованную версию драйвера."},
     {"sdm", K::Switch, "1", "Отслеживать отпуск"},
     {"rao", K::Flag, "", "Печатать чек без подтверждения"},
     {"rt", K::Integer, "200", "Таймаут ожидания ответа, мс"}},
};
const TFrameTable kNaina{
    "TNainaPumpAddParamsFrame",
    {41},
    {{"mnstd", K::Integer, "1000", "Минимальная доза запуска, мл:"},
     {"mnsrd", K::Integer, "1000", "Минимальная доза продолжения, мл:"},
     {"am", K::Ability, "1", "Запуск на сумму"},
     {"cp", K::Ability, "1", "Пауза"},
     // The controller confirms a start only when cfo is present with a
     // value other than "0"; without it there is no confirmation.
     {"cfo", K::Flag, "", "Подтверждение пуска", {}, {}, false, true},
     {"lcd", K::Flag, "", "Лог бегущей дозы"},
     {"lod", K::Flag, "", "Лог дозы перелива"}},
    [](TParamsFrameLogic& f, serial::TAddParamsString& s) {
        // The value is looked at only when the key is present. A bare "cfo" has an empty value,
        // which is not "0" and so counts as on; a missing key and "0" both count as off.
        const bool present = s.HasParam("cfo");
        const bool on = present && s.TakeStr("cfo", "") != "0";
        f.SetValue("cfo", on ? "1" : "");
    },
    {},
    {},
    {},
    [](const TParamsFrameLogic& f, serial::TAddParamsString& s) {
        // Off is expressed by leaving the key out, which the reading function takes as no
        // confirmation.
        if (f.Checked("cfo"))
            s.AddParam("cfo", "1");
    },
};
const TFrameTable kTokheimLon{
    "TTokheimLonPumpAddParamsFrame",
    {35},
    {{"am", K::Flag, "", "Запуск на сумму"},
     {"pf", K::Number, "1", "Множитель цены:"},
     {"ud", K::Integer, "999990", "Ограничение полного бака, мл:"},
     {"pi", K::Integer, "0", "Код топлива для записи цены:"},
     {"fm", K::Integer, "1", "Код основного режима заправки:"}},
};
// The last three rows belong to the valve lock channel and are usable only while "vo" is ticked.
// "vochn" stores the channel number and shows a name: 1 to 3 are C3 channels, 4 to 11 are C4
// channels and 0 is the dedicated line.
const TFrameTable kTenzo{
    "TTenzoPumpAddParamsFrame",
    {40},
    {{"sp", K::Flag, "", "Установка цен"},
     {"nfd", K::Flag, "", "Не использовать итоговые дозы журнала весов"},
     {"dens", K::Number, "1", "Плотность:"},
     {"pt", K::Integer, "120", "Период опроса, мс:"},
     {"vo", K::Flag, "", "Канал блокировки клапана"},
     {"vocom", K::Text, "", "Порт модуля блокировки:"},
     {"vochn", K::Integer, "4", "Канал:", {}, {}, false, false,
      {{"0", "Выделенный"}, {"1", "C3-1"}, {"2", "C3-2"}, {"3", "C3-3"}, {"4", "C4-4"}, {"5", "C4-5"}, {"6", "C4-6"},
       {"7", "C4-7"}, {"8", "C4-8"}, {"9", "C4-9"}, {"10", "C4-10"}, {"11", "C4-11"}}},
     {"vono", K::Integer, "1", "Номер выхода модуля:"}},
    {},
    [](TParamsFrameLogic& f) {
        // Applied after reading, and again by the next function each time "vo" changes, so both
        // lists of keys have to stay the same.
        for (const char* k : {"vocom", "vochn", "vono"})
            f.SetEnabled(k, f.Checked("vo"));
    },
    [](TParamsFrameLogic& f, const std::string& key) {
        if (key == "vo")
            for (const char* k : {"vocom", "vochn", "vono"})
                f.SetEnabled(k, f.Checked("vo"));
    },
};
const TFrameTable kBench{
    "TBecnhPumpAddParamsFrame",
    {38, 53},
    {{"pr", K::Integer, "1", "Код топлива:"},
     {"pcm", K::Integer, "1", "Множитель счетчика:"},
     {"pcd", K::Integer, "1", "Делитель счетчика:"},
     {"mnstd", K::Integer, "2000", "Минимальная доза, мл:"},
     {"ite", K::Integer, "14", "Код ошибки \"Нет отпуска\":"},
     {"nlk", K::Flag, "", "Не блокировать БМУ:"}},
    {},
    {},
    {},
    // The fuel code defaults to the pump's nozzle number.
    [](const TParamsFrameLogic& f, const std::string& key) -> std::string {
        // For nozzle 3 the default fuel code is 3. When the context gives no positive nozzle
        // number, the row's own default of 1 is used.
        if (key == "pr" && f.Context().nozzle > 0)
            return std::to_string(f.Context().nozzle);
        return {};
    },
};

// ---- Level-gauge forms ----

const TFrameTable kString{
    "TStringAddParamsForm",
    {2, 13},
    {{"nd", K::Flag, "", "Не считывать плотность"}, {"nt", K::Flag, "", "Не считывать температуру"}},
};
const TFrameTable kIgla{
    "TIglaAddParamsForm",
    {6},
    {{"mp", K::Integer, "10000", "Таймаут измерения, мс:"},
     {"mpq", K::Integer, "500", "Шаг уменьшения таймаута измерений, мс:"}},
};
// The default of "sd" depends on the type: type 14 starts with the current density, index 1, and
// type 8 with none, index 0.
const TFrameTable kPetroVend{
    "TPetroVendAddParamsForm",
    {8, 14},
    {{"to", K::Integer, "1000", "Таймаут ответа, мс:"},
     // The index of "Нет", "Текущая", "Текущая приведенная", "Средняя",
     // "Средняя приведенная".
     {"sd", K::Integer, "0", "Получать значение плотности:", {{14, "1"}}},
     {"dm", K::Number, "1", "Множитель плотности:"}},
};
const TFrameTable kAutoStik{
    "TAutoStikAddParamsForm",
    {9},
    {{"rts", K::Flag, "", "Контроль RTS:"},
     {"cts", K::Flag, "", "Контроль CTS:"},
     {"rt", K::Integer, "500", "Таймаут ответа, мс:"},
     {"sc", K::Text, "", "Защитный код:"},
     {"nts", K::Text, "0", "Обозначение минуса:"},
     {"gl", K::Flag, "", "Объемы в галлонах"},
     {"in", K::Flag, "", "Уровни в дюймах"},
     {"fh", K::Flag, "", "Температура по Фаренгейту"}},
};
// The defaults in the rows "st" and "lt" are those of unticked flags. The function below has to
// return the same 4500 for that state.
const TFrameTable kPmp118{
    "TPmp118AddParamsForm",
    {10},
    {{"sf", K::Switch, "0", "Немедленный ответ на запрос статуса:"},
     {"lf", K::Switch, "0", "Немедленный ответ на запрос параметров:"},
     {"st", K::Integer, "4500", "Таймаут ответа на  запрос статуса, мс:"},
     {"lt", K::Integer, "4500", "Таймаут ответа на запрос параметров, мс:"}},
    {},
    {},
    {},
    // Each time-out's default follows its own flag.
    [](const TParamsFrameLogic& f, const std::string& key) -> std::string {
        // A ticked immediate answer shortens the default wait from 4500 to 1500 ms. The two
        // requests are independent, so "sf" does not affect "lt" and "lf" does not affect "st".
        if (key == "st")
            return f.Checked("sf") ? "1500" : "4500";
        if (key == "lt")
            return f.Checked("lf") ? "1500" : "4500";
        return {};
    },
};
const TFrameTable kGamma{
    "TGammaAddParamsFrame",
    {11},
    {{"atc", K::Integer, "1500", "Таймаут подтверждения команды, мс:"},
     {"rt", K::Integer, "3500", "Таймаут выполнения команды, мс:"},
     {"mt", K::Integer, "20000", "Время измерения, мс:"},
     {"cct", K::Integer, "2500", "Таймаут перед опросом следующего канала, мс:"}},
};
const TFrameTable kPmp201{
    "TPmp201AddParamsForm",
    {12},
    {{"rt", K::Integer, "5000", "Таймаут ответа, мс:"},
     {"pt", K::Integer, "5000", "Таймаут опроса, мс:"},
     {"ut", K::Integer, "300", "Таймаут потери связи, с:"},
     {"rtv", K::Flag, "", "Считывать общий объем:"}},
};
const TFrameTable kOmnicomm{
    "TOmnicommLLSAddParamsForm",
    {17},
    {{"fru", K::Integer, "-1", "Нижняя метка, ед. датчика:"},
     {"fmm", K::Integer, "-1", "Нижняя метка, мм:"},
     {"sru", K::Integer, "-1", "Верхняя метка, ед. датчика:"},
     {"smm", K::Integer, "-1", "Верхняя метка, мм:"}},
};

}  // namespace

// Has to run before a frame or a line default is looked up, and not from the initialiser of a
// global in another source file, because the tables above are globals whose construction may not
// have finished by then.
void RegisterBuiltinDeviceParams()
{
    // Line defaults and frames are registered independently, so a type may have one without the
    // other: type 20 has a line here but no frame in this file, and type 34 has a frame but no
    // line in this list. A new pump type usually needs an entry in both.
    const struct {
        std::uint8_t code;
        std::int32_t baud, bits;
        std::uint8_t parity, stops;
    } pumps[] = {
        {0, 9600, 8, N, S1},   {1, 2400, 8, E, S1},   {2, 9600, 8, N, S1},  {3, 5907, 8, E, S2},
        {4, 4800, 8, E, S1},   {7, 2400, 8, N, S1},   {8, 9600, 8, N, S1},  {14, 9600, 8, N, S1},
        {16, 4800, 8, E, S1},  {17, 4800, 7, O, S2},  {18, 9600, 8, N, S2}, {19, 9600, 8, O, S1},
        {20, 9600, 8, N, S1},  {21, 2400, 8, O, S1},  {22, 9600, 8, O, S1}, {23, 4800, 8, E, S1},
        {24, 4800, 8, N, S1},  {25, 2400, 8, E, S1},  {27, 4800, 7, E, S2}, {28, 4800, 8, E, S1},
        {30, 9600, 8, N, S1},  {33, 1200, 8, N, S1},  {36, 9600, 8, N, S1}, {37, 9600, 8, N, S1},
        {38, 9600, 7, E, S2},  {39, 4800, 8, E, S1},  {40, 9600, 8, N, S1}, {41, 4800, 8, E, S1},
        {46, 4800, 7, O, S1},  {47, 9600, 8, N, S1},  {48, 4800, 8, E, S2}, {49, 9600, 8, E, S1},
        {51, 9600, 8, E, S1},  {53, 9600, 7, E, S2},  {54, 1200, 8, N, S1}, {55, 9600, 8, O, S1},
        {56, 9600, 8, O, S1},  {57, 9600, 8, N, S1},  {58, 4800, 8, N, S1}, {62, 38400, 8, N, S1},
    };
    for (const auto& p : pumps)
        RegisterPumpLineDefaults(p.code, p.baud, p.bits, p.parity, p.stops);
    // A table takes effect only when it is named in this list, and it is then registered once for
    // each type it serves. The registry is given pointers, which stay valid because the tables are
    // globals that live until the program ends. A type code should appear in one table only, since
    // two tables would compete for it.
    for (const TFrameTable* t : {&kDemo, &kAdast, &kAspo, &kAzt, &kBennet, &kCbu, &kCenstar, &kNirt, &kSchlumberger,
                                 &kSBLon, &kShelf, &kWDLJ86x, &kGc21xp, &kIronSys, &kSanki, &kLogitron, &kNaina,
                                 &kTokheimLon, &kTenzo, &kBench, &kGilbarco, &kBachmann, &kIskra, &kKienzle, &kAzt2,
                                 &kWayneDresser, &kNuovoPignone, &kTokheim, &kNova, &kLivny})
        for (std::int32_t type : t->types)
            RegisterPumpAddParamsFrame(static_cast<std::uint8_t>(type), t);

    // Gauge types are numbered separately from pump types, and the same number can occur in both:
    // 2 is served by kAdast as a pump and by kString as a gauge. That is why gauges have register
    // functions of their own.
    const struct {
        std::uint8_t code;
        std::int32_t baud, bits;
        std::uint8_t parity, stops;
    } gauges[] = {
        {2, 9600, 8, E, S1},  {13, 9600, 8, E, S1}, {5, 19200, 8, N, S1},  {6, 9600, 8, N, S1},
        {8, 9600, 7, E, S2},  {14, 9600, 7, E, S2}, {9, 9600, 8, N, S1},   {10, 19200, 8, N, S2},
        {11, 9600, 8, N, S1}, {12, 19200, 8, N, S2}, {17, 19200, 8, N, S1},
    };
    for (const TFrameTable* t : {&kString, &kIgla, &kPetroVend, &kAutoStik, &kPmp118, &kGamma, &kPmp201, &kOmnicomm})
        for (std::int32_t type : t->types)
            RegisterLmAddParamsForm(static_cast<std::uint8_t>(type), t);
    // Gauges pass their settings as one structure where pumps pass separate arguments. Each field
    // is set here, so no default of the structure takes part.
    for (const auto& g : gauges) {
        serial::TLineParams p;
        p.BaudRate = g.baud;
        p.DataBits = g.bits;
        p.Parity = g.parity;
        p.StopBits = g.stops;
        p.Mirror = false;
        RegisterLmLineDefaults(g.code, p);
    }
}

}  // namespace configurator
