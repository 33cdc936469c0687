#include "drivers/vimo/vimo_entries.h"

#include <cstring>

#include "core/base/system/crash_trace.h"
#include "core/drivers/nirt_driver.h"
#include "devices/terminals/base/term.h"
#include "drivers/vimo/vimo_driver.h"
#include "drivers/vimo/vimo_log.h"
#include "drivers/vimo/vimo_term.h"
#include "platform/abi/host_callbacks_abi.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace vimo {

namespace {

// The terminal's expected failures are answers to the host, not faults:
// the crash tracer leaves them out. The entries go with the library, whose
// code their tests are, when the host unloads it.
class TUntracedFailures {
public:
    TUntracedFailures()
        : entries_{core::DontTraceExceptionsOfType<core::EDriverError>(),
                   core::DontTraceExceptionsOfType<terminals::ETermError>(),
                   core::DontTraceExceptionsOfType<EStageFailedError>()}
    {
    }
    ~TUntracedFailures()
    {
        for (const std::uint64_t entry : entries_) core::TraceExceptionsAgain(entry);
    }
    TUntracedFailures(const TUntracedFailures&) = delete;
    TUntracedFailures& operator=(const TUntracedFailures&) = delete;

private:
    std::uint64_t entries_[3];
};
const TUntracedFailures kUntraced;

const char* const kOldHostText =
    "Версия вызывающей программы меньше версии драйвера. Произведите обновление программного обеспечения";

SetupDialog& Dialog()
{
    static auto* d = new SetupDialog;
    return *d;
}

SetupErrorBox& ErrorBox()
{
    static auto* b = new SetupErrorBox;
    return *b;
}

std::string FromHost(const char* text) { return text ? rtl::codec::ToUtf8(text) : std::string(); }

void CopyOut(const std::string& utf8, char* buffer, std::int32_t length)
{
    if (buffer == nullptr || length <= 0) return;
    const std::string bytes = rtl::codec::FromUtf8(utf8);
    const std::size_t n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = 0;
}

// The pumps the host enumerates, gathered for an empty pump list. The
// enumeration's callback takes no context, so one gathering runs at a time.
std::mutex& PumpsLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
std::string* gPumpText = nullptr;

int32_t AddPump(NrPumpJobRecord* record)
{
    if (gPumpText != nullptr && record != nullptr) *gPumpText += std::to_string(record->fuelingPoint) + ",";
    return -1;
}

void FillPumpsFromHost(const NrCardInterface* record, TVimoConfig& settings)
{
    if (record->hostInterface == nullptr) return;
    const auto* intf = static_cast<const NrHostInterface*>(record->hostInterface);
    const auto* host = static_cast<const NrPluginHost*>(intf->serialPorts);
    if (host == nullptr || host->EnumPumps == nullptr) return;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(PumpsLock());
        gPumpText = &text;
        try {
            host->EnumPumps(AddPump);
        } catch (...) {
            gPumpText = nullptr;
            throw;
        }
        gPumpText = nullptr;
    }
    if (text.empty()) return;
    text.pop_back();
    settings.AvailPumps.LoadFromString(text);
}

}  // namespace

void TTermLib::AddTerm(std::int32_t termId, std::unique_ptr<TVimoTermClass> term)
{
    std::unique_ptr<TVimoTermClass> old;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto& slot = terms_[termId];
        old = std::move(slot);
        slot = std::move(term);
    }
    // The replaced terminal's threads are joined outside the lock.
}

TVimoTermClass* TTermLib::FindTerm(std::int32_t termId)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = terms_.find(termId);
    return it == terms_.end() ? nullptr : it->second.get();
}

TVimoTermClass& TTermLib::GetTerm(std::int32_t termId)
{
    TVimoTermClass* term = FindTerm(termId);
    if (term == nullptr) throw rtl::Exception(rtl::Format("Терминал с кодом %d не найден", {termId}));
    return *term;
}

std::unique_ptr<TVimoTermClass> TTermLib::TakeTerm(std::int32_t termId)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = terms_.find(termId);
    if (it == terms_.end()) return nullptr;
    auto term = std::move(it->second);
    terms_.erase(it);
    return term;
}

TTermLib& TermLib()
{
    static auto* lib = new TTermLib;
    return *lib;
}

void SetSetupDialog(SetupDialog dialog) { Dialog() = std::move(dialog); }
void SetSetupErrorBox(SetupErrorBox box) { ErrorBox() = std::move(box); }

std::int32_t GetDriverInfo(std::int32_t, NrCardDriverInfo* info) noexcept
{
    try {
        if (info == nullptr) return 0;
        std::memset(info->name, 0, sizeof info->name);
        const std::string name = rtl::codec::FromUtf8("Вимо-1");
        std::memcpy(info->name, name.data(), name.size());
        info->version = kVimoDriverVersion;
        info->flags = kVimoDriverFlags;
        info->initOnLoad = -1;
        return -1;
    } catch (...) {
        return 0;
    }
}

std::int32_t GetRemarks() noexcept { return 0; }

std::int32_t Setup(std::int32_t termId, const char*, const char* hostDirText, std::int32_t productCount,
                   const NrCardProductEntry* products) noexcept
{
    try {
        const std::string hostDir = FromHost(hostDirText);
        OpenVimoLog(hostDir);
        auto data = CreateVimoDataSet(hostDir);
        TVimoTermConfig config;
        data->FindTermConfig(termId, config);
        const terminals::TProductList list(productCount, products);
        if (!Dialog()) throw rtl::Exception("Окно настройки терминала недоступно");
        if (Dialog()(config, list)) data->SetTermConfig(termId, config);
        return -1;
    } catch (const std::exception& e) {
        try {
            VimoLog(kVimoLogEvents, kVimoTag, rtl::Format("%d: SetupTerm: %s", {termId, std::string(e.what())}));
            if (ErrorBox()) ErrorBox()(e.what(), "Ошибка настройки терминала");
        } catch (...) {
        }
        return -1;
    } catch (...) {
        return 0;
    }
}

std::int32_t Remove(std::int32_t, const char*) noexcept { return -1; }

std::int32_t Init(std::int32_t termId, NrCardInterface* record, const char* hostDirText, char* errorBuffer,
                  std::int32_t errorLength) noexcept
{
    std::int32_t result = -21;
    std::string text;
    try {
        if (record == nullptr) throw rtl::Exception("Нет записи терминала");
        if (record->header.level < kVimoMinHostLevel) {
            CopyOut(kOldHostText, errorBuffer, errorLength);
            return -17;
        }
        const std::string hostDir = FromHost(hostDirText);
        OpenVimoLog(hostDir);
        ReadVimoLogLevel();
        VimoLog(kVimoLogEvents, kVimoTag, rtl::Format("%d: InitTerm...", {termId}));
        auto config = std::make_unique<TVimoTermConfig>();
        CreateVimoDataSet(hostDir)->GetTermConfig(termId, *config);
        if (config->Settings.AvailPumps.GetCount() == 0) FillPumpsFromHost(record, config->Settings);
        auto term = std::make_unique<TVimoTermClass>(record, termId, std::move(config), hostDir);
        term->Open();
        term->InitPci();
        TermLib().AddTerm(termId, std::move(term));
        record->driverTerm = &TermLib().GetTerm(termId);
        VimoLog(kVimoLogEvents, kVimoTag, rtl::Format("%d: InitTerm OK", {termId}));
        return 0;
    } catch (const terminals::ETermError& e) {
        result = e.ErrorCode;
        text = e.what();
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    try {
        if (record != nullptr) {
            terminals::ClearPciFuncs(record);
            record->driverTerm = nullptr;
        }
        VimoLog(kVimoLogEvents, kVimoTag, rtl::Format("%d: InitTerm: %d %s", {termId, result, text}));
        if (!text.empty()) CopyOut(text, errorBuffer, errorLength);
    } catch (...) {
    }
    return result;
}

void Fini(std::int32_t termId, NrCardInterface* record) noexcept
{
    try {
        std::unique_ptr<TVimoTermClass> term = TermLib().TakeTerm(termId);
        if (record != nullptr && term != nullptr && record->driverTerm == term.get()) {
            terminals::ClearPciFuncs(record);
            record->driverTerm = nullptr;
        }
        term.reset();  // joins its threads
        VimoLog(kVimoLogEvents, kVimoTag, rtl::Format("%d: FiniTerm OK", {termId}));
    } catch (...) {
        // nothing may leave the library
    }
}

}  // namespace vimo
