// Results are keyed by the pointer the library holds, so that a double or
// foreign free does no harm.
#include "devices/terminals/shared/host_query_results.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/rtl/codec.h"

namespace terminals {

namespace {

// Each thread has its own text, kept in UTF-8 and turned into 1251 only when HostLastError reads
// it. Reading does not clear it, so a library can ask for the length first and then fetch the same
// message.
thread_local std::string t_lastError;

struct TQueryHolder {
    // Virtual because g_results deletes both kinds of holder through this base.
    virtual ~TQueryHolder() = default;
    std::deque<std::string> texts;  // 1251, addresses stable
    const char* Keep(const std::optional<std::string>& utf8)
    {
        if (!utf8)
            return nullptr;
        // A deque leaves its elements in place as it grows. In a vector, short strings keep their
        // characters inside the object, so growth would leave earlier c_str() pointers dangling.
        texts.push_back(rtl::codec::FromUtf8(*utf8));
        return texts.back().c_str();
    }
};

struct TRecordSetHolder final : TQueryHolder {
    NrRecordSet set{};
    std::vector<const char*> names;
    std::vector<const char*> values;
};

struct TPropertyListHolder final : TQueryHolder {
    std::vector<NrQueryField> fields;
    std::vector<NrPropertyList> rows;
};

std::mutex g_resultsLock;
std::map<const void*, std::unique_ptr<TQueryHolder>> g_results;

// The key is an address in memory the holder owns, so two live holders cannot share one.
void Publish(std::unique_ptr<TQueryHolder> holder, const void* key)
{
    std::lock_guard<std::mutex> lock(g_resultsLock);
    g_results.emplace(key, std::move(holder));
}

}  // namespace

const NrRecordSet* MakeHostRecordSet(const TQueryTable& table)
{
    auto holder = std::make_unique<TRecordSetHolder>();
    for (const auto& name : table.fields)
        holder->names.push_back(holder->Keep(name));
    for (const auto& row : table.rows) {
        if (row.size() != table.fields.size())
            throw std::runtime_error("Строка результата не совпадает с его полями");
        // Values lie row after row: with 3 fields, field 1 of row 2 is values[2 * 3 + 1], index 7.
        // The width check above keeps that arithmetic true; when it throws, the unpublished holder
        // is simply destroyed.
        for (const auto& value : row)
            holder->values.push_back(holder->Keep(value));
    }
    // The array pointers are taken only now, since push_back may move a vector's storage. Moving
    // the unique_ptr later does not move the holder itself, so they stay good.
    NrRecordSet& set = holder->set;
    set.header = {sizeof set, 1};
    set.fieldCount = static_cast<int32_t>(table.fields.size());
    set.fieldNames = holder->names.data();
    set.rowCount = static_cast<int32_t>(table.rows.size());
    set.values = holder->values.data();
    const NrRecordSet* result = &holder->set;
    Publish(std::move(holder), result);
    return result;
}

const NrPropertyList* MakeHostPropertyLists(const TQueryTable& table)
{
    if (table.rows.empty())
        return nullptr;
    auto holder = std::make_unique<TPropertyListHolder>();
    const std::size_t width = table.fields.size();
    holder->fields.reserve(width * table.rows.size());
    holder->rows.resize(table.rows.size());
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (table.rows[r].size() != width)
            throw std::runtime_error("Строка результата не совпадает с его полями");
        for (std::size_t f = 0; f < width; ++f)
            holder->fields.push_back({holder->Keep(table.fields[f]), holder->Keep(table.rows[r][f])});
    }
    // The links need both vectors at their final size. With 2 fields and 3 rows, row 1 starts at
    // fields + 2 and points to row 2, whose next is null.
    for (std::size_t r = 0; r < holder->rows.size(); ++r) {
        NrPropertyList& row = holder->rows[r];
        row.header = {sizeof row, 1};
        row.next = r + 1 < holder->rows.size() ? &holder->rows[r + 1] : nullptr;
        row.count = static_cast<int32_t>(width);
        row.fields = holder->fields.data() + r * width;
    }
    // The first row's address is both the chain's head and the key, so the whole chain is freed
    // through it and a pointer to a later row is ignored.
    const NrPropertyList* first = holder->rows.data();
    Publish(std::move(holder), first);
    return first;
}

void FreeHostQueryResult(const void* result) noexcept
{
    if (result == nullptr)
        return;
    // Declared before the lock, so it is destroyed after it: the texts are released with the mutex
    // already free.
    std::unique_ptr<TQueryHolder> holder;
    std::lock_guard<std::mutex> lock(g_resultsLock);
    const auto it = g_results.find(result);
    if (it == g_results.end())
        return;
    holder = std::move(it->second);
    g_results.erase(it);
}

std::size_t HostQueryResultCount()
{
    std::lock_guard<std::mutex> lock(g_resultsLock);
    return g_results.size();
}

std::int32_t HostCallFailed(const std::string& utf8)
{
    t_lastError = utf8;
    return -1;
}

std::int32_t HostCallFailedCurrent()
{
    try {
        // Rethrows the current exception to learn its type; with none being handled, this would
        // end the program.
        throw;
    } catch (const std::exception& e) {
        return HostCallFailed(e.what());
    } catch (...) {
        return HostCallFailed("неизвестная ошибка");
    }
}

std::int32_t HostLastError(char* buffer, std::int32_t capacity) noexcept
{
    try {
        // The conversion can throw, for instance when memory runs out, and the handler turns that
        // into -1.
        const std::string text = rtl::codec::FromUtf8(t_lastError);
        if (buffer == nullptr || capacity <= 0)
            return static_cast<std::int32_t>(text.size()) + 1;
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return 0;
    } catch (...) {
        return -1;
    }
}

std::int32_t CopyHostText(const std::string& text1251, char* buffer, std::int32_t capacity) noexcept
{
    const auto length = static_cast<std::int32_t>(text1251.size());
    if (capacity <= 0 || buffer == nullptr)
        return length + 1;
    // Ten characters into a buffer of 8 copy 7 and answer 3; seven characters fit exactly and
    // answer 0.
    const std::int32_t copied = std::min(length, capacity - 1);
    std::memcpy(buffer, text1251.data(), static_cast<std::size_t>(copied));
    buffer[copied] = '\0';
    return length - copied;
}

bool IsPlainSqlName(const std::string& name)
{
    // The lambda takes unsigned char because isalnum is undefined for negative values, which a
    // plain char can hold.
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

std::int32_t HostCallInMainThread(NrPhMainThreadCallback callback, std::int32_t argument) noexcept
{
    if (callback == nullptr)
        return 0;
    try {
        return OnHostMain([&] { return callback(argument); });
    } catch (...) {
        // No exception may cross into the library, so a failed call answers 0, as a null callback
        // does.
        return 0;
    }
}

void* HostRealloc(void* block, std::int32_t size) noexcept
{
    // Zero is handled here because realloc's own result for size 0 varies between implementations.
    // If realloc fails, it returns null and the old block is still the caller's.
    if (size <= 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, static_cast<std::size_t>(size));
}

}  // namespace terminals
