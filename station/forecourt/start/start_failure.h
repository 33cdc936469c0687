// The end of a run that an exception left.
#pragma once

#include "station/data/program_startup.h"

namespace forecourt {

// An exception that ends the program's run ends it as a failed start does:
// called in a catch block, it traces the exception and hands its text to
// the handler.
[[noreturn]] void EndStart(station::TAppExceptionHandler& handler);

}  // namespace forecourt
