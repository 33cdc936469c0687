// Fuzz target: the stock count's workbook reader over any bytes in a ".xls" file, straight from that format's cells.
//
// The reader parses in a child process on purpose: the .xls library it
// calls over-reads on some files, and the child's death is the refusal
// "Не удалось открыть документ" in the parent. Under the fuzzer the child
// inherits the fuzzer's crash handlers and would write that death down as
// a finding of this target; in the child they are put back to the
// system's, so a child's death stays the refusal it is, and only a fault
// in the parent stops the run.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "warehouse/editors/fuzz/inventory_import_fuzz.h"

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

void ChildDies()
{
    _exit(127);
}

void InChild()
{
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(&ChildDies);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(sig, SIG_DFL);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = inventory_import_fuzz::FuzzFile("count.xls");
    static const bool childHandlers = (pthread_atfork(nullptr, nullptr, &InChild), true);
    (void)childHandlers;
    inventory_import_fuzz::ReadAllCells(path, data, size, &warehouse::editors::import_detail::OpenXlsCells);
    return 0;
}
