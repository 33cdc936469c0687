// Prepared report files: page model encoding with a bounded decoder.
#include "data/report/prepared_report.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/streams/report_compressor.h"
#include "platform/os/file_stream.h"

namespace report {

namespace {

// The length counts bytes, not characters, and goes first, so TReader::Text can check it before it
// takes any of the text.
void PutText(std::string& out, std::string_view s)
{
    char len[4];
    rtl::PutU32LE(len, static_cast<std::uint32_t>(s.size()));
    out.append(len, 4);
    out.append(s);
}

void PutU32(std::string& out, std::uint32_t v)
{
    char b[4];
    rtl::PutU32LE(b, v);
    out.append(b, 4);
}

void PutI32(std::string& out, std::int32_t v) { PutU32(out, static_cast<std::uint32_t>(v)); }
void PutU8(std::string& out, std::uint8_t v) { out += static_cast<char>(v); }

// The bits are copied with memcpy, because reading a double through an integer pointer is
// undefined in C++. The exact value survives a save and a load.
void PutDouble(std::string& out, double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    char b[8];
    rtl::PutU64LE(b, bits);
    out.append(b, 8);
}

// The one way out for refused data: every failed check ends here with the same message. Being
// noreturn, it lets a check stand as a plain statement with no error path after it.
[[noreturn]] void Unsupported() { throw EReportFormatError(kFormatNotSupported); }

// A cursor over bytes it does not own, so they must outlive it. Each read calls Need before it
// touches the data, which keeps pos_ at or below the size. Left therefore never wraps round to a
// huge unsigned number.
class TReader {
public:
    explicit TReader(std::string_view data) : data_(data) {}
    std::size_t Left() const { return data_.size() - pos_; }
    void Need(std::size_t n) const
    {
        if (n > Left()) Unsupported();
    }
    std::uint8_t U8()
    {
        Need(1);
        return static_cast<std::uint8_t>(data_[pos_++]);
    }
    std::uint32_t U32()
    {
        Need(4);
        const std::uint32_t v = rtl::GetU32LE(data_.data() + pos_);
        pos_ += 4;
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    double Double()
    {
        Need(8);
        const std::uint64_t bits = rtl::GetU64LE(data_.data() + pos_);
        pos_ += 8;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // The length is checked before the string is built, so a short file that claims a text of 4
    // billion bytes is refused without allocating it.
    std::string Text()
    {
        const std::uint32_t n = U32();
        Need(n);
        std::string s(data_.substr(pos_, n));
        pos_ += n;
        return s;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// Smallest encoded item: 2 + 16 + 3 * 4 + 8 + 4 + 4 + 4 + 8 bytes.
constexpr std::size_t kMinItemSize = 58;
// In units of 0.1 mm this is 100 m. The sum of an accepted position and an accepted size is at
// most 2000000, far inside int32.
constexpr std::int32_t kMaxCoordinate = 1000000;

// With size true the lower limit is 0, otherwise it is the negative maximum: -5 passes as an x but
// is refused as a width.
std::int32_t Coordinate(TReader& r, bool size)
{
    const std::int32_t v = r.I32();
    if (v > kMaxCoordinate || v < (size ? 0 : -kMaxCoordinate)) Unsupported();
    return v;
}

}  // namespace

// The format has no field tags, so the order of writes here must match the order of reads in
// DecodePageModel exactly. LoadPrepared tells layouts apart by the version number alone, so a
// changed layout under the same number would be misread.
std::string EncodePageModel(const TPreparedReport& report)
{
    std::string out;
    PutText(out, report.title);
    PutU32(out, static_cast<std::uint32_t>(report.pages.size()));
    for (const TPreparedPage& page : report.pages) {
        PutI32(out, page.width);
        PutI32(out, page.height);
        PutU32(out, static_cast<std::uint32_t>(page.items.size()));
        for (const TPageItem& item : page.items) {
            PutU8(out, static_cast<std::uint8_t>(item.kind));
            PutU8(out, item.flags);
            PutI32(out, item.x);
            PutI32(out, item.y);
            PutI32(out, item.width);
            PutI32(out, item.height);
            PutText(out, item.text);
            PutText(out, item.data);
            PutText(out, item.font.family);
            PutDouble(out, item.font.sizePt);
            // Each style has a bit of its own, so bold with underline is stored as 1 + 4 = 5, and
            // 7 is the largest value there can be.
            PutU8(out, static_cast<std::uint8_t>((item.font.bold ? 1 : 0) | (item.font.italic ? 2 : 0) |
                                                 (item.font.underline ? 4 : 0)));
            PutU8(out, static_cast<std::uint8_t>(item.hAlign));
            PutU8(out, static_cast<std::uint8_t>(item.vAlign));
            PutU8(out, item.frame);
            PutI32(out, item.frameWidth);
            PutU32(out, item.color);
            PutU32(out, item.fill);
        }
    }
    return out;
}

// Builds the report in a local object and throws on the first bad value, so a caller gets a
// complete report or none.
TPreparedReport DecodePageModel(std::string_view bytes)
{
    TReader r(bytes);
    TPreparedReport report;
    report.title = r.Text();
    // The count is compared with what is left before reserve uses it: with 120 bytes left, 10
    // pages pass and 11 are refused. Dividing the remainder, not multiplying the count, rules out
    // overflow.
    const std::uint32_t pages = r.U32();
    // Every page takes at least 12 bytes, every item kMinItemSize.
    if (pages > r.Left() / 12) Unsupported();
    report.pages.reserve(pages);
    for (std::uint32_t p = 0; p < pages; ++p) {
        TPreparedPage page;
        page.width = Coordinate(r, true);
        page.height = Coordinate(r, true);
        const std::uint32_t items = r.U32();
        // Checked again for each page against the bytes left at that point: 580 bytes allow 10
        // items at most.
        if (items > r.Left() / kMinItemSize) Unsupported();
        page.items.reserve(items);
        for (std::uint32_t i = 0; i < items; ++i) {
            TPageItem item;
            const std::uint8_t kind = r.U8();
            if (kind < static_cast<std::uint8_t>(TItemKind::Text) || kind > static_cast<std::uint8_t>(TItemKind::Barcode))
                Unsupported();
            item.kind = static_cast<TItemKind>(kind);
            item.flags = r.U8();
            // A flag bit this reader does not know is refused, not dropped.
            if (item.flags & ~ifPageBand) Unsupported();
            item.x = Coordinate(r, false);
            item.y = Coordinate(r, false);
            item.width = Coordinate(r, true);
            item.height = Coordinate(r, true);
            item.text = r.Text();
            item.data = r.Text();
            item.font.family = r.Text();
            item.font.sizePt = r.Double();
            // The test for a finite number is needed for NaN, which compares false with both
            // limits and would slip through the range checks.
            if (!std::isfinite(item.font.sizePt) || item.font.sizePt <= 0 || item.font.sizePt > 1000) Unsupported();
            const std::uint8_t style = r.U8();
            if (style > 7) Unsupported();
            item.font.bold = style & 1;
            item.font.italic = style & 2;
            item.font.underline = style & 4;
            const std::uint8_t h = r.U8();
            const std::uint8_t v = r.U8();
            if (h > static_cast<std::uint8_t>(THAlign::Justify) || v > static_cast<std::uint8_t>(TVAlign::Bottom))
                Unsupported();
            item.hAlign = static_cast<THAlign>(h);
            item.vAlign = static_cast<TVAlign>(v);
            item.frame = r.U8();
            if (item.frame > fsAll) Unsupported();
            item.frameWidth = r.I32();
            if (item.frameWidth < 0 || item.frameWidth > 1000) Unsupported();
            item.color = r.U32();
            item.fill = r.U32();
            page.items.push_back(std::move(item));
        }
        report.pages.push_back(std::move(page));
    }
    // Bytes left over mean that the counts and the data disagree, so accepted data has been read
    // to its last byte.
    if (r.Left() != 0) Unsupported();
    return report;
}

// The signature and version go out uncompressed, so LoadPrepared can turn a foreign file away
// before it unpacks anything.
void SavePrepared(const TPreparedReport& report, rtl::TStream& target)
{
    target.WriteBuffer(kPreparedSignature, sizeof kPreparedSignature);
    target.WriteU16(kPreparedVersion);
    rtl::TMemoryStream plain(EncodePageModel(report));
    rtl::TMemoryStream packed;
    core::Compress(plain, packed);
    // Rewound so that the copy takes the packed data from its first byte.
    packed.SetPosition(0);
    target.CopyFrom(packed, packed.Size());
}

// Checks from the cheapest to the dearest: signature, version, packed size, claimed plain size,
// and only then unpacking and decoding. The report is taken to run to the end of the stream, so
// nothing may follow it there.
TPreparedReport LoadPrepared(rtl::TStream& source)
{
    try {
        char signature[sizeof kPreparedSignature];
        if (source.Read(signature, sizeof signature) != sizeof signature ||
            std::memcmp(signature, kPreparedSignature, sizeof signature) != 0) {
            Unsupported();
        }
        std::uint8_t version[2];
        if (source.Read(version, 2) != 2 || rtl::GetU16LE(version) != kPreparedVersion) Unsupported();
        // At least four bytes must be left, because the plain length is read from the first four
        // of the packed data below.
        const std::int64_t left = source.Size() - source.Position();
        if (left < 4 || left > static_cast<std::int64_t>(kMaxPreparedSize)) Unsupported();
        rtl::TMemoryStream packed;
        packed.CopyFrom(source, left);
        // The packed data opens with its plain length. Testing it here stops a small file that
        // claims a huge content before DeCompress starts on it.
        if (rtl::GetU32LE(packed.Memory()) > kMaxPreparedSize) Unsupported();
        rtl::TMemoryStream plain;
        core::DeCompress(packed, plain);
        return DecodePageModel(plain.Data());
    } catch (const EReportFormatError&) {
        // This handler must stand before the next one, since EReportFormatError is itself an
        // rtl::Exception. Exceptions outside that family, such as std::bad_alloc, pass through
        // unchanged.
        throw;
    } catch (const rtl::Exception&) {
        // A cut or corrupt zlib stream, a short read: all the same to the user.
        Unsupported();
    }
}

void SavePreparedFile(const TPreparedReport& report, const std::string& fileName)
{
    os::TFileStream file(fileName, os::fmCreate);
    SavePrepared(report, file);
}

// The file is opened outside LoadPrepared's try block, so an exception from opening it keeps its
// own type and text and does not turn into the format message.
TPreparedReport LoadPreparedFile(const std::string& fileName)
{
    os::TFileStream file(fileName, os::fmOpenRead | os::fmShareDenyWrite);
    return LoadPrepared(file);
}

}  // namespace report
