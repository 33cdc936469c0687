// The one place where an exception that no operation handled ends: the
// top-level handlers of every program (the Qt application's delivery of an
// event, a menu command's runner, a headless program's loop) call
// HandleTopLevelException in their catch block.
//
// Rules a reader must know:
//  1. The silent abort (rtl::EAbort and its descendants) ends the operation
//     without a word: nothing shown, nothing logged, nothing traced. The
//     check that raised it has said why already (ErrAbort, a cancelled
//     prompt).
//  2. Anything else is traced (crash_trace.h; unless it was traced where it
//     was raised) and handed to the program's report. Without one set, the
//     report is the error box "Ошибка" with the exception's message.
//  3. The handler never throws: a report that fails is dropped.
#pragma once

#include <exception>
#include <functional>

namespace core {

using TopLevelReport = std::function<void(const std::exception&)>;

// Sets the program's report (empty: the error box again); the previous one
// is returned. Main thread, at start-up.
TopLevelReport SetTopLevelReport(TopLevelReport report);

// Inside a catch block: what to do with the exception being handled.
void HandleTopLevelException() noexcept;

// Whether the exception is the silent abort.
bool IsSilentAbort(const std::exception_ptr& error) noexcept;

}  // namespace core
