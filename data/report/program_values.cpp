/*
 * Keeps one process-wide table of named values and data set factories, looked up by name ignoring
 * case. One mutex guards both lists, and the functions that read or change them hold it while they
 * do. Setting a name again replaces its entry, so a name occurs once in a list. Lookups work on
 * copies: a value is returned by copy, and a factory is copied out and called after the lock is
 * released.
 */
#include "data/report/program_values.h"

#include <mutex>
#include <utility>
#include <vector>

#include "core/base/runtime/log.h"
#include "platform/rtl/text.h"

namespace report {
namespace {

struct TProgramValues {
    std::mutex lock;
    std::vector<std::pair<std::string, rtl::Variant>> variables;
    std::vector<std::pair<std::string, TProgramSourceFactory>> sources;
};

// Built on the first call, which C++ makes safe between threads, so it also works during static
// initialisation.
TProgramValues& Values()
{
    static TProgramValues values;
    return values;
}

// The caller must hold the lock. An existing entry keeps its first spelling and only its value
// changes.
template <class T, class V>
void Put(std::vector<std::pair<std::string, T>>& list, const std::string& name, V&& value)
{
    for (auto& [n, v] : list)
        if (rtl::text::SameText(n, name)) {
            v = std::forward<V>(value);
            return;
        }
    list.emplace_back(name, std::forward<V>(value));
}

}  // namespace

void SetProgramReportVariable(const std::string& name, const rtl::Variant& value)
{
    TProgramValues& values = Values();
    std::lock_guard<std::mutex> guard(values.lock);
    Put(values.variables, name, value);
}

std::optional<rtl::Variant> ProgramReportVariable(std::string_view name)
{
    TProgramValues& values = Values();
    std::lock_guard<std::mutex> guard(values.lock);
    for (const auto& [n, v] : values.variables)
        if (rtl::text::SameText(n, name)) return v;
    return std::nullopt;
}

void SetProgramReportSource(const std::string& name, TProgramSourceFactory factory)
{
    TProgramValues& values = Values();
    std::lock_guard<std::mutex> guard(values.lock);
    if (!factory) {
        std::erase_if(values.sources, [&name](const auto& s) { return rtl::text::SameText(s.first, name); });
        return;
    }
    Put(values.sources, name, std::move(factory));
}

std::shared_ptr<IReportData> MakeProgramReportSource(std::string_view name)
{
    // The copy lets the factory run unlocked. A factory that called back into these functions
    // under the lock would deadlock, as std::mutex is not recursive.
    TProgramSourceFactory factory;
    {
        TProgramValues& values = Values();
        std::lock_guard<std::mutex> guard(values.lock);
        for (const auto& [n, f] : values.sources)
            if (rtl::text::SameText(n, name)) factory = f;
    }
    if (!factory) return nullptr;
    try {
        return factory();
    } catch (const std::exception& e) {
        core::Log("Report", "Отчет: набор данных \"" + std::string(name) + "\" не получен: " + e.what());
        return nullptr;
    }
}

void ClearProgramReportValues()
{
    TProgramValues& values = Values();
    std::lock_guard<std::mutex> guard(values.lock);
    values.variables.clear();
    values.sources.clear();
}

}  // namespace report
