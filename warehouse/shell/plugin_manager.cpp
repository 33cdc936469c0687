// The plug-in manager: trusted loading, the list of records, the answer
// reader and the merge.
#include "warehouse/shell/plugin_manager.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/events/event_log.h"
#include "platform/abi/ware_info_plugin_abi.h"
#include "platform/os/library_trust.h"
#include "platform/rtl/codec.h"

namespace warehouse {

namespace {

// The host's buffers for one answer: a plug-in that needs more answers
// with an error.
constexpr std::uint32_t kAnswerCapacity = 64 * 1024;
constexpr std::uint32_t kErrorCapacity = 1024;

// Ignores letter case for ASCII letters only: other bytes, such as those of Cyrillic letters in
// UTF-8, must match exactly. "WareNames" equals "WARENAMES".
bool SameKey(std::string_view a, std::string_view b)
{
    // The loop below indexes b by a's length, so unequal lengths have to leave first.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// "libSPF" and ".so" make nine characters, so the length test asks for at least one more between
// them: "libSPF.so" fails, "libSPF1.so" passes. It also keeps size() - 3 from wrapping on short
// names. Letter case counts here.
bool IsPluginName(const std::string& name)
{
    return name.size() > 9 && name.compare(0, 6, "libSPF") == 0 && name.compare(name.size() - 3, 3, ".so") == 0;
}

// Rethrows the exception being handled and catches it again by type to get its text. Call it only
// inside a catch block: with no exception being handled, the bare throw ends the process through
// std::terminate.
std::string CurrentError()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "неизвестная ошибка";
    }
}

// A text the plug-in wrote into a buffer of capacity bytes: up to the
// first zero, never past the buffer.
std::string BufferText(const char* buffer, std::size_t capacity)
{
    return rtl::codec::ToUtf8(std::string_view(buffer, strnlen(buffer, capacity)));
}

// A null pointer, which Get returns for an absent key, counts as false, and so does other text
// such as "yes" or "01".
bool IsTrue(const std::string* value)
{
    return value != nullptr && (*value == "1" || *value == "-1" || SameKey(*value, "true"));
}

}  // namespace

// The pointer leads into pairs, so it holds only while the element lives and its pairs stay
// unchanged. A key that is present with an empty value gives a pointer to an empty string, not
// nullptr.
const std::string* TWareAnswerElement::Get(std::string_view key) const
{
    for (const auto& [k, v] : pairs)
        if (SameKey(k, key))
            return &v;
    return nullptr;
}

std::vector<std::string> TWareAnswerElement::All(std::string_view key) const
{
    std::vector<std::string> out;
    for (const auto& [k, v] : pairs)
        if (SameKey(k, key))
            out.push_back(v);
    return out;
}

// A pair is a key, a zero, a value, a zero; an empty key closes the element. The five bytes A 0 1
// 0 0 move pos from 0 to 2, 4 and 5 and give one element with A = "1". Empty input is well formed
// and has no elements; a single zero byte gives one element without pairs.
TWareAnswer ReadWareAnswer(std::string_view bytes)
{
    TWareAnswer answer;
    // A malformed run is refused whole: none of its elements is used.
    const auto refuse = [&answer](std::string why) {
        answer.error = std::move(why);
        answer.elements.clear();
        return answer;
    };
    TWareAnswerElement open;
    std::size_t pos = 0;
    // Hands out the bytes up to the next zero and steps pos past it. When no zero is left, which
    // includes pos standing at the end, it answers false and leaves pos where it was.
    const auto next = [&](std::string_view& text) {
        const std::size_t end = bytes.find('\0', pos);
        if (end == std::string_view::npos)
            return false;
        text = bytes.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    while (pos < bytes.size()) {
        std::string_view key, value;
        if (!next(key)) {
            return refuse("ключ без завершающего нуля");
        }
        if (key.empty()) {
            answer.elements.push_back(std::move(open));
            // A moved-from element has no guaranteed content, so it is reset before it collects
            // the next pairs.
            open = {};
            continue;
        }
        if (!next(value)) {
            return refuse("у ключа " + rtl::codec::ToUtf8(key) + " нет значения");
        }
        open.pairs.emplace_back(rtl::codec::ToUtf8(key), rtl::codec::ToUtf8(value));
    }
    // Pairs still held here had no closing empty key: the four bytes A 0 1 0 end up in this
    // branch.
    if (!open.pairs.empty()) {
        return refuse("последний элемент ответа не закрыт");
    }
    answer.wellFormed = true;
    return answer;
}

// A node of the singly linked list, where next owns the rest. Destroying a record does not close
// its module: the code that drops it after a successful dlopen must call dlclose itself.
struct TSkPluginManager::Record {
    std::string path;
    std::string version;
    void* module = nullptr;
    // Null when the library does not export the entry. It points into the module, so it must not
    // be called after dlclose.
    NrWareInfoByBarcodeFn getWareInfo = nullptr;
    std::unique_ptr<Record> next;
};

// The log sink stays unset, which makes TSkPluginManager::Log fall back to the program log. The
// event log is asked for at each record instead of being kept, so it may appear or go away between
// two records.
TSkPluginSinks ProgramPluginSinks(std::function<data::TEventLog*()> eventLog)
{
    TSkPluginSinks sinks;
    sinks.eventInfo = [eventLog = std::move(eventLog)](const std::string& text) {
        data::TEventLog* log = eventLog ? eventLog() : nullptr;
        if (!log)
            return;
        try {
            log->LogInfo(text);
        } catch (const std::exception& e) {
            core::Log(2, kPluginLogTag, std::string("Запись в журнал событий не сделана: ") + e.what());
        }
    };
    sinks.errorBox = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    return sinks;
}

TSkPluginManager::TSkPluginManager(TSkPluginSinks sinks) : sinks_(std::move(sinks)) {}

TSkPluginManager::~TSkPluginManager() { UnloadPlugins(); }

void TSkPluginManager::SetSinks(TSkPluginSinks sinks) { sinks_ = std::move(sinks); }

void TSkPluginManager::Log(const std::string& text) const
{
    if (sinks_.log)
        sinks_.log(text);
    else
        core::Log(2, kPluginLogTag, text);
}

// The reason comes back as text, and an empty one lets the library load. A refusal goes to the log
// and the event log but opens no error box.
bool TSkPluginManager::SafeToLoad(const std::string& path)
{
    const auto refuse = [&](const char* why) {
        const std::string text = "Модуль расширения " + path + " не загружен: " + why;
        Log(text);
        if (sinks_.eventInfo)
            sinks_.eventInfo(text);
        return false;
    };
    const std::string why = os::LibraryRefusal(os::CheckLibraryTrust(path));
    return why.empty() ? true : refuse(why.c_str());
}

void TSkPluginManager::LoadPlugins(const std::string& installFolder)
{
    // Once per process: the ware card asks before every request, and a
    // library's own state (a session with its catalogue) outlives a request.
    if (loaded_)
        return;
    const std::string folder = installFolder + "/plugins";
    std::vector<std::string> names;
    // A plugins folder that is missing or cannot be opened is no error: the names stay empty and
    // the list with them.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (IsPluginName(entry->d_name))
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    // The listing's own order differs between file systems.
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        LoadOne(folder + "/" + name, installFolder);
    // Set even when no library was found or accepted, so a later call does not look again until
    // UnloadPlugins clears the flag.
    loaded_ = true;
}

// The record joins the list as the last step, so a library that fails to open or to initialise
// never appears there. Such a failure returns normally, and LoadPlugins goes on with the next
// name.
void TSkPluginManager::LoadOne(const std::string& path, const std::string& installFolder)
{
    Log("Попытка загрузки модуля расширения " + path);
    // dlopen already runs the library's static initialisers, so the check has to come before it.
    if (!SafeToLoad(path))
        return;
    auto record = std::make_unique<Record>();
    record->path = path;
    // RTLD_NOW makes an unresolved function fail here and not in the middle of a later call.
    // RTLD_LOCAL keeps one library's symbols from serving to resolve those of the next; the
    // plug-ins export the same names.
    record->module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (record->module == nullptr) {
        // dlerror may answer null, and a std::string must not be built from a null pointer.
        const char* why = dlerror();
        Log("Не удалось загрузить модуль расширения " + path + "\r\nLastError=" + (why ? why : ""));
        return;
    }
    // The initialisation entry is optional: a library without it goes straight on to its version.
    if (auto init = reinterpret_cast<NrWarePluginInitFn>(dlsym(record->module, NR_WARE_PLUGIN_INIT_SYMBOL))) {
        // A named local, because params carries only a pointer to the text, which has to stay
        // valid through the init call.
        const std::string folder = rtl::codec::FromUtf8(installFolder);
        NrWarePluginInit params{};
        params.header.size = sizeof params;
        params.header.level = NR_WARE_PLUGIN_LEVEL;
        params.reserved = 0;
        params.installFolder = folder.c_str();
        std::int32_t result = 0;
        try {
            result = init(&params);
        } catch (...) {
            ReportPluginError("Ошибка при инициализации модуля расширения", *record, CurrentError());
            dlclose(record->module);
            return;
        }
        // Zero is the plug-in's own refusal. It leaves an event record but no error box, unlike an
        // exception, which goes through ReportPluginError.
        if (result == 0) {
            if (sinks_.eventInfo)
                sinks_.eventInfo("Не удалось проинициализировать модуль расширения " + path);
            dlclose(record->module);
            return;
        }
    }
    // The symbol is the character array itself, so its address is used as the text without a
    // further dereference. The read is bounded in case no zero ends it.
    if (const auto* version = static_cast<const char*>(dlsym(record->module, NR_WARE_PLUGIN_VERSION_SYMBOL)))
        record->version = BufferText(version, NR_WARE_PLUGIN_VERSION_MAX);
    const std::string loaded = "Загружен модуль расширения " + path +
                               (record->version.empty() ? std::string(" (версия файла не указана)")
                                                        : " (вер. " + record->version + ")");
    if (sinks_.eventInfo)
        sinks_.eventInfo(loaded);
    Log(loaded);
    // A library without this entry stays in the list with a null pointer: LoadedPaths names it,
    // UnloadPlugins closes it and GetWareInfoByBarcode passes it by.
    record->getWareInfo = reinterpret_cast<NrWareInfoByBarcodeFn>(dlsym(record->module, NR_WARE_INFO_BY_BARCODE_SYMBOL));
    // Putting each record in front gives the newest-first order: libSPFa.so and then libSPFb.so
    // leave the list as b, a. The old head must move into next before head_ is overwritten.
    record->next = std::move(head_);
    head_ = std::move(record);
}

void TSkPluginManager::UnloadPlugins()
{
    // Lets a later LoadPlugins read the folder again.
    loaded_ = false;
    // Unlinked one by one: a long list must not recurse in the destructors.
    while (head_) {
        std::unique_ptr<Record> record = std::move(head_);
        head_ = std::move(record->next);
        if (record->module != nullptr)
            dlclose(record->module);
    }
}

std::vector<std::string> TSkPluginManager::LoadedPaths() const
{
    std::vector<std::string> paths;
    for (const Record* r = head_.get(); r != nullptr; r = r->next.get())
        paths.push_back(r->path);
    return paths;
}

// The text "X" with the path /p/libSPFa.so and the message "m" gives "X /p/libSPFa.so: m"; an
// empty message leaves out the colon.
void TSkPluginManager::ReportPluginError(const std::string& text, const Record& record, const std::string& message)
{
    const std::string report = text + " " + record.path + (message.empty() ? std::string() : ": " + message);
    Log("ОШИБКА: " + report);
    if (sinks_.errorBox)
        sinks_.errorBox(report);
    if (sinks_.eventInfo)
        sinks_.eventInfo("Не удалось загрузить модуль расширения: " + report);
}

// info is appended to and not cleared, so the caller passes an empty one to get this barcode's
// answers alone.
bool TSkPluginManager::GetWareInfoByBarcode(const std::string& barcode, TWareInfo& info)
{
    bool able = false;
    for (Record* r = head_.get(); r != nullptr; r = r->next.get()) {
        if (r->getWareInfo == nullptr)
            continue;
        // Set before the call: a library that has the entry but fails still makes the result true.
        able = true;
        // One library's exception is reported and the loop goes on, so the others are still asked
        // and what was merged before stays.
        try {
            Ask(*r, barcode, info);
        } catch (...) {
            ReportPluginError("Ошибка при вызове PluginGetWareInfoByBarcode в модуле расширения", *r, CurrentError());
        }
    }
    return able;
}

// Makes one call and merges its result. The request holds bare pointers to code, answer and error,
// so these locals must outlive the call. A failure at a later element leaves the values of earlier
// elements in info.
void TSkPluginManager::Ask(Record& record, const std::string& barcode, TWareInfo& info)
{
    const std::string code = rtl::codec::FromUtf8(barcode);
    std::vector<char> answer(kAnswerCapacity, '\0');
    // Filled with zeros, so a plug-in that writes no error text is read as having none.
    std::vector<char> error(kErrorCapacity, '\0');
    NrWareInfoRequest request{};
    request.header.size = sizeof request;
    request.header.level = NR_WARE_PLUGIN_LEVEL;
    request.barcode = code.c_str();
    request.answer = answer.data();
    request.answerCapacity = kAnswerCapacity;
    request.answerLength = 0;
    request.error = error.data();
    request.errorCapacity = kErrorCapacity;
    const std::int32_t answered = record.getWareInfo(&request);
    const std::string errorText = BufferText(error.data(), error.size());
    if (answered == 0) {
        ReportPluginError(errorText.empty()
                              ? "Ошибка при вызове PluginGetWareInfoByBarcode не определена, обратитесь к разработчикам"
                              : errorText,
                          record);
        return;
    }
    // An error text beside a non-zero result is a warning: it is reported and the answer is still
    // used.
    if (!errorText.empty())
        ReportPluginError(errorText, record);
    // The length is the plug-in's word. One above 65536 would take the view below past the end of
    // the buffer; exactly 65536 is accepted.
    if (request.answerLength > kAnswerCapacity) {
        ReportPluginError("Ошибка при вызове PluginGetWareInfoByBarcode в модуле расширения", record,
                          "длина ответа больше буфера");
        return;
    }
    const TWareAnswer read = ReadWareAnswer(std::string_view(answer.data(), request.answerLength));
    if (!read.wellFormed) {
        ReportPluginError("Ошибка при вызове PluginGetWareInfoByBarcode в модуле расширения", record,
                          "ответ искажен: " + read.error);
        return;
    }
    for (const TWareAnswerElement& element : read.elements) {
        const std::string* message = element.Get("ServiceErrorMessage");
        const bool hasMessage = message != nullptr && !message->empty();
        // An element without success and without a message is skipped. With a message it is
        // reported and the elements after it are dropped.
        if (!IsTrue(element.Get("ServiceSuccess"))) {
            if (!hasMessage)
                continue;
            ReportPluginError(*message, record);
            return;
        }
        if (hasMessage)
            ReportPluginError(*message, record);
        for (std::string& name : element.All("WareNames"))
            info.names.push_back(std::move(name));
        // Skips absent and empty values, while names are taken as they come. The four lists
        // therefore need not match by index.
        const auto add = [&](const char* key, std::vector<std::string>& list) {
            const std::string* value = element.Get(key);
            if (value != nullptr && !value->empty())
                list.push_back(*value);
        };
        add("WareDesc", info.descriptions);
        add("WareProducer", info.producers);
        add("WareCountry", info.countries);
    }
}

TSkPluginManager& SkPluginManager()
{
    // Built at the first call with empty sinks: until SetSinks is called, reports reach the
    // program log only.
    static TSkPluginManager manager;
    return manager;
}

}  // namespace warehouse
