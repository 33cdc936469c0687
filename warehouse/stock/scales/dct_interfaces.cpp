#include "warehouse/stock/scales/dct_interfaces.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/base/runtime/log.h"
#include "platform/os/library_trust.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace warehouse {
namespace {

constexpr const char* kDctLogTag = "DCT";

std::string To1251(const std::string& utf8) { return rtl::codec::FromUtf8(utf8); }

std::string From1251(const char* bytes, std::size_t length)
{
    return rtl::codec::ToUtf8(std::string_view(bytes, length));
}

// The text of a zero-terminated buffer, never past its capacity.
std::string BufferText(const char* buffer, std::size_t capacity)
{
    std::size_t n = 0;
    while (n < capacity && buffer[n] != '\0')
        ++n;
    return From1251(buffer, n);
}

[[noreturn]] void RaiseDct(std::string message, std::int32_t code)
{
    throw EDctDriverError(std::move(message), code);
}

// Carries a record callback across the library: what it throws waits here
// until the entry has returned.
struct TDctEnumContext {
    const TDctDriver::TEnumProc* basic = nullptr;
    const TDctDriver::TEnumProcEx* extended = nullptr;
    std::exception_ptr failure;
};

void DctEnumTrampoline(void* context, const char* text, std::uint32_t length, double quantity)
{
    auto* c = static_cast<TDctEnumContext*>(context);
    if (c->failure || text == nullptr)
        return;
    try {
        (*c->basic)(From1251(text, length), quantity);
    } catch (...) {
        c->failure = std::current_exception();
    }
}

void DctEnumExTrampoline(void* context, const char* text, std::uint32_t length, double quantity, double sum)
{
    auto* c = static_cast<TDctEnumContext*>(context);
    if (c->failure || text == nullptr)
        return;
    try {
        (*c->extended)(From1251(text, length), quantity, sum);
    } catch (...) {
        c->failure = std::current_exception();
    }
}

bool IsDctLibraryName(const std::string& name)
{
    return name.size() > 6 && rtl::text::StartsWith(name, "lib") && rtl::text::EndsWith(name, ".so");
}

std::string WithoutOwnExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return name;
    return rtl::text::ReplaceAll(name, name.substr(dot), "");
}

}  // namespace

std::string DctCodeText(std::int32_t code)
{
    switch (code) {
        case -1: return "Недостаточный размер буфера.";
        case -2: return "Неправильный номер записи.";
        case -3: return "Ошибка закрытия связи с терминалом.";
        case -4: return "Ошибка открытия сеанса связи.";
        case -5: return "Ошибка в конфигурации терминала.";
        case -6: return "Терминал не подключен или не настроен.";
        case -7: return "Неправильный идентификатор драйвера терминала.";
        case -8: return "Файл данных отсутствует или задан неверно.";
        case -9: return "Неправильный хендл драйвера терминала.";
        case -10: return "Терминал не поддерживает эту функцию";
        default: return "Ошибка ТСД " + std::to_string(code);
    }
}

// ---- TDctDriverLibrary ----

TDctDriverLibrary::TDctDriverLibrary(void* module, std::string fileName) : module_(module), fileName_(std::move(fileName))
{
}

TDctDriverLibrary::~TDctDriverLibrary()
{
    if (module_)
        dlclose(module_);
}

void* TDctDriverLibrary::Symbol(const char* name) const { return module_ ? dlsym(module_, name) : nullptr; }

std::string TDctDriverLibrary::GetDriverInfo() const
{
    auto get = reinterpret_cast<NrDctGetDriverInfoFn>(Symbol(NR_DCT_GET_DRIVER_INFO_SYMBOL));
    if (!get)
        return {};
    NrDctDriverInfo info;
    std::memset(&info, 0, sizeof info);
    info.header.size = sizeof info;
    info.header.level = NR_DCT_LEVEL;
    get(&info);
    return BufferText(info.description, sizeof info.description);
}

bool TDctDriverLibrary::ConfigureDct(std::int32_t id, const std::string& dataFolder) const
{
    auto configure = reinterpret_cast<NrDctConfigureFn>(Symbol(NR_DCT_CONFIGURE_SYMBOL));
    if (!configure)
        return true;
    const std::string folder = To1251(dataFolder);
    return configure(id, folder.c_str(), static_cast<std::uint32_t>(folder.size())) != kDctConfigureCancelled;
}

void TDctDriverLibrary::RemoveDct(std::int32_t id, const std::string& dataFolder) const
{
    auto remove = reinterpret_cast<NrDctRemoveFn>(Symbol(NR_DCT_REMOVE_SYMBOL));
    if (!remove)
        return;
    const std::string folder = To1251(dataFolder);
    const std::int32_t code = remove(id, folder.c_str(), static_cast<std::uint32_t>(folder.size()));
    if (code != 0)
        RaiseDct(StrError(code), code);
}

std::unique_ptr<TDctDriver> TDctDriverLibrary::CreateDriver(std::int32_t id, const std::string& dataFolder) const
{
    auto init = reinterpret_cast<NrDctInitFn>(Symbol(NR_DCT_INIT_SYMBOL));
    if (!init)
        RaiseDct("Библиотека " + fileName_ + " не умеет открывать терминалы (нет функции DctInit)", -7);
    const std::string folder = To1251(dataFolder);
    const NrDctFunctionTable* table = nullptr;
    std::int32_t handle = 0;
    const std::int32_t code = init(id, folder.c_str(), static_cast<std::uint32_t>(folder.size()), &table, &handle);
    if (code != 0)
        RaiseDct(StrError(code), code);
    if (!table || table->header.size < sizeof(NrAbiHeader) + sizeof(std::int32_t))
        RaiseDct("Библиотека " + fileName_ + " не передала таблицу функций терминала", -7);
    auto errorText = reinterpret_cast<NrDctErrFn>(Symbol(NR_DCT_ERR_SYMBOL));
    return std::make_unique<TDctDriver>(id, handle, table, errorText);
}

std::string TDctDriverLibrary::StrError(std::int32_t code)
{
    if (code == 0)
        return {};
    if (code == -7)
        return "Неправильный идентификатор драйвера терминала";
    return "Неизвестный код ошибки терминала сбора данных: " + std::to_string(code);
}

// ---- TDctDriver ----

TDctDriver::TDctDriver(std::int32_t id, std::int32_t handle, const NrDctFunctionTable* table, NrDctErrFn errorText)
    : id_(id), handle_(handle), table_(table), errorText_(errorText)
{
}

TDctDriver::~TDctDriver()
{
    if (table_ && table_->close)
        table_->close(handle_, table_);
}

std::string TDctDriver::StrError(std::int32_t code) const
{
    if (errorText_) {
        std::vector<char> buffer(kDctErrorBufferSize, '\0');
        std::int32_t reserved = 0;
        errorText_(handle_, &reserved, buffer.data(), kDctErrorBufferSize);
        std::string text = BufferText(buffer.data(), buffer.size());
        if (!text.empty())
            return text;
    }
    return DctCodeText(code);
}

void TDctDriver::CheckError(std::int32_t code) const
{
    if (code != 0)
        RaiseDct(StrError(code), code);
}

void TDctDriver::ClearData()
{
    if (table_->clearData)
        CheckError(table_->clearData(handle_));
}

void TDctDriver::BeginWareTableWriting(bool clear)
{
    if (!table_->beginWareTable)
        RaiseDct("Данная версия драйвера не поддерживает запись таблицы товаров", -1);
    CheckError(table_->beginWareTable(handle_, clear ? -1 : 0));
}

std::string TDctDriver::BarcodeList(const std::vector<std::string>& barcodes,
                                    const std::vector<std::string>& multipliers)
{
    std::string list;
    for (std::size_t i = 0; i < barcodes.size(); ++i) {
        std::int64_t m = 0;
        if (i < multipliers.size()) {
            const std::string t = rtl::text::Trim(multipliers[i]);
            char* end = nullptr;
            errno = 0;
            const long long v = t.empty() ? 0 : std::strtoll(t.c_str(), &end, 10);
            if (!t.empty() && end && *end == '\0' && errno == 0)
                m = v;
        }
        if (m < 1)
            m = 1;
        if (i > 0)
            list += '|';
        list += barcodes[i] + ":" + std::to_string(m);
    }
    return list;
}

void TDctDriver::AddWare(std::int32_t code, const std::string& name, const std::string& name2, double quantity,
                         const std::vector<std::string>& barcodes, const std::vector<std::string>& multipliers)
{
    if (!table_->addWare)
        return;
    const std::string codeText = std::to_string(code);
    const std::string n1 = To1251(name);
    const std::string n2 = To1251(name2);
    const std::string list = To1251(BarcodeList(barcodes, multipliers));
    CheckError(table_->addWare(handle_, codeText.c_str(), static_cast<std::uint32_t>(codeText.size()), n1.c_str(),
                               static_cast<std::uint32_t>(n1.size()), n2.c_str(), static_cast<std::uint32_t>(n2.size()),
                               quantity, list.c_str(), static_cast<std::uint32_t>(list.size())));
}

void TDctDriver::EndWareTableWriting()
{
    if (table_->endWareTable)
        CheckError(table_->endWareTable(handle_));
}

void TDctDriver::EnumData(bool flag, const TEnumProc& callback)
{
    if (!table_->enumerate)
        return;
    TDctEnumContext context;
    context.basic = &callback;
    const std::int32_t code = table_->enumerate(handle_, &DctEnumTrampoline, &context, flag ? -1 : 0);
    if (context.failure)
        std::rethrow_exception(context.failure);
    CheckError(code);
}

void TDctDriver::EnumDataEx(bool flag, const TEnumProcEx& callback)
{
    if (table_->version < 2 || !table_->enumerateEx)
        RaiseDct(StrError(kDctErrNotSupported), kDctErrNotSupported);
    TDctEnumContext context;
    context.extended = &callback;
    const std::int32_t code = table_->enumerateEx(handle_, &DctEnumExTrampoline, &context, flag ? -1 : 0);
    if (context.failure)
        std::rethrow_exception(context.failure);
    CheckError(code);
}

// ---- TDctLibraryManager ----

TDctLibraryManager::TDctLibraryManager(std::string folder, std::function<void(const std::string&)> log)
    : log_(std::move(log))
{
    LoadDriverLibraries(folder);
}

TDctLibraryManager::~TDctLibraryManager()
{
    names_.clear();
    libraries_.clear();
}

void TDctLibraryManager::Log(const std::string& text) const
{
    if (log_)
        log_(text);
    else
        core::Log(2, kDctLogTag, text);
}

void TDctLibraryManager::LoadDriverLibraries(const std::string& folder)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (IsDctLibraryName(entry->d_name))
                files.emplace_back(entry->d_name);
        closedir(dir);
    }
    // The listing's own order differs between file systems; the terminals
    // dialog lists the drivers in loading order.
    std::sort(files.begin(), files.end());
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const auto& file : files) {
        const std::string path = prefix + file;
        const std::string why = os::LibraryRefusal(os::CheckLibraryTrust(path));
        if (!why.empty()) {
            Log("Драйвер ТСД " + path + " не загружен: " + why);
            continue;
        }
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* error = dlerror();
            Log("Драйвер ТСД " + path + " не загружен: " + (error ? error : ""));
            continue;
        }
        if (!dlsym(module, NR_DCT_MARKER_SYMBOL)) {
            dlclose(module);
            continue;
        }
        libraries_.push_back(std::make_unique<TDctDriverLibrary>(module, file));
        names_.push_back(file);
    }
}

TDctDriverLibrary* TDctLibraryManager::LoadLibraryByName(const std::string& name) const
{
    TDctDriverLibrary* found = nullptr;
    const std::string wanted = WithoutOwnExtension(name);
    for (const auto& library : libraries_)
        if (rtl::text::SameText(WithoutOwnExtension(library->FileName()), wanted))
            found = library.get();
    return found;
}

}  // namespace warehouse
