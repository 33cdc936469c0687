// The ".xls" reader: BIFF workbooks in a compound file, through libfreexl.
// The library's reader of the workbook's records trusts lengths the file
// gives (a damaged string record makes it read far past its buffers), so it
// never runs in the program itself: a child process opens the file, reads
// the first sheet's cells and sends them through a pipe, and whatever the
// child does to itself, the program only sees a document it cannot open.
#include <freexl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/format.h"
#include "warehouse/editors/inventory_import_p.h"

namespace warehouse::editors::import_detail {

namespace {

// BIFF8's own limits; freexl refuses larger dimensions.
constexpr unsigned int kXlsMaxRows = 65536;
constexpr unsigned int kXlsMaxColumns = 256;
// What the child may send: far above a real sheet's texts, small enough to hold.
constexpr std::size_t kXlsMaxSentBytes = 256u * 1024u * 1024u;
// A child that reads longer than this is taken as stuck.
constexpr int kXlsChildSeconds = 120;

// The child's exit codes.
constexpr int kXlsChildOk = 0;
constexpr int kXlsChildNoSheet = 3;

enum class TXlsOutcome { Opened, NoDocument, NoSheet };

bool XlsWriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string XlsCellText(const FreeXL_CellValue& value)
{
    switch (value.type) {
    case FREEXL_CELL_INT:
        return rtl::IntToStr(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return rtl::FloatToStr(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return value.value.text_value ? std::string(value.value.text_value) : std::string();
    default:
        return {};
    }
}

// In the child: the first sheet's cells that hold something, each as row
// (4 bytes), column (2), length (4) and the text; the exit code says how
// far it got.
[[noreturn]] void XlsChildRead(const std::string& fileName, int fd)
{
    // The program's crash trace is not for this child: a fault here is a
    // damaged document, told by the exit status.
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, SIG_DFL);
    const void* handle = nullptr;
    if (freexl_open(fileName.c_str(), &handle) != FREEXL_OK || !handle) _exit(kXlsChildNoSheet - 1);
    unsigned int sheets = 0;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0 ||
        freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        _exit(kXlsChildNoSheet);
    if (rows > kXlsMaxRows) rows = kXlsMaxRows;
    const unsigned int columnCount = columns > kXlsMaxColumns ? kXlsMaxColumns : columns;
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < columnCount; ++c) {
            FreeXL_CellValue value{};
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &value) != FREEXL_OK) continue;
            const std::string text = XlsCellText(value);
            if (text.empty()) continue;
            char head[10];
            const std::uint32_t row32 = r;
            const std::uint16_t column16 = static_cast<std::uint16_t>(c);
            const std::uint32_t length = static_cast<std::uint32_t>(text.size());
            std::memcpy(head, &row32, 4);
            std::memcpy(head + 4, &column16, 2);
            std::memcpy(head + 6, &length, 4);
            if (!XlsWriteAll(fd, head, sizeof head) || !XlsWriteAll(fd, text.data(), text.size())) _exit(1);
        }
    _exit(kXlsChildOk);
}

class TXlsCells final : public TWorkbookCells {
public:
    std::string Cell(int row, int column) const override
    {
        if (row < 1 || column < 1) return {};
        const auto it = cells_.find(Key(static_cast<std::uint32_t>(row - 1), static_cast<std::uint32_t>(column - 1)));
        return it == cells_.end() ? std::string() : it->second;
    }

    TXlsOutcome Load(const std::string& fileName);

private:
    static std::uint64_t Key(std::uint32_t row, std::uint32_t column)
    {
        return (static_cast<std::uint64_t>(row) << 16) | column;
    }
    bool Parse(const std::string& bytes);

    std::unordered_map<std::uint64_t, std::string> cells_;
};

bool TXlsCells::Parse(const std::string& bytes)
{
    std::size_t p = 0;
    while (p < bytes.size()) {
        if (bytes.size() - p < 10) return false;
        std::uint32_t row = 0;
        std::uint16_t column = 0;
        std::uint32_t length = 0;
        std::memcpy(&row, bytes.data() + p, 4);
        std::memcpy(&column, bytes.data() + p + 4, 2);
        std::memcpy(&length, bytes.data() + p + 6, 4);
        p += 10;
        if (bytes.size() - p < length) return false;
        cells_[Key(row, column)] = bytes.substr(p, length);
        p += length;
    }
    return true;
}

// The code pages are loaded here once, so that the child (a copy of a
// program that may run other threads) finds them loaded and loads nothing.
void XlsWarmCodePages()
{
    static const bool warmed = [] {
        for (const char* from : {"UTF-16LE", "CP1251", "CP1252"}) {
            const iconv_t cd = iconv_open("UTF-8", from);
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        }
        return true;
    }();
    (void)warmed;
}

TXlsOutcome TXlsCells::Load(const std::string& fileName)
{
    XlsWarmCodePages();
    int fds[2];
    if (pipe(fds) != 0) return TXlsOutcome::NoDocument;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return TXlsOutcome::NoDocument;
    }
    if (child == 0) {
        close(fds[0]);
        XlsChildRead(fileName, fds[1]);
    }
    close(fds[1]);
    std::string bytes;
    bool complete = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kXlsChildSeconds);
    char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            complete = false;
            break;
        }
        pollfd pfd{fds[0], POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            complete = false;
            break;
        }
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > kXlsMaxSentBytes) {
            complete = false;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (!complete) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete || !WIFEXITED(status)) return TXlsOutcome::NoDocument;
    if (WEXITSTATUS(status) == kXlsChildNoSheet) return TXlsOutcome::NoSheet;
    if (WEXITSTATUS(status) != kXlsChildOk || !Parse(bytes)) return TXlsOutcome::NoDocument;
    return TXlsOutcome::Opened;
}

}  // namespace

std::unique_ptr<TWorkbookCells> OpenXlsCells(const std::string& fileName)
{
    auto cells = std::make_unique<TXlsCells>();
    switch (cells->Load(fileName)) {
    case TXlsOutcome::Opened:
        break;
    case TXlsOutcome::NoDocument:
        core::ErrAbort("Не удалось открыть документ " + fileName, "Ошибка");
    case TXlsOutcome::NoSheet:
        core::ErrAbort("Не удалось открыть первый лист документа " + fileName, "Ошибка");
    }
    return cells;
}

}  // namespace warehouse::editors::import_detail
