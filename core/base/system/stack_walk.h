// Our stack walker: the return addresses of the current call stack and the
// location line of each, for crash traces and for the log. (g++ 12 has no
// usable std::stacktrace.)
//
// Walking uses the unwinder of libgcc (_Unwind_Backtrace), which reads the
// unwind tables, so it works without frame pointers and through the frame a
// signal handler runs on. Naming uses the module's own symbol tables, read
// from its file through ElfImage: a module built with its symbol table
// (.symtab) names its local functions too; without one only exported
// functions have names. There are no source lines: we read no DWARF.
//
// Location lines start with a blank and take one of three forms:
//   " <function>"               the function holding the address
//   " <module file> (<address>)" no function known: the link-time address
//                               in the module, 16 upper-case hex digits,
//                               which addr2line resolves offline
//   " ???(<address>)"          no module holds the address
//
// The Safe functions allocate nothing and call only async-signal-safe system
// calls (after PrepareStackWalk has run once outside a signal handler); their
// names are shortened by a small demangler that gives the qualified name
// without parameters and leaves names it does not understand mangled. The
// other functions demangle fully. Modules are mapped once and stay mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

struct StackFrame {
    std::uintptr_t address = 0;
    // The address is the interrupted instruction itself (a signal frame),
    // not a return address, which points after its call.
    bool exact = false;
};

// Loads the unwinder and notes the program's path, so that a later walk from
// a signal handler needs no loading. Called by the crash-trace set-up.
void PrepareStackWalk();

// Fills up to max frames of the caller's stack, the caller's own frame
// first; returns the count.
int WalkStack(StackFrame* frames, int max);

// The location line of a frame (see above).
std::string LocationLine(const StackFrame& frame);
// The same into a buffer, zero-terminated and cut to fit; returns its length.
std::size_t LocationLineSafe(const StackFrame& frame, char* out, std::size_t size);

// Shortens a mangled name into out as described above, allocation-free;
// returns false (out holding the name unchanged, cut to fit) when the name
// is not one the short form handles.
bool ShortDemangle(const char* mangled, char* out, std::size_t size);

// The module file has its full symbol table.
bool ModuleHasSymbols(const std::string& path);

}  // namespace core
