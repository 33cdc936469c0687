// The demo data-collection terminal: a terminal whose memory is two text
// files in the data folder the host passes, so that the demo station and
// the tests can see what the program wrote and give it what to read.
//
//   dct_demo_<id>_wares.txt    the ware table as written, one ware a line:
//                              code TAB name TAB quantity TAB barcodes
//   dct_demo_<id>_records.txt  the collected records the terminal reports,
//                              one a line: text TAB quantity [TAB sum]
//   dct_demo_<id>.cfg          written when the terminal is configured
//
// Texts stay in code page 1251 as the host passes them. A terminal whose
// data folder does not exist fails to open (-8). Nothing here throws out of
// an entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/abi/dct_driver_abi.h"

namespace {

struct DemoTerminal {
    int32_t id = 0;
    std::string folder;
    std::FILE* wares = nullptr;
    std::string lastError;
};

std::mutex g_lock;
std::map<int32_t, DemoTerminal> g_terminals;
int32_t g_nextHandle = 1;

std::string FileOf(const DemoTerminal& t, const char* suffix)
{
    return t.folder + "/dct_demo_" + std::to_string(t.id) + suffix;
}

DemoTerminal* Find(int32_t handle)
{
    auto it = g_terminals.find(handle);
    return it == g_terminals.end() ? nullptr : &it->second;
}

void DemoClose(int32_t handle, const NrDctFunctionTable*)
{
    std::lock_guard<std::mutex> l(g_lock);
    if (DemoTerminal* t = Find(handle)) {
        if (t->wares)
            std::fclose(t->wares);
        g_terminals.erase(handle);
    }
}

int32_t DemoClear(int32_t handle)
{
    std::lock_guard<std::mutex> l(g_lock);
    DemoTerminal* t = Find(handle);
    if (!t)
        return -9;
    std::remove(FileOf(*t, "_records.txt").c_str());
    return 0;
}

template <class Emit>
int32_t ReadRecords(int32_t handle, Emit emit)
{
    std::string path;
    {
        std::lock_guard<std::mutex> l(g_lock);
        DemoTerminal* t = Find(handle);
        if (!t)
            return -9;
        path = FileOf(*t, "_records.txt");
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        std::size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        char* tab = std::strchr(line, '\t');
        if (!tab)
            continue;
        *tab = '\0';
        char* rest = tab + 1;
        char* end = nullptr;
        const double quantity = std::strtod(rest, &end);
        double sum = 0;
        if (end && *end == '\t')
            sum = std::strtod(end + 1, nullptr);
        emit(line, static_cast<uint32_t>(std::strlen(line)), quantity, sum);
    }
    std::fclose(f);
    return 0;
}

int32_t DemoEnumerate(int32_t handle, NrDctEnumProc callback, void* context, int32_t)
{
    if (!callback)
        return -2;
    return ReadRecords(handle, [&](const char* text, uint32_t length, double quantity, double) {
        callback(context, text, length, quantity);
    });
}

int32_t DemoEnumerateEx(int32_t handle, NrDctEnumProcEx callback, void* context, int32_t)
{
    if (!callback)
        return -2;
    return ReadRecords(handle, [&](const char* text, uint32_t length, double quantity, double sum) {
        callback(context, text, length, quantity, sum);
    });
}

int32_t DemoBegin(int32_t handle, int32_t flag)
{
    std::lock_guard<std::mutex> l(g_lock);
    DemoTerminal* t = Find(handle);
    if (!t)
        return -9;
    if (t->wares)
        std::fclose(t->wares);
    t->wares = std::fopen(FileOf(*t, "_wares.txt").c_str(), flag ? "wb" : "ab");
    if (!t->wares) {
        // "Не удалось открыть файл таблицы товаров" in code page 1251.
        t->lastError = "\xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xEE\xF2\xEA\xF0\xFB\xF2\xFC \xF4\xE0\xE9\xEB \xF2\xE0\xE1\xEB\xE8\xF6\xFB \xF2\xEE\xE2\xE0\xF0\xEE\xE2";
        return -8;
    }
    return 0;
}

int32_t DemoAddWare(int32_t handle, const char* code, uint32_t codeLength, const char* name, uint32_t nameLength,
                    const char*, uint32_t, double quantity, const char* barcodes, uint32_t barcodesLength)
{
    std::lock_guard<std::mutex> l(g_lock);
    DemoTerminal* t = Find(handle);
    if (!t)
        return -9;
    if (!t->wares)
        return -6;
    std::string line(code, codeLength);
    line += '\t';
    line.append(name, nameLength);
    line += '\t';
    char number[64];
    std::snprintf(number, sizeof number, "%.3f", quantity);
    line += number;
    line += '\t';
    line.append(barcodes, barcodesLength);
    line += '\n';
    return std::fwrite(line.data(), 1, line.size(), t->wares) == line.size() ? 0 : -8;
}

int32_t DemoEnd(int32_t handle)
{
    std::lock_guard<std::mutex> l(g_lock);
    DemoTerminal* t = Find(handle);
    if (!t)
        return -9;
    if (t->wares) {
        std::fclose(t->wares);
        t->wares = nullptr;
    }
    return 0;
}

const NrDctFunctionTable g_table = {
    {sizeof(NrDctFunctionTable), NR_DCT_LEVEL},
    2,
    DemoClose,
    DemoClear,
    DemoEnumerate,
    DemoBegin,
    DemoAddWare,
    DemoEnd,
    DemoEnumerateEx,
};

bool FolderExists(const std::string& folder)
{
    const std::string probe = folder + "/.";
    std::FILE* f = std::fopen(probe.c_str(), "r");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

}  // namespace

extern "C" {

NR_ABI_EXPORT void LoadDctLibrary(void) {}

NR_ABI_EXPORT void DctGetDriverInfo(NrDctDriverInfo* info)
{
    if (!info || info->header.size < sizeof(NrDctDriverInfo))
        return;
    // "Демонстрационный ТСД" in code page 1251.
    static const char kDescription[] =
        "\xC4\xE5\xEC\xEE\xED\xF1\xF2\xF0\xE0\xF6\xE8\xEE\xED\xED\xFB\xE9 \xD2\xD1\xC4";
    std::memcpy(info->description, kDescription, sizeof kDescription);
}

NR_ABI_EXPORT int32_t DctInit(int32_t terminalId, const char* dataFolder, uint32_t dataFolderLength,
                              const NrDctFunctionTable** table, int32_t* handle)
{
    if (!dataFolder || !table || !handle)
        return -7;
    try {
        DemoTerminal t;
        t.id = terminalId;
        t.folder.assign(dataFolder, dataFolderLength);
        if (!FolderExists(t.folder))
            return -8;
        std::lock_guard<std::mutex> l(g_lock);
        const int32_t h = g_nextHandle++;
        g_terminals.emplace(h, std::move(t));
        *table = &g_table;
        *handle = h;
        return 0;
    } catch (...) {
        return -4;
    }
}

NR_ABI_EXPORT int32_t DctConfigure(int32_t terminalId, const char* dataFolder, uint32_t dataFolderLength)
{
    try {
        DemoTerminal t;
        t.id = terminalId;
        t.folder.assign(dataFolder, dataFolderLength);
        std::FILE* f = std::fopen(FileOf(t, ".cfg").c_str(), "wb");
        if (!f)
            return -8;
        std::fputs("configured\n", f);
        std::fclose(f);
        return 0;
    } catch (...) {
        return -5;
    }
}

NR_ABI_EXPORT int32_t DctRemove(int32_t terminalId, const char* dataFolder, uint32_t dataFolderLength)
{
    try {
        DemoTerminal t;
        t.id = terminalId;
        t.folder.assign(dataFolder, dataFolderLength);
        std::remove(FileOf(t, ".cfg").c_str());
        return 0;
    } catch (...) {
        return -8;
    }
}

NR_ABI_EXPORT int32_t DctErr(int32_t handle, int32_t*, char* buffer, uint32_t bufferCapacity)
{
    if (!buffer || bufferCapacity == 0)
        return -1;
    std::lock_guard<std::mutex> l(g_lock);
    DemoTerminal* t = Find(handle);
    if (!t || t->lastError.empty())
        return 0;
    const std::size_t n = t->lastError.size() < bufferCapacity - 1 ? t->lastError.size() : bufferCapacity - 1;
    std::memcpy(buffer, t->lastError.data(), n);
    buffer[n] = '\0';
    return 0;
}

}  // extern "C"
