// The bank card library binding; see pilot_nt.h.
#include "devices/terminals/bank/pilot_nt.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/base/runtime/log.h"
#include "platform/os/library_trust.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace terminals {

namespace {

using rtl::codec::CodePage;

// Texts of the library's result codes the driver's own logic rests on, and
// codes that share another code's text. Every other code of the library's
// table gets a text of its own naming its code.
const std::unordered_map<std::int32_t, const char*>& OwnTexts()
{
    // Keyed by the code left after SharedTexts has been applied, so a text added here for a code
    // that is redirected there would not be shown. Built on first use and kept for the life of the
    // process.
    static const std::unordered_map<std::int32_t, const char*> texts = {
        {0, "Нет ошибки"},
        {1, "Задача поставлена в очередь"},
        {3, "Задача в процессе выполнения"},
        {99, "Пинпад не подключен"},
        {2000, "Операция отменена клиентом или кассиром"},
        {4100, "Нет связи с банком"},
        {4180, "Эта операция возможна только по картам Сбербанка"},
        {4353, "Промежуточный код ответа для использования баллов спасибо и программ лояльности"},
        {-1000, "Не указан РРН при возврате без карты"},
        {12, "Неверный тип транзакции"},
        {13, "Неверная сумма"},
        {4101, "На терминале нет стоп-листа. Выполните инкассацию"},
        {4134, "Сначала выполните сверку итогов"},
        {4179, "Для таких карт операция не поддерживается"},
        {7401, "Неверные логин или пароль"},
        {8301, "На пинпаде нажата клавиша 'далее/next'."},
        {4102, "Карта просрочена"},
        {4135, "Недостаточно средств на карте"},
        {4123, "Превышен лимит"},
        {403, "Неверный ПИН"},
        {405, "ПИН заблокирован"},
        {507, "Карта заблокирована"},
    };
    return texts;
}

const std::unordered_map<std::int32_t, std::int32_t>& SharedTexts()
{
    // Maps a code to the one whose text it borrows. TextOf follows a single step, so a target must
    // not itself be a key here; none is at present.
    static const std::unordered_map<std::int32_t, std::int32_t> shared = {
        {249, 13},   {518, 514},  {705, 579},  {4106, 403}, {4455, 403}, {4107, 405}, {5118, 405},
        {4119, 4100}, {4151, 507}, {4454, 507}, {5109, 507}, {4207, 4202}, {4407, 4404},
        {4433, 4404}, {4438, 4404}, {4441, 4404}, {4443, 4404}, {4408, 4405}, {4410, 4405}, {4411, 4405},
        {4450, 4405}, {4482, 4405}, {4495, 4405}, {4465, 4461}, {4468, 4419}, {4481, 4419}, {4486, 4483},
        {4488, 4483}, {4498, 4489}, {5003, 5002}, {5029, 4303}, {5035, 230},  {5103, 4148}, {5133, 4132},
        {5312, 5311},
    };
    return shared;
}

// Every code of the library's table.
const std::int32_t kCodes[] = {
    0, 1, 3, 4, 5, 6, 12, 13, 14, 15, 16, 21, 23, 34, 35, 36, 37, 38, 40, 41, 42, 43, 96, 98, 99, 101, 112, 113,
    114, 115, 116, 117, 160, 192, 230, 238, 247, 248, 249, 250, 251, 252, 253, 254, 255, 256, 257, 361, 362, 364,
    402, 403, 405, 505, 507, 514, 518, 521, 561, 579, 584, 585, 586, 705, 706, 708, 709, 2000, 2002, 2004, 2008,
    4061, 4070, 4071, 4072, 4073, 4074, 4075, 4076, 4077, 4080, 4100, 4101, 4102, 4104, 4106, 4107, 4108, 4110,
    4111, 4112, 4113, 4115, 4116, 4117, 4118, 4119, 4120, 4121, 4122, 4123, 4124, 4125, 4128, 4130, 4131, 4132,
    4133, 4134, 4135, 4136, 4137, 4138, 4139, 4140, 4141, 4142, 4148, 4149, 4150, 4151, 4157, 4158, 4159, 4172,
    4173, 4174, 4175, 4176, 4177, 4179, 4180, 4181, 4185, 4186, 4187, 4188, 4189, 4190, 4198, 4199, 4200, 4201,
    4202, 4203, 4204, 4205, 4206, 4207, 4208, 4209, 4210, 4211, 4213, 4220, 4221, 4222, 4300, 4303, 4311, 4312,
    4313, 4314, 4315, 4316, 4319, 4322, 4323, 4325, 4326, 4327, 4328, 4329, 4330, 4333, 4334, 4336, 4337, 4338,
    4341, 4342, 4344, 4345, 4346, 4351, 4352, 4353, 4355, 4358, 4362, 4363, 4365, 4366, 4367, 4368, 4369, 4370,
    4371, 4372, 4375, 4376, 4377, 4378, 4380, 4381, 4382, 4383, 4384, 4385, 4388, 4389, 4390, 4391, 4392, 4393,
    4394, 4400, 4401, 4402, 4403, 4404, 4405, 4406, 4407, 4408, 4410, 4411, 4412, 4413, 4414, 4419, 4433, 4438,
    4441, 4443, 4450, 4451, 4454, 4455, 4457, 4458, 4461, 4462, 4465, 4468, 4475, 4476, 4478, 4481, 4482, 4483,
    4486, 4488, 4489, 4490, 4491, 4493, 4494, 4495, 4496, 4497, 4498, 4499, 4501, 4502, 4710, 4956, 4957, 5000,
    5001, 5002, 5003, 5015, 5029, 5035, 5042, 5044, 5053, 5055, 5063, 5075, 5084, 5092, 5094, 5095, 5100, 5101,
    5102, 5103, 5104, 5105, 5108, 5109, 5110, 5111, 5112, 5116, 5117, 5118, 5119, 5120, 5121, 5124, 5125, 5126,
    5133, 5134, 5300, 5302, 5303, 5304, 5305, 5306, 5307, 5308, 5309, 5310, 5311, 5312, 5318, 5329, 5330, 5412,
    7001, 7002, 7003, 7004, 7009, 7010, 7021, 7022, 7023, 7400, 7401, 7402, 7403, 7404, 8000, 8300, 8301, 8302,
    -1000,
};

// Membership decides whether PilotErrorText treats a code as known. A code given a text in
// OwnTexts but left out of kCodes would still be reported as unknown.
bool InTable(std::int32_t code)
{
    for (std::int32_t c : kCodes)
        if (c == code) return true;
    return false;
}

// Redirects first, then looks for a text. 4119 leads to 4100 and takes its "Нет связи с банком";
// 4407 leads to 4404, which has no text of its own, so the general refusal text names 4404 and not
// 4407.
std::string TextOf(std::int32_t code)
{
    const auto shared = SharedTexts().find(code);
    const std::int32_t owner = shared == SharedTexts().end() ? code : shared->second;
    const auto own = OwnTexts().find(owner);
    if (own != OwnTexts().end()) return own->second;
    return rtl::Format("Отказ банковской библиотеки, код ответа %d", {owner});
}

// Takes an explicit length because the library's fixed-width fields need not end in a zero byte.
std::string ToUtf8(const char* bytes, std::size_t n) { return rtl::codec::ToUtf8(std::string_view(bytes, n), CodePage::Win1251); }

bool FileExists(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a path
    // that cannot be read counts as not found.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void* GetPilotProc(const char* name, bool required, const TPilotNtEntries& entries)
{
    // Without a module nothing is looked up: an optional entry comes back null and a required one
    // throws, just as when the symbol is absent.
    void* proc = entries.module ? ::dlsym(entries.module, name) : nullptr;
    if (!proc && required)
        throw EPilotNtError(std::string("pilot_nt.dll не предоставила функцию \"") + name + "\"");
    return proc;
}

// Checks run from cheap to costly, so that an empty path and a missing file get their own messages
// before the loader is involved. The entries passed in should hold no loaded module, because
// success overwrites the handle without closing it.
void LoadPilotNtLibrary(const std::string& path, TPilotNtEntries& entries, NrPilotGuiCallback guiCallback)
{
    if (path.empty()) throw EPilotNtError("Не задан путь к библиотеке pilot_nt.dll");
    if (!FileExists(path))
        throw EPilotNtError("Ошибка загрузки библиотеки pilot_nt.dll:\r\nФайл \"" + path + "\" не найден");
    // The bank's library runs with the workstation's rights and sees the
    // cards: a file others could write or swap is not loaded.
    if (const os::LibraryTrust trust = os::CheckLibraryTrust(path); trust != os::LibraryTrust::Trusted)
        throw EPilotNtError("Ошибка загрузки библиотеки pilot_nt.dll:\r\nФайл \"" + path +
                            "\" не загружен: " + os::LibraryRefusal(trust));
    // RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails the
    // load and not a later payment. RTLD_LOCAL keeps its symbols from being used to resolve those
    // of libraries loaded afterwards.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror may return null, and building a string from null is undefined, hence the
        // fallback text.
        const char* error = ::dlerror();
        throw EPilotNtError(error ? error : "dlopen failed");
    }
    // Binding goes into a local copy, so the caller does not see a partly filled set. The module
    // has to be set before the first lookup, since GetPilotProc reads it from this copy.
    TPilotNtEntries bound;
    bound.module = module;
    NrPilotSetGUIHandles setGui = nullptr;
    try {
        bound.GetVer = reinterpret_cast<NrPilotGetVer>(GetPilotProc(NR_PILOT_GET_VER, true, bound));
        // ReadCardSB, TestPinpad and GetStatistics are optional: callers must test them for null
        // before use. GetVer, CardAuthorize12, CloseDay and GetTerminalID are required, and one
        // missing fails the whole load.
        bound.ReadCardSB = reinterpret_cast<NrPilotReadCardSB>(GetPilotProc(NR_PILOT_READ_CARD, false, bound));
        bound.TestPinpad = reinterpret_cast<NrPilotTestPinpad>(GetPilotProc(NR_PILOT_TEST_PINPAD, false, bound));
        bound.CardAuthorize12 =
            reinterpret_cast<NrPilotCardAuthorize12>(GetPilotProc(NR_PILOT_CARD_AUTHORIZE12, true, bound));
        bound.CloseDay = reinterpret_cast<NrPilotCloseDay>(GetPilotProc(NR_PILOT_CLOSE_DAY, true, bound));
        bound.GetTerminalID =
            reinterpret_cast<NrPilotGetTerminalID>(GetPilotProc(NR_PILOT_GET_TERMINAL_ID, true, bound));
        bound.GetStatistics =
            reinterpret_cast<NrPilotGetStatistics>(GetPilotProc(NR_PILOT_GET_STATISTICS, false, bound));
        // Kept outside TPilotNtEntries because it is needed only once, during loading.
        setGui = reinterpret_cast<NrPilotSetGUIHandles>(GetPilotProc(NR_PILOT_SET_GUI_HANDLES, false, bound));
    } catch (...) {
        ::dlclose(module);
        // The module is already closed at this point, so pointers into it must not stay with the
        // caller.
        entries = TPilotNtEntries{};
        throw;
    }
    entries = bound;
    // Runs after the entries are published, because a callback is set only for a library that
    // bound completely. A library without this export loads normally and shows nothing through the
    // callback.
    if (guiCallback && setGui) setGui(guiCallback, nullptr);
}

void FreePilotNtLibrary(TPilotNtEntries& entries)
{
    if (!entries.module) return;
    // When unloading fails the entries stay as they were, so the handle is not lost and the call
    // can be repeated. The error text is fetched at once, since a later dl call could replace it.
    if (::dlclose(entries.module) != 0) {
        const char* error = ::dlerror();
        throw EPilotNtError(std::string("Не удалось выгрузить библиотеку pilot_nt.dll\r\n") + (error ? error : ""));
    }
    entries = TPilotNtEntries{};
}

std::string PilotCardTypeName(std::int32_t code)
{
    // The position in the array is the code, 0 to 13, so names may be appended but not reordered.
    // Code 14 or a negative one falls through to the text with its number.
    static const char* const names[] = {
        "<Выбирается пользователем>", "Visa", "Eurocard/Mastercard", "Cirrus/Maestro", "Amex",
        "DinersCLub", "VisaElectron", "PRO100", "Карта кассира", "Сберкарт", "MIR Credit", "MIR Debit",
        "China Union Pay Credit", "China Union Pay Debit",
    };
    if (code >= 0 && code < static_cast<std::int32_t>(std::size(names))) return names[code];
    return rtl::Format("неизвестный тип карты %d", {code});
}

// Code 3 stands for both a cancelled payment and a refund; it is the type the refund flow puts
// into its record.
std::string PilotOperationName(std::int32_t code)
{
    switch (code) {
    case 1: return "Оплата";
    case 3: return "Отмена оплаты/возврат";
    case 51: return "Предавторизация";
    case 52: return "Завершение расчета";
    default: return rtl::Format("Операция #%d", {code});
    }
}

std::string PilotErrorText(std::int32_t code)
{
    if (!InTable(code)) return "Неизвестный код ошибки " + std::to_string(code);
    // The prefix shows the code received even when the text belongs to another: 4151 reads "4151:
    // Карта заблокирована", the text of 507.
    return std::to_string(code) + ": " + TextOf(code);
}

std::string PilotErrorMessage(std::int32_t code)
{
    // The code appears on both lines: 4100 gives "Ошибка 4100" and, below it, "4100: Нет связи с
    // банком".
    return "Ошибка " + std::to_string(code) + "\r\n" + PilotErrorText(code);
}

void InitPilotAuthRecord(NrPilotAuthRecord& record, std::int32_t operationType, std::uint32_t amount)
{
    // Clearing also drops the Check pointer without releasing it, so a record that already carries
    // a receipt must go through FreePilotCheck before it is initialised again.
    std::memset(&record, 0, sizeof record);
    record.header.size = sizeof record;
    record.header.level = NR_PILOT_ABI_LEVEL;
    record.TType = operationType;
    record.Amount = amount;
}

void InitPilotAuthRecord12(NrPilotAuthRecord12& record, std::int32_t operationType, std::uint32_t amount)
{
    std::memset(&record, 0, sizeof record);
    // The size is that of the whole extended record, not of its base, although the header lies
    // inside the base. A receipt still attached has to be released first here too.
    record.base.header.size = sizeof record;
    record.base.header.level = NR_PILOT_ABI_LEVEL;
    record.base.TType = operationType;
    record.base.Amount = amount;
}

std::string GetPilotCheckText(const NrPilotAuthRecord& record)
{
    // Returns a copy, so the text outlives FreePilotCheck; the record keeps its block.
    if (!record.Check) return {};
    return ToUtf8(record.Check, std::strlen(record.Check));
}

void SetPilotCheckText(NrPilotAuthRecord& record, const std::string& text)
{
    FreePilotCheck(record);
    const std::string bytes = rtl::codec::FromUtf8(text, CodePage::Win1251);
    // One byte more than the text, for the zero that GetPilotCheckText's strlen relies on. The
    // block belongs to the record from here until FreePilotCheck.
    char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!block) throw std::bad_alloc();
    std::memcpy(block, bytes.c_str(), bytes.size() + 1);
    record.Check = block;
}

void FreePilotCheck(NrPilotAuthRecord& record) { NrPilotReleaseCheck(&record); }

std::string PilotField(const char* field, std::size_t width)
{
    // Stops at the width, so a field filled to its last byte is read whole without running into
    // the next one.
    std::size_t n = 0;
    while (n < width && field[n] != '\0') ++n;
    return ToUtf8(field, n);
}

void SetPilotField(char* field, std::size_t width, const std::string& utf8)
{
    // Zeroing the whole field removes the rest of a longer earlier value and provides the
    // terminator.
    std::memset(field, 0, width);
    // For width 0 the subtraction below would wrap round to a huge length.
    if (width == 0) return;
    const std::string bytes = rtl::codec::FromUtf8(utf8, CodePage::Win1251);
    // The cut counts 1251 bytes, one per character, so no letter is split: "123456" into a field
    // of 5 leaves "1234" and the zero.
    std::memcpy(field, bytes.data(), std::min(bytes.size(), width - 1));
}

}  // namespace terminals
