// The demo register's shift totals and the file that keeps them across
// restarts ("demoecr[-<wsid>][_<ecrid>].fm2").
//
// File layout, 576 bytes, nothing else:
//
//   offset  size  meaning
//   0       288   cash block: 36 little-endian signed 64-bit cells
//   288     288   non-cash block: 36 cells of the same form
//
// Cell n (1-based) of a block:
//
//   1..32  amount of section n, in ten-thousandths of the currency
//   33     block total ("ИТОГ" / "Б/Н ИТОГ")
//   34     cash block: deposits ("ВНЕСЕНИЯ"); non-cash block: 0
//   35     cash block: withdrawals ("ВЫПЛАТЫ"); non-cash block: 0
//   36     cash block: document counter, 0 .. 2^32-1; non-cash block: 0
//
// Example: a fresh shift with one cash receipt of 10.00 in section 1 and
// the counter at 1 holds 100000 in cells 1 and 33 of the first block and 1
// in cell 36; all other bytes are 0.
//
// A file of 0 bytes is a register that never saved (all totals 0). Any
// other size, a counter beyond 32 bits or a filled unused cell is a damaged
// file: reading it raises a Russian error naming the file, never invented
// totals. The file has no checksum (its layout is fixed), so damage that
// keeps every cell plausible cannot be told.
//
// The driver holds the file open for its whole life under an exclusive
// share mode (an open-file-description lock), so a second register on the
// same file, in this process or another, fails to start; every save is
// written over the start of the file and flushed to the disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace os {
class TFileStream;
}

namespace devices {

constexpr int kDemoEcrSections = 32;
constexpr int kDemoEcrCells = 36;
constexpr int kDemoEcrCellTotal = 33;
constexpr int kDemoEcrCellDeposits = 34;
constexpr int kDemoEcrCellWithdrawals = 35;
constexpr int kDemoEcrCellCounter = 36;
constexpr std::size_t kDemoEcrBlockBytes = kDemoEcrCells * 8;
constexpr std::size_t kDemoEcrFileBytes = 2 * kDemoEcrBlockBytes;

// Cells indexed from 1 as the layout numbers them.
class TDemoEcrBlock {
public:
    std::int64_t& operator[](int cell) { return cells_.at(static_cast<std::size_t>(cell - 1)); }
    std::int64_t operator[](int cell) const { return cells_.at(static_cast<std::size_t>(cell - 1)); }
    void Clear() { cells_.fill(0); }
    bool operator==(const TDemoEcrBlock&) const = default;

private:
    std::array<std::int64_t, kDemoEcrCells> cells_{};
};

struct TDemoEcrTotals {
    TDemoEcrBlock Cash;
    TDemoEcrBlock NonCash;
    bool operator==(const TDemoEcrTotals&) const = default;
};

// "demoecr", "-<wsid>" unless wsid is 0, "_<ecrId>" unless empty, ".fm2".
std::string DemoEcrTotalsFileName(std::int32_t wsid, std::string_view ecrId);
// The same with another register's prefix.
std::string EcrTotalsFileName(std::string_view prefix, std::int32_t wsid, std::string_view ecrId);
// The totals file a register's parameter text names: folder "dir" (empty or
// absent: the program's folder), "wsid" and "ecrid". Raises EConvertError
// for a wsid that is no integer or an ecrid that would lead out of the
// folder; registerName ends that message ("демо-ККМ").
std::string EcrTotalsPath(std::string_view parameters, std::string_view prefix, std::string_view registerName);

std::array<std::uint8_t, kDemoEcrFileBytes> EncodeDemoEcrTotals(const TDemoEcrTotals& totals);
// The totals of the file's bytes (see above); fileName only names the file
// in the error.
TDemoEcrTotals DecodeDemoEcrTotals(std::span<const std::uint8_t> bytes, std::string_view fileName);

// Where the driver keeps its totals; tests put a failing one in.
class TDemoEcrTotalsStore {
public:
    virtual ~TDemoEcrTotalsStore() = default;
    virtual TDemoEcrTotals Load() = 0;
    // Either the whole save reached the disk or it raises.
    virtual void Save(const TDemoEcrTotals& totals) = 0;
};

class TDemoEcrTotalsFile final : public TDemoEcrTotalsStore {
public:
    // Opens the file, creating it when missing, held exclusively. Raises
    // rtl::EFOpenError with a Russian text when it is in use elsewhere or
    // cannot be opened or created.
    explicit TDemoEcrTotalsFile(std::string path);
    ~TDemoEcrTotalsFile() override;

    TDemoEcrTotals Load() override;
    void Save(const TDemoEcrTotals& totals) override;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<os::TFileStream> file_;
};

}  // namespace devices
