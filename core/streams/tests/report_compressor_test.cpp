// Report file compression: the literal bytes of an empty report, a round
// trip of a real text, and broken files that must raise.
#include "core/streams/report_compressor.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exceptions.h"

namespace core {
namespace {

std::string Bytes(rtl::TMemoryStream& s)
{
    std::string out(static_cast<size_t>(s.Size()), '\0');
    s.SetPosition(0);
    s.ReadBuffer(out.data(), s.Size());
    return out;
}

TEST(ReportCompressor, EmptyReportBytes)
{
    rtl::TMemoryStream source, packed;
    Compress(source, packed);
    // Length 0, then zlib at the best level (78 DA) of no data.
    EXPECT_EQ(Bytes(packed), std::string("\0\0\0\0\x78\xDA\x03\x00\x00\x00\x00\x01", 12));
    rtl::TMemoryStream back;
    DeCompress(packed, back);
    EXPECT_EQ(back.Size(), 0);
}

TEST(ReportCompressor, RoundTripAndLengthHeader)
{
    std::string report;
    for (int i = 0; i < 500; ++i)
        report += "Сменный отчет, строка " + std::to_string(i) + "\n";
    rtl::TMemoryStream source(report), packed, back;
    source.SetPosition(17);  // the compressor starts from 0 whatever the position
    TfrZipCompressor compressor;
    EXPECT_TRUE(compressor.Enabled());
    compressor.Compress(source, packed);
    const std::string bytes = Bytes(packed);
    EXPECT_EQ(rtl::GetU32LE(bytes.data()), report.size());
    EXPECT_LT(bytes.size(), report.size());
    compressor.DeCompress(packed, back);
    EXPECT_EQ(Bytes(back), report);
}

TEST(ReportCompressor, BrokenFilesRaise)
{
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"shorter than the header", std::string("\x01\x00", 2)},
        {"length beyond the data", std::string("\x10\x00\x00\x00\x78\xDA\x03\x00\x00\x00\x00\x01", 12)},
        {"not zlib", std::string("\x03\x00\x00\x00garbage", 11)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream packed(row.bytes), back;
        EXPECT_THROW(DeCompress(packed, back), rtl::Exception);
    }
}

}  // namespace
}  // namespace core
