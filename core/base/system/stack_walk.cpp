// Stack walking and naming (see stack_walk.h).
//
// The module cache is filled under a spin flag and published by an atomic
// count, so a signal handler reads it without a lock; when the flag is held
// (perhaps by the very thread that crashed) the handler maps the module into
// a temporary image instead of waiting.
#include "core/base/system/stack_walk.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/base/system/elf_image.h"

namespace core {

namespace {

constexpr int kMaxModules = 64;
constexpr std::size_t kPathMax = 4096;

struct CachedModule {
    std::uintptr_t loadBias = 0;
    const char* linkName = nullptr;  // the loader's name pointer, our key
    ElfImage image;
};

CachedModule g_modules[kMaxModules];
std::atomic<int> g_moduleCount{0};
std::atomic_flag g_cacheBusy = ATOMIC_FLAG_INIT;
char g_programPath[kPathMax];

struct WalkState {
    StackFrame* frames;
    int max;
    int count;
    bool skippedSelf;
};

_Unwind_Reason_Code OnFrame(_Unwind_Context* context, void* arg)
{
    auto* state = static_cast<WalkState*>(arg);
    int beforeInsn = 0;
    const std::uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInsn);
    if (!state->skippedSelf) {
        // The first frame is WalkStack itself.
        state->skippedSelf = true;
        return _URC_NO_REASON;
    }
    if (ip == 0 || state->count >= state->max)
        return _URC_END_OF_STACK;
    state->frames[state->count++] = {ip, beforeInsn != 0};
    return _URC_NO_REASON;
}

// Appends text to out[len..size-1], keeping the terminator; returns the new
// length.
std::size_t Append(char* out, std::size_t size, std::size_t len, const char* text, std::size_t n)
{
    if (size == 0)
        return 0;
    for (std::size_t i = 0; i < n && len + 1 < size; ++i)
        out[len++] = text[i];
    out[len] = '\0';
    return len;
}
std::size_t Append(char* out, std::size_t size, std::size_t len, const char* text)
{
    return Append(out, size, len, text, std::strlen(text));
}
std::size_t AppendHex(char* out, std::size_t size, std::size_t len, std::uint64_t value)
{
    char digits[16];
    for (int i = 15; i >= 0; --i, value >>= 4)
        digits[i] = "0123456789ABCDEF"[value & 0xF];
    return Append(out, size, len, digits, 16);
}

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

struct ModuleSearch {
    std::uintptr_t address;
    std::uintptr_t bias;
    const char* name;
    bool found;
};

int OnModule(dl_phdr_info* info, std::size_t, void* arg)
{
    auto* search = static_cast<ModuleSearch*>(arg);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (search->address >= begin && search->address - begin < segment.p_memsz) {
            search->bias = info->dlpi_addr;
            search->name = info->dlpi_name;
            search->found = true;
            return 1;
        }
    }
    return 0;
}

// The module holding the address: its load bias, the loader's name pointer
// and its file path (the program's for the main program). The loaded
// segments are walked rather than asking dladdr, which also looks for the
// nearest exported symbol through the whole dynamic table of the module: in
// a large library that took longer than the rest of a trace.
bool FindModule(std::uintptr_t address, std::uintptr_t& bias, const char*& linkName, const char*& path)
{
    ModuleSearch search{address, 0, nullptr, false};
    dl_iterate_phdr(OnModule, &search);
    if (!search.found)
        return false;
    bias = search.bias;
    linkName = search.name;
    if (search.name && *search.name) {
        path = search.name;
    } else {
        if (!g_programPath[0]) {
            const ssize_t n = readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
            g_programPath[n > 0 ? n : 0] = '\0';
        }
        path = g_programPath;
    }
    return true;
}

// The cached image of a module, mapping it into the cache when there is room
// and the cache is free, else into the fallback image.
const ElfImage* ImageOf(std::uintptr_t bias, const char* linkName, const char* path, ElfImage& fallback)
{
    const int count = g_moduleCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (g_modules[i].loadBias == bias && g_modules[i].linkName == linkName)
            return g_modules[i].image.IsOpen() ? &g_modules[i].image : nullptr;
    if (!g_cacheBusy.test_and_set(std::memory_order_acquire)) {
        const int n = g_moduleCount.load(std::memory_order_relaxed);
        const ElfImage* result = nullptr;
        if (n < kMaxModules) {
            CachedModule& m = g_modules[n];
            m.loadBias = bias;
            m.linkName = linkName;
            m.image.Open(path);
            g_moduleCount.store(n + 1, std::memory_order_release);
            result = m.image.IsOpen() ? &m.image : nullptr;
        }
        g_cacheBusy.clear(std::memory_order_release);
        if (n < kMaxModules)
            return result;
    }
    return fallback.Open(path) ? &fallback : nullptr;
}

// What is known of an address: the module's path and the mangled name of
// the function (nullptr when unknown), plus the module-relative offset.
struct Lookup {
    const char* path = nullptr;
    const char* function = nullptr;
    std::uint64_t offset = 0;
};

// The functions found for addresses of the cached images. A symbol table
// is searched from end to end (nothing sorted can be built without
// allocating), which took milliseconds a frame in a large library, and a
// line that keeps failing raises at the same few places for hours: a
// program spent most of its time naming the same frames. Direct-mapped
// under a spin flag of its own; when the flag is held (another thread, or a
// signal handler that interrupted its own thread) the table is searched as
// before. The images of the module cache stay mapped for good, so the names
// stay valid.
struct CachedName {
    const ElfImage* image = nullptr;
    std::uint64_t address = 0;
    const char* function = nullptr;
    std::uint64_t start = 0;
};
constexpr std::size_t kCachedNames = 1024;
CachedName g_names[kCachedNames];
std::atomic_flag g_namesBusy = ATOMIC_FLAG_INIT;

const char* FindFunctionCached(const ElfImage& image, bool cacheable, std::uint64_t address, std::uint64_t& start)
{
    if (!cacheable || g_namesBusy.test_and_set(std::memory_order_acquire))
        return image.FindFunction(address, start);
    CachedName& slot = g_names[(address ^ (address >> 12) ^ reinterpret_cast<std::uintptr_t>(&image) >> 4) %
                               kCachedNames];
    if (slot.image != &image || slot.address != address) {
        slot.function = image.FindFunction(address, slot.start);
        slot.image = &image;
        slot.address = address;
    }
    const char* function = slot.function;
    start = slot.start;
    g_namesBusy.clear(std::memory_order_release);
    return function;
}

bool LookUp(const StackFrame& frame, ElfImage& fallback, Lookup& result)
{
    // A return address points after its call; the call is what we name.
    const std::uintptr_t address = frame.exact ? frame.address : frame.address - 1;
    std::uintptr_t bias = 0;
    const char* linkName = nullptr;
    if (!FindModule(address, bias, linkName, result.path))
        return false;
    result.offset = address - bias;
    if (const ElfImage* image = ImageOf(bias, linkName, result.path, fallback)) {
        std::uint64_t start = 0;
        result.function = FindFunctionCached(*image, image != &fallback, address - bias, start);
    }
    return true;
}

// <source-name> ::= <length> <identifier>
bool SourceName(const char*& p, char* out, std::size_t size, std::size_t& len, const char*& last,
                std::size_t& lastLen)
{
    if (*p < '1' || *p > '9')
        return false;
    std::size_t n = 0;
    while (*p >= '0' && *p <= '9')
        n = n * 10 + static_cast<std::size_t>(*p++ - '0');
    if (std::strlen(p) < n)
        return false;
    if (n == 12 && std::strncmp(p, "_GLOBAL__N_1", 12) == 0)
        len = Append(out, size, len, "(anonymous namespace)");
    else
        len = Append(out, size, len, p, n);
    last = p;
    lastLen = n;
    p += n;
    return true;
}

}  // namespace

bool ShortDemangle(const char* mangled, char* out, std::size_t size)
{
    std::size_t len = Append(out, size, 0, "");
    const char* p = mangled;
    const char* last = nullptr;
    std::size_t lastLen = 0;
    bool ok = std::strncmp(p, "_Z", 2) == 0;
    if (ok) {
        p += 2;
        if (*p == 'L')
            ++p;  // internal linkage
        if (*p == 'N') {
            ++p;
            while (*p == 'r' || *p == 'V' || *p == 'K' || *p == 'R' || *p == 'O')
                ++p;  // qualifiers of a member function
            for (bool first = true; ok && *p && *p != 'E'; first = false) {
                if (!first)
                    len = Append(out, size, len, "::");
                if (first && p[0] == 'S' && p[1] == 't') {
                    len = Append(out, size, len, "std");
                    p += 2;
                } else if (p[0] == 'C' && p[1] >= '1' && p[1] <= '3' && last) {
                    len = Append(out, size, len, last, lastLen);
                    p += 2;
                } else if (p[0] == 'D' && p[1] >= '0' && p[1] <= '2' && last) {
                    len = Append(out, size, len, "~");
                    len = Append(out, size, len, last, lastLen);
                    p += 2;
                } else {
                    ok = SourceName(p, out, size, len, last, lastLen);
                }
            }
            ok = ok && *p == 'E';
        } else {
            ok = SourceName(p, out, size, len, last, lastLen);
        }
    }
    if (!ok)
        Append(out, size, 0, mangled);
    return ok;
}

void PrepareStackWalk()
{
    // The first walk loads libgcc_s's unwinder; do it here, not in a handler.
    StackFrame frames[4];
    WalkStack(frames, 4);
    if (!g_programPath[0]) {
        const ssize_t n = readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
        g_programPath[n > 0 ? n : 0] = '\0';
    }
}

int WalkStack(StackFrame* frames, int max)
{
    WalkState state{frames, max, 0, false};
    _Unwind_Backtrace(OnFrame, &state);
    return state.count;
}

std::size_t LocationLineSafe(const StackFrame& frame, char* out, std::size_t size)
{
    ElfImage fallback;
    Lookup found;
    std::size_t len = Append(out, size, 0, " ");
    if (!LookUp(frame, fallback, found)) {
        len = Append(out, size, len, "?\?\?(");
        len = AppendHex(out, size, len, frame.address);
        return Append(out, size, len, ")");
    }
    if (found.function) {
        char name[512];
        ShortDemangle(found.function, name, sizeof name);
        return Append(out, size, len, name);
    }
    len = Append(out, size, len, BaseName(found.path));
    len = Append(out, size, len, " (");
    len = AppendHex(out, size, len, found.offset);
    return Append(out, size, len, ")");
}

std::string LocationLine(const StackFrame& frame)
{
    ElfImage fallback;
    Lookup found;
    if (!LookUp(frame, fallback, found)) {
        char hex[17];
        AppendHex(hex, sizeof hex, 0, frame.address);
        return std::string(" ?\?\?(") + hex + ")";
    }
    if (found.function) {
        int status = 0;
        char* full = abi::__cxa_demangle(found.function, nullptr, nullptr, &status);
        std::string line = " " + std::string(status == 0 && full ? full : found.function);
        std::free(full);
        return line;
    }
    char hex[17];
    AppendHex(hex, sizeof hex, 0, found.offset);
    return std::string(" ") + BaseName(found.path) + " (" + hex + ")";
}

bool ModuleHasSymbols(const std::string& path)
{
    ElfImage image;
    return image.Open(path.c_str()) && image.HasSymbolTable();
}

}  // namespace core
