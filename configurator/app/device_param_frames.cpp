// The pump and level-gauge parameter frames as key tables, with the serial
// line defaults of each type. The keys are the vocabulary the drivers read;
// their spelling and defaults must stay as the drivers expect them.
#include <cstdlib>

#include "configurator/app/device_params.h"
#include "core/channels/com_port.h"

namespace configurator {

namespace {

using K = TKeyKind;
constexpr std::uint8_t N = core::kParityNone, O = core::kParityOdd, E = core::kParityEven;
constexpr std::uint8_t S1 = core::kStopBitsOne, S2 = core::kStopBitsTwo;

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
        const std::string& step = f.Value("dq");
        return step.empty() ? std::string("10") : step;
    },
};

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
        {"gi", K::Text, "", "Модуль приема сигнала \"Земля\" (для нефтебаз)"},
    },
    {},
    // "Гранит 2Н" disables the volume multiplier and the start without
    // confirmation and enables the volume correction.
    [](TParamsFrameLogic& f) {
        const bool psd = f.Checked("psd");
        f.SetEnabled("dm", !psd);
        f.SetEnabled("afo", !psd);
        f.SetEnabled("cc", psd);
    },
    // Switching it moves the maximum dose to the other state's default only
    // while the field still holds this state's.
    [](TParamsFrameLogic& f, const std::string& key) {
        if (key != "psd")
            return;
        const bool psd = f.Checked("psd");
        const char* from = psd ? "999" : "999990";
        if (f.Value("md") == from)
            f.SetValue("md", psd ? "999990" : "999");
        f.SetEnabled("dm", !psd);
        f.SetEnabled("afo", !psd);
        f.SetEnabled("cc", psd);
    },
    [](const TParamsFrameLogic& f, const std::string& key) -> std::string {
        if (key == "md" && f.Checked("psd"))
            return "999990";
        return {};
    },
};

const TFrameTable kSchlumberger{"TSchlumbergerPumpAddParamsFrame", {18}, {{"zsr", K::Flag, "", "ZSR"}}};
const TFrameTable kSBLon{"TSBLonPumpAddParamsFrame", {34}, {{"pf", K::Number, "1", "Множитель цены:"}}};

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

const TFrameTable kWDLJ86x{
    "TWDLJ86xPumpAddParamsFrame",
    {22},
    {{"pt60", K::Flag, "", "Вариант 2"}, {"nc", K::Integer, "3", "Максимальное количество пистолетов:"}},
};
const TFrameTable kGc21xp{
    "TGc21xpPumpAddParamsFrame",
    {58},
    {{"nc", K::Flag, "", "Нет счетчика"}, {"fnd", K::Flag, "", "Вешать пистолет после отпуска"}},
};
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
    {{"new", K::Flag, "", "Версия 2.0"},
     {"sdm", K::Switch, "1", "Отслеживать отпуск"},
     {"rao", K::Flag, "", "Печатать чек без подтверждения"},
     {"rt", K::Integer, "200", "Таймаут ответа, мс:"}},
};
const TFrameTable kNaina{
    "TNainaPumpAddParamsFrame",
    {41},
    {{"mnstd", K::Integer, "1000", "Минимальная доза пуска, мл:"},
     {"mnsrd", K::Integer, "1000", "Минимальная доза продолжения, мл:"},
     {"am", K::Ability, "1", "Запуск на сумму"},
     {"cp", K::Ability, "1", "Пауза"},
     {"cfo", K::Ability, "1", "Подтверждение пуска"},
     {"lcd", K::Flag, "", "Лог бегущей дозы"},
     {"lod", K::Flag, "", "Лог дозы перелива"}},
};
const TFrameTable kTokheimLon{
    "TTokheimLonPumpAddParamsFrame",
    {35},
    {{"am", K::Flag, "", "Запуск на сумму"},
     {"pf", K::Number, "1", "Множитель цены:"},
     {"ud", K::Integer, "999990", "Ограничение полного бака, мл:"},
     {"pi", K::Integer, "0", "Код топлива для записи цены:"},
     {"fm", K::Integer, "1", "Основной режим отпуска:"}},
};
const TFrameTable kTenzo{
    "TTenzoPumpAddParamsFrame",
    {40},
    {{"sp", K::Flag, "", "Установка цен"},
     {"nfd", K::Flag, "", "Не использовать итоговые дозы журнала весов"},
     {"dens", K::Number, "1", "Плотность:"},
     {"pt", K::Integer, "120", "Период опроса, мс:"},
     {"vo", K::Flag, "", "Канал блокировки клапана"},
     {"vocom", K::Text, "", "Порт модуля блокировки:"},
     {"vochn", K::Integer, "4", "Канал:"},
     {"vono", K::Integer, "1", "Номер выхода модуля:"}},
    {},
    [](TParamsFrameLogic& f) {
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

void RegisterBuiltinDeviceParams()
{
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
    for (const TFrameTable* t : {&kDemo, &kAdast, &kAspo, &kAzt, &kBennet, &kCbu, &kCenstar, &kNirt, &kSchlumberger,
                                 &kSBLon, &kShelf, &kWDLJ86x, &kGc21xp, &kIronSys, &kSanki, &kLogitron, &kNaina,
                                 &kTokheimLon, &kTenzo, &kBench})
        for (std::int32_t type : t->types)
            RegisterPumpAddParamsFrame(static_cast<std::uint8_t>(type), t);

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
