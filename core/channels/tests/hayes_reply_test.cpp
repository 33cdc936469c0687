// Hayes result lines: the classifier on well-formed and malformed lines, and
// the reader on byte streams as modems send them (echo, CR LF pairs, junk).
#include "core/channels/hayes_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core {
namespace {

// Checks Hayes modem result lines at two levels and then the yes-or-no question of which replies
// settle a call. The first test hands whole lines to the classifier; the second pushes raw bytes
// one at a time through a reader, which cuts them into lines and reports a reply with its text.
// Each test is a table of rows run in a loop with non-fatal checks, so one bad row is reported by
// name and the rest still run.
TEST(HayesReply, ClassifiesLines)
{
    struct Case {
        const char* name;
        // A std::string, not a C string, because some rows hold a NUL: "O\0K" with length 3 keeps
        // all three bytes, where a plain literal would end after the O.
        std::string line;
        THayesReply expected;
    };
    const Case cases[] = {
        {"ok", "OK", THayesReply::Ok},
        {"ok numeric", "0", THayesReply::Ok},
        {"connect bare", "CONNECT", THayesReply::Connect},
        {"connect with speed", "CONNECT 33600", THayesReply::Connect},
        {"connect with protocol", "CONNECT 115200/ARQ", THayesReply::Connect},
        {"connect numeric", "1", THayesReply::Connect},
        {"ring", "RING", THayesReply::Ring},
        {"no carrier", "NO CARRIER", THayesReply::NoCarrier},
        {"no carrier numeric", "3", THayesReply::NoCarrier},
        {"error", "ERROR", THayesReply::Error},
        {"no dialtone", "NO DIALTONE", THayesReply::NoDialtone},
        {"no dial tone spelled apart", "NO DIAL TONE", THayesReply::NoDialtone},
        {"busy", "BUSY", THayesReply::Busy},
        {"busy numeric", "7", THayesReply::Busy},
        {"no answer", "NO ANSWER", THayesReply::NoAnswer},
        {"spaces around", "  OK ", THayesReply::Ok},
        {"empty line", "", THayesReply::None},
        {"only spaces", "   ", THayesReply::None},
        {"our echo", "ATDT5551234", THayesReply::None},
        {"our echo lower case", "atz", THayesReply::None},
        // Malformed: never a near miss of a known code.
        {"connect glued to a word", "CONNECTED", THayesReply::Unknown},
        {"connect cut short", "CONNEC", THayesReply::Unknown},
        {"lower-case ok", "ok", THayesReply::Unknown},
        {"ok with trailing junk", "OKAY", THayesReply::Unknown},
        {"numeric code without meaning", "5", THayesReply::Unknown},
        {"two numbers", "10", THayesReply::Unknown},
        {"no carrier with two spaces", "NO  CARRIER", THayesReply::Unknown},
        {"nul inside ok", std::string("O\0K", 3), THayesReply::Unknown},
        {"nul after connect", std::string("CONNECT\0", 8), THayesReply::Unknown},
        {"escape byte", "\x1b[0mOK", THayesReply::Unknown},
        {"high byte", "CONNECT \xff", THayesReply::Unknown},
        {"tab instead of space", "CONNECT\t9600", THayesReply::Unknown},
        {"bare A", "A", THayesReply::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyHayesReply(c.line), c.expected) << c.name;
}

// Gives the replies in the order they complete. One reader serves the whole stream, so what it
// remembers between bytes carries over from line to line; bytes after the last line end yield no
// pair.
std::vector<std::pair<THayesReply, std::string>> ReadAll(const std::string& bytes)
{
    THayesReplyReader reader;
    std::vector<std::pair<THayesReply, std::string>> out;
    for (const char c : bytes) {
        // Reply and text are taken before the next byte goes in, and the pair holds its own
        // string, so later input can't change it.
        if (reader.Feed(static_cast<std::uint8_t>(c)))
            out.emplace_back(reader.Reply(), reader.Text());
    }
    return out;
}

TEST(HayesReply, ReaderCutsModemOutputIntoReplies)
{
    using R = THayesReply;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::pair<R, std::string>> expected;
    };
    // Fifty bytes past the limit: only the first kMaxLine may come back, and the surplus must not
    // surface as a second reply before the OK.
    const std::string overlong(THayesReplyReader::kMaxLine + 50, 'O');
    // In the first row the echo ATZ and the empty lines around it give no pair, so only OK
    // remains. The row of kMaxLine spaces plus OK expects Unknown, though spaces alone classify as
    // None: being cut outweighs the text that was kept.
    const Case cases[] = {
        {"echo then ok", "ATZ\r\r\nOK\r\n", {{R::Ok, "OK"}}},
        {"dial then connect", "ATDT123\r\r\nCONNECT 33600\r\n", {{R::Connect, "CONNECT 33600"}}},
        {"lf only", "OK\nBUSY\n", {{R::Ok, "OK"}, {R::Busy, "BUSY"}}},
        {"cr only", "\rRING\r\rRING\r", {{R::Ring, "RING"}, {R::Ring, "RING"}}},
        {"numeric replies", "0\r1\r", {{R::Ok, "0"}, {R::Connect, "1"}}},
        {"a line without its end is not a reply yet", "\r\nOK", {}},
        {"junk line before the reply", "\r\n@#%!\r\nNO CARRIER\r\n", {{R::Unknown, "@#%!"}, {R::NoCarrier, "NO CARRIER"}}},
        // A line past the limit is cut and never read as the code it ends with.
        {"overlong line", overlong + "\r\nOK\r\n", {{R::Unknown, overlong.substr(0, THayesReplyReader::kMaxLine)}, {R::Ok, "OK"}}},
        {"overlong line ending in ok", std::string(THayesReplyReader::kMaxLine, ' ') + "OK\r", {{R::Unknown, std::string(THayesReplyReader::kMaxLine, ' ')}}},
        {"nul bytes", std::string("\0\0\r\n", 4) + "ERROR\r\n", {{R::Unknown, std::string("\0\0", 2)}, {R::Error, "ERROR"}}},
    };
    // Vector equality also compares length and order, so a surplus reply fails just as a missing
    // one does.
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(c.bytes), c.expected) << c.name;
}

TEST(HayesReply, CallOutcomes)
{
    using R = THayesReply;
    struct Case {
        R reply;
        bool outcome;
    };
    // Error settles a call but Ok does not.
    const Case cases[] = {
        {R::Connect, true},  {R::NoCarrier, true}, {R::Busy, true},  {R::NoDialtone, true}, {R::NoAnswer, true},
        {R::Error, true},    {R::Ok, false},       {R::Ring, false}, {R::Unknown, false},   {R::None, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCallOutcome(c.reply), c.outcome) << HayesReplyName(c.reply);
}

}  // namespace
}  // namespace core
