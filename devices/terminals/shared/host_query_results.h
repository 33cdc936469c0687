// What the host tables of both programs hand a library from a select (a
// record set or a chain of property lists), the one FreeQueryResult that
// takes them back, this thread's last failure for LastError, and the copy
// of a text into a buffer the library owns. The workstation's plug-in host
// and the configurator's host table share them, so that a library frees a
// result with the same entry whichever program gave it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/runtime/main_thread_calls.h"
#include "platform/abi/host_callbacks_abi.h"
#include "platform/rtl/ui_dispatcher.h"

namespace terminals {

// A select's result with its field names in select order (UTF-8; nullopt
// for a null value).
struct TQueryTable {
    std::vector<std::string> fields;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

// Results in host memory until FreeHostQueryResult; texts in 1251. Raise
// when a row's width differs from the field count. An empty table gives
// an empty record set and no property list (nullptr).
const NrRecordSet* MakeHostRecordSet(const TQueryTable& table);
const NrPropertyList* MakeHostPropertyLists(const TQueryTable& table);
// Frees what the two above handed out; nullptr, a pointer freed before and
// one they never gave are ignored.
void FreeHostQueryResult(const void* result) noexcept;
// Results not yet freed.
std::size_t HostQueryResultCount();

// Keeps the message for this thread's LastError and answers -1.
std::int32_t HostCallFailed(const std::string& utf8);
// The same for the exception being handled (inside a catch block).
std::int32_t HostCallFailedCurrent();
// LastError: capacity <= 0 or no buffer gives the 1251 length + 1; else
// the message cut to capacity - 1 and a zero, answer 0.
std::int32_t HostLastError(char* buffer, std::int32_t capacity) noexcept;

// The buffer contract of the field value entries: a 1251 text of n
// characters into capacity bytes. Capacity 0 (or no buffer) copies nothing
// and answers n + 1; otherwise at most capacity - 1 characters and a zero
// are written and the answer is the number of characters that did not fit.
std::int32_t CopyHostText(const std::string& text1251, char* buffer, std::int32_t capacity) noexcept;

// A host entry's work on the main thread, where both programs' data
// modules live; without a dispatcher (tests, tools) it runs where it is.
template <class F>
auto OnHostMain(F&& work)
{
    if (rtl::UiDispatcherOrNull() == nullptr)
        return work();
    return core::DoInUI(std::forward<F>(work));
}

// A table or field name a library passes: letters, digits and '_' only,
// so it cannot carry a statement of its own.
bool IsPlainSqlName(const std::string& name);

// The CallInMainThread and Realloc entries both host tables hand out.
std::int32_t HostCallInMainThread(NrPhMainThreadCallback callback, std::int32_t argument) noexcept;
void* HostRealloc(void* block, std::int32_t size) noexcept;

}  // namespace terminals
