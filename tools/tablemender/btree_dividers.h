// The rows a table's inner pages hold, read from the database file itself.
//
// A table with a primary key (WITHOUT ROWID) is one key tree: its inner
// pages hold, between each two child pages, a whole row whose key lies
// between the keys of the two. A damaged leaf page stops every read that
// walks the rows in key order, and the keys of the rows after it are not
// known to a reader that has only SQL: these keys are, and a read that
// seeks past one of them lands on the leaf after it. They are only
// starting points for the reads through SQLite, which checks every page it
// reads; the file is damaged, so every length, offset and page number read
// here is checked against the page and the file, and what does not fit is
// skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

namespace tools::tablemender {

// Bytes of the database file.
class IFileBytes {
public:
    virtual ~IFileBytes() = default;
    // count bytes from offset into out; false when the file has fewer or
    // cannot be read.
    virtual bool Read(std::uint64_t offset, std::size_t count, std::string& out) = 0;
    virtual std::uint64_t Size() = 0;
};

// A file on disk, read with pread.
class TFileBytes : public IFileBytes {
public:
    explicit TFileBytes(const std::string& path);
    ~TFileBytes() override;
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;
    bool Read(std::uint64_t offset, std::size_t count, std::string& out) override;
    std::uint64_t Size() override;

private:
    int fd_ = -1;
};

// Bytes held in memory (tests, the fuzz target).
class TMemoryBytes : public IFileBytes {
public:
    explicit TMemoryBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    bool Read(std::uint64_t offset, std::size_t count, std::string& out) override;
    std::uint64_t Size() override { return bytes_.size(); }

private:
    std::string bytes_;
};

// A row an inner page holds: its values in the order the record stores
// them (a table with a primary key: the key's columns in key order, then
// the others in the table's order).
struct TInnerRow {
    std::vector<rtl::Variant> Values;  // integers, reals, texts and nulls
    bool Whole = false;                // every value read (none is a blob)
};

// The rows the inner pages of the key tree rooted at rootPage hold, in key
// order; a row is left out when fewer than keyColumns of its values read.
// Nothing for a table of row numbers, a file in another text encoding than
// UTF-8 or a header that does not read; at most limit rows.
std::vector<TInnerRow> InnerPageRows(IFileBytes& file, std::uint32_t rootPage, std::size_t keyColumns,
                                     std::size_t limit = 1000000);

}  // namespace tools::tablemender
