/*
 * Reads a key tree of an SQLite file from its raw pages and collects the records stored on the
 * inner pages, which in such a tree are not repeated in the leaves. InnerPageRows has TReader
 * check the file header first, since Walk relies on the page size, usable size and page count set
 * there. Walk then goes down the tree and gives its cells to TakeKey, which joins a payload spread
 * over several pages and passes it to Decode. Damage costs a cell, a row or a subtree, while the
 * rest is still read.
 */
#include "tools/tablemender/btree_dividers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <set>

namespace tools::tablemender {

// A failed open leaves fd_ negative; Read then returns false and Size returns 0, so the failure
// shows up at the first use.
TFileBytes::TFileBytes(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

TFileBytes::~TFileBytes()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Succeeds only with the full count: pread may return less, so the loop continues from done, and
// end of file or an error gives false. After a failure out may hold a partly filled buffer.
bool TFileBytes::Read(std::uint64_t offset, std::size_t count, std::string& out)
{
    out.assign(count, '\0');
    std::size_t done = 0;
    while (fd_ >= 0 && done < count) {
        const ssize_t n = ::pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

std::uint64_t TFileBytes::Size()
{
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool TMemoryBytes::Read(std::uint64_t offset, std::size_t count, std::string& out)
{
    // Written as a subtraction because offset + count could wrap round and pass; the first test
    // keeps the subtraction from going below zero.
    if (offset > bytes_.size() || count > bytes_.size() - offset)
        return false;
    out.assign(bytes_, static_cast<std::size_t>(offset), count);
    return true;
}

namespace {

constexpr std::uint8_t kInnerIndexPage = 0x02;
constexpr std::size_t kMaxDepth = 40;
// A key of ours is a few numbers and short texts; a longer record is
// garbage read as a length.
constexpr std::uint64_t kMaxPayload = 1 << 20;

// Big-endian number of up to four bytes, so 0x10 0x00 gives 4096. The caller must make sure the
// bytes exist. The cast keeps a byte above 0x7F from being sign-extended where char is signed.
std::uint32_t Be(const std::string& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// A varint at at, below end; false when it runs past end.
bool Varint(const std::string& b, std::size_t& at, std::size_t end, std::uint64_t& v)
{
    v = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= end)
            return false;
        const std::uint8_t c = static_cast<std::uint8_t>(b[at++]);
        // Eight bytes give seven bits each and the ninth gives all its eight, 64 in total. A
        // shorter number ends at the first byte with a clear top bit: 0x81 0x00 is 1 * 128 + 0 =
        // 128.
        if (i == 8) {
            v = (v << 8) | c;
            return true;
        }
        v = (v << 7) | (c & 0x7F);
        if ((c & 0x80) == 0)
            return true;
    }
    return true;
}

class TReader {
public:
    TReader(IFileBytes& file, std::size_t keyColumns, std::size_t limit) : file_(file), columns_(keyColumns), limit_(limit) {}

    bool Open()
    {
        std::string h;
        if (!file_.Read(0, 100, h) || std::memcmp(h.data(), "SQLite format 3", 16) != 0)
            return false;
        std::uint32_t size = Be(h, 16, 2);
        // The two-byte field cannot hold 65536, so the format writes 1 for it.
        if (size == 1)
            size = 65536;
        if (size < 512 || size > 65536 || (size & (size - 1)) != 0)
            return false;
        const std::uint32_t reserved = static_cast<std::uint8_t>(h[20]);
        // The format's minimum. It also keeps the subtractions in TakeKey positive: with 480
        // usable bytes, least is 468 * 32 / 255 - 23 = 35.
        if (size - reserved < 480)
            return false;
        // Text in another encoding would need decoding for its keys.
        if (Be(h, 56, 4) != 1)
            return false;
        pageSize_ = size;
        usable_ = size - reserved;
        // Counted from the real file length, so page numbers beyond a truncated end are refused; a
        // partial last page is not counted.
        pages_ = file_.Size() / size;
        return pages_ > 0;
    }

    void Walk(std::uint32_t page, std::size_t depth)
    {
        // Page 1 starts with the file header and belongs to the schema, so it cannot be part of
        // this tree. visited_ is shared by the whole walk: a page that damaged pointers reach
        // twice is read once, and a cycle ends.
        if (rows.size() >= limit_ || depth > kMaxDepth || page < 2 || page > pages_ || !visited_.insert(page).second)
            return;
        std::string p;
        if (!file_.Read(static_cast<std::uint64_t>(page - 1) * pageSize_, pageSize_, p))
            return;
        // A leaf holds rows, which the reads through SQLite reach; another
        // kind of page here is not of this tree.
        if (static_cast<std::uint8_t>(p[0]) != kInnerIndexPage)
            return;
        // An inner page has a 12-byte header, with the cell count at offset 3 and the rightmost
        // child at offset 8. Two-byte cell offsets follow it.
        const std::size_t cells = Be(p, 3, 2);
        const std::size_t pointers = 12;
        if (pointers + 2 * cells > usable_)
            return;
        for (std::size_t i = 0; i < cells && rows.size() < limit_; ++i) {
            // A cell must start after the offset array and have room for its four-byte child
            // number; a bad offset loses just this cell.
            const std::size_t cell = Be(p, pointers + 2 * i, 2);
            if (cell < pointers + 2 * cells || cell + 4 > usable_)
                continue;
            // The left child goes before the cell's own key and the rightmost child after the
            // loop, so rows come out in key order in an intact tree. Each level keeps its own page
            // buffer, so the recursion does not overwrite p.
            Walk(Be(p, cell, 4), depth + 1);
            TakeKey(p, cell + 4);
        }
        Walk(Be(p, 8, 4), depth + 1);
    }

    std::vector<TInnerRow> rows;

private:
    // The record of the cell whose payload length starts at at.
    void TakeKey(const std::string& p, std::size_t at)
    {
        std::uint64_t length = 0;
        if (!Varint(p, at, usable_, length) || length == 0 || length > kMaxPayload)
            return;
        // How much of the payload the page holds (the rule for key trees).
        const std::uint64_t u = usable_;
        // With 4096 usable bytes most is 1002 and least is 489. A payload of 5000 gives k = 489 +
        // 4511 % 4092 = 908, which stays here, and the other 4092 bytes fill one overflow page.
        // For 2000, k is 2000, above most, so only 489 stay.
        const std::uint64_t most = (u - 12) * 64 / 255 - 23;
        const std::uint64_t least = (u - 12) * 32 / 255 - 23;
        std::uint64_t local = length;
        if (length > most) {
            const std::uint64_t k = least + (length - least) % (u - 4);
            local = k <= most ? k : least;
        }
        if (at + local > usable_)
            return;
        std::string payload = p.substr(at, static_cast<std::size_t>(local));
        if (local < length) {
            if (at + local + 4 > usable_)
                return;
            // Overflow pages form a chain: four bytes with the next page number, then up to u - 4
            // bytes of payload. seen stops a chain that loops, and a broken chain drops the whole
            // record.
            std::uint32_t next = Be(p, static_cast<std::size_t>(at + local), 4);
            std::set<std::uint32_t> seen;
            std::string o;
            while (payload.size() < length) {
                if (next < 2 || next > pages_ || !seen.insert(next).second ||
                    !file_.Read(static_cast<std::uint64_t>(next - 1) * pageSize_, usable_, o))
                    return;
                const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(u - 4, length - payload.size()));
                payload.append(o, 4, take);
                next = Be(o, 0, 4);
            }
        }
        Decode(payload);
    }

    void Decode(const std::string& r)
    {
        std::size_t at = 0;
        std::uint64_t headerSize = 0;
        // The header size counts its own varint, so a value below at is impossible in a valid
        // record.
        if (!Varint(r, at, r.size(), headerSize) || headerSize > r.size() || headerSize < at)
            return;
        const std::size_t header = static_cast<std::size_t>(headerSize);
        TInnerRow row;
        // Two cursors move together: at over the types in the header, value over the data behind
        // it. The bytes 03 01 11 05 41 42 have a three-byte header with types 1 and 17, giving the
        // integer 5 and the text "AB".
        std::size_t value = header;
        row.Whole = true;
        while (at < header) {
            std::uint64_t type = 0;
            if (!Varint(r, at, header, type) || !Value(r, type, value, row.Values)) {
                row.Whole = false;
                break;
            }
        }
        // Values decoded before a failure are kept, so a row damaged after its key columns still
        // counts, with Whole false; one with fewer values than the key needs is dropped.
        if (row.Values.size() >= columns_)
            rows.push_back(std::move(row));
    }
    // The value of the serial type at value; false for a blob, a reserved
    // kind or one that runs past the record.
    static bool Value(const std::string& r, std::uint64_t type, std::size_t& value, std::vector<rtl::Variant>& out)
    {
        static constexpr std::size_t kIntBytes[] = {0, 1, 2, 3, 4, 6, 8};
        std::size_t bytes = 0;
        if (type <= 6)
            bytes = kIntBytes[type];
        else if (type == 7)
            bytes = 8;
        else if (type == 8 || type == 9)
            bytes = 0;
        else if (type >= 13 && type % 2 == 1)
            bytes = static_cast<std::size_t>(std::min<std::uint64_t>((type - 13) / 2, kMaxPayload));
        else
            return false;
        if (value > r.size() || bytes > r.size() - value)
            return false;
        std::uint64_t bits = 0;
        if (type >= 1 && type <= 7)
            for (std::size_t i = 0; i < bytes; ++i)
                bits = (bits << 8) | static_cast<std::uint8_t>(r[value + i]);
        if (type == 0) {
            out.push_back(rtl::Variant::Null());
        } else if (type <= 6) {
            // Sign-extended from the stored width.
            const unsigned shift = static_cast<unsigned>(64 - 8 * bytes);
            // Moving the value to the top and back copies its sign bit down: 0xFFFFFE in three
            // bytes is shifted by 40 and becomes -2. Type 0 is handled earlier, as its shift would
            // be 64, which is undefined.
            out.push_back(rtl::Variant(static_cast<long long>(bits << shift) >> shift));
        } else if (type == 7) {
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            // SQLite stores NaN as NULL, so a NaN here is not a value it wrote.
            if (std::isnan(d))
                return false;
            out.push_back(rtl::Variant(d));
        } else if (type == 8 || type == 9) {
            // Types 8 and 9 are the constants 0 and 1 and take no data bytes.
            out.push_back(rtl::Variant(static_cast<long long>(type - 8)));
        } else {
            out.push_back(rtl::Variant(r.substr(value, bytes)));
        }
        value += bytes;
        return true;
    }

    IFileBytes& file_;
    std::size_t columns_;
    std::size_t limit_;
    std::uint32_t pageSize_ = 0;
    std::uint32_t usable_ = 0;
    std::uint64_t pages_ = 0;
    std::set<std::uint32_t> visited_;
};

}  // namespace

std::vector<TInnerRow> InnerPageRows(IFileBytes& file, std::uint32_t rootPage, std::size_t keyColumns, std::size_t limit)
{
    // With no key columns Decode's size test would accept even rows without values.
    if (keyColumns == 0)
        return {};
    TReader reader(file, keyColumns, limit);
    if (!reader.Open())
        return {};
    reader.Walk(rootPage, 0);
    // rows is a member, so without the move the return would copy it.
    return std::move(reader.rows);
}

}  // namespace tools::tablemender
