/*
 * Checks the text form of port settings, items such as b:9600 or a bare nm joined by semicolons.
 * Lookups and edits on TParametersString come first, then TAddParamsString, whose Take calls
 * remove what they read and whose Put calls leave out defaults. The later tests apply such text to
 * a port with SetComPortParamsStr, and split it into line settings and a remainder with
 * ParseAddParams, which BuildAddParams joins again. Most tests are tables, where the row name
 * tells which rule failed.
 */
#include "devices/serial/param_string.h"

#include <gtest/gtest.h>

#include "core/channels/com_port.h"
#include "core/channels/shared_com_port.h"

namespace serial {
namespace {

TEST(ParamStringTest, GetParamTable)
{
    struct Row {
        const char* name;
        std::string text;
        std::string key;
        std::string expected;
    };
    // An item ends at a semicolon unless a backslash stands before it; a backslash before another
    // character is plain text. So v:a\;w:1 is one item with the value a;w:1. The key ends at the
    // first colon after the item's first character, which is why an address with a port survives
    // as a value.
    const std::vector<Row> rows = {
        {"key compared without case", "b:9600;p:e", "B", "9600"},
        {"key trimmed, value not", " b : 9600", "b", " 9600"},
        {"flag reads empty", "b:9600;nm", "nm", ""},
        {"absent gives default", "b:9600", "nm", "x"},
        {"escaped separator is part of the value", "cmd:a\\;b;x:1", "cmd", "a;b"},
        {"last character kept", "cmd:a\\;b", "cmd", "a;b"},
        {"first match wins", "p:e;p:o", "p", "e"},
        {"colon at item start belongs to the key", ":a:b", ":a", "b"},
        {"empty first item before a leading separator", ";b:1", "b", "1"},
        {"lone backslash kept", "v:a\\b;w:1", "v", "a\\b"},
        {"trailing backslash swallows the separator", "v:a\\;w:1", "v", "a;w:1"},
        {"Cyrillic key ignores case", "Ключ:1", "КЛЮЧ", "1"},
        {"value with colon", "h:10.0.0.1:3000", "h", "10.0.0.1:3000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The default "x" shows the difference between an absent key and a flag, which is found
        // and reads as empty.
        EXPECT_EQ(TParametersString(row.text).GetParam(row.key, "x"), row.expected);
    }
}

TEST(ParamStringTest, HasAndIntParams)
{
    const TParametersString params("b:9600;nm;to:abc;n: 12");
    EXPECT_TRUE(params.HasParam("nm"));
    EXPECT_TRUE(params.HasParam("B"));
    // Keys match as a whole: the m inside nm does not count.
    EXPECT_FALSE(params.HasParam("m"));
    EXPECT_EQ(params.GetIntParam("b", 1), 9600);
    // A value that is not a number gives the default, just as an absent key or a bare flag does. A
    // blank before the digits is accepted, as for n.
    EXPECT_EQ(params.GetIntParam("to", 7), 7);
    EXPECT_EQ(params.GetIntParam("absent", 5), 5);
    EXPECT_EQ(params.GetIntParam("nm", 3), 3);
    EXPECT_EQ(params.GetIntParam("n", 3), 12);
}

TEST(ParamStringTest, AddDeleteSetTable)
{
    struct Row {
        const char* name;
        std::string text;
        // The edit gets the parsed object by reference, and some rows also check the call's result
        // inside the lambda.
        std::function<void(TParametersString&)> edit;
        std::string expected;
    };
    // SetParam removes the old item and appends the new one, so a replaced key moves to the end:
    // b:1;p:e becomes p:e;b:2. Deletion takes one separator along, so none is left at either end.
    const std::vector<Row> rows = {
        {"add escaped value to empty text", "", [](auto& p) { p.AddParam("cmd", "a;b"); }, "cmd:a\\;b"},
        {"add flag after text", "b:1", [](auto& p) { p.AddParam("nm"); }, "b:1;nm"},
        {"delete middle item", "b:9600;p:e;nm", [](auto& p) { EXPECT_TRUE(p.DeleteParam("p")); }, "b:9600;nm"},
        {"delete last item drops separator", "b:9600;p:e", [](auto& p) { p.DeleteParam("p"); }, "b:9600"},
        {"delete first item", "b:9600;p:e", [](auto& p) { p.DeleteParam("B"); }, "p:e"},
        {"escaped value removed whole", "c:a\\;b;d:1", [](auto& p) { p.DeleteParam("c"); }, "d:1"},
        {"delete absent changes nothing", "b:1", [](auto& p) { EXPECT_FALSE(p.DeleteParam("x")); }, "b:1"},
        {"delete only first match", "p:e;p:o", [](auto& p) { p.DeleteParam("p"); }, "p:o"},
        {"set replaces", "b:1;p:e", [](auto& p) { p.SetParam("b", "2"); }, "p:e;b:2"},
        {"set with empty value writes a flag", "b:1", [](auto& p) { p.SetParam("nm", ""); }, "b:1;nm"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TParametersString params(row.text);
        row.edit(params);
        EXPECT_EQ(params.Text, row.expected);
    }
    TParametersString roundTrip;
    // The value ends in a separator, which must be escaped as well or the last character would be
    // lost on reading.
    roundTrip.AddParam("cmd", "a;b;");
    EXPECT_EQ(roundTrip.GetParam("cmd"), "a;b;");
}

TEST(ParamStringTest, TakeAndPut)
{
    // Each key is taken once and goes away even when its value is unusable, as with w:abc, so the
    // text must be empty at the end.
    TAddParamsString params("to:300;f;x:0;c:Жук;s:;v:1,5;w:abc");
    EXPECT_EQ(params.TakeInt("to", 1), 300);
    EXPECT_TRUE(params.TakeFlag("f"));
    // The first call removed the flag, so the second finds nothing.
    EXPECT_FALSE(params.TakeFlag("f"));
    EXPECT_FALSE(params.TakeBool("x"));
    // An absent key means true here, so a stored 0 is what expresses false. PutFalse below writes
    // by the same rule.
    EXPECT_TRUE(params.TakeBool("absent"));
    EXPECT_EQ(params.TakeChar("c", U'?'), U'Ж');
    EXPECT_EQ(params.TakeStr("s", "def"), "def");
    EXPECT_DOUBLE_EQ(params.TakeFloat("v", 0), 1.5);
    // abc is no number, so the default 2.5 comes back as text, with a decimal comma.
    EXPECT_EQ(params.TakeFloatStr("w", 2.5), "2,5");
    EXPECT_EQ(params.Text, "");

    TAddParamsString out;
    out.PutFlag("a", false);
    out.PutFlag("b", true);
    out.PutFalse("t", true);
    out.PutFalse("u", false);
    out.PutInt("n", 5, 5);
    out.PutInt("m", 6, 5);
    out.PutStr("s", "Abc", "abc");
    out.PutStr("r", "abc", "abc");
    out.PutFloat("f", 1.5, 1.5);
    out.PutFloat("g", 2.25, 1.5);
    // Compared as a number, 1,50 equals the default 1.5 and is left out, while 2,0 differs and is
    // written exactly as given. The junk value passed to PutFloatStr2 leaves no item.
    out.PutFloatStr("h", "1,50", 1.5);
    out.PutFloatStr("k", "2,0", 1.5);
    out.PutFloatStr2("z", "junk", 1.5);
    EXPECT_EQ(out.Text, "b;u:0;m:6;s:Abc;g:2,25;k:2,0");
    // TakeBool and PutFalse round-trip.
    TAddParamsString back(out.Text);
    EXPECT_TRUE(back.TakeBool("t"));
    EXPECT_FALSE(back.TakeBool("u"));
}

// Settings text and the port state expected after it is applied. channelDefault is passed on as
// the last argument: it lets the channel number decide about the echo when the text does not.
struct PortCase {
    const char* name;
    std::string text;
    bool channelDefault;
    int channel;  // 0 plain port, else a shared port on this channel
    std::int32_t baud;
    std::int32_t dataBits;
    std::uint8_t parity;
    std::uint8_t stopBits;
    bool lineMode;
    bool mirror;
};

TEST(ParamStringTest, SetComPortParamsTable)
{
    // Port start values: 2400, 8, none, one stop bit, no mode flag, no echo.
    const std::vector<PortCase> rows = {
        {"b wins over baud", "b:9600;baud:4800", false, 0, 9600, 8, 0, 0, false, false},
        {"baud when b absent", "baud:4800", false, 0, 4800, 8, 0, 0, false, false},
        {"b not a number keeps speed", "b:fast;baud:4800", false, 0, 2400, 8, 0, 0, false, false},
        {"data bits", "d:7", false, 0, 2400, 7, 0, 0, false, false},
        {"parity even", "p:e", false, 0, 2400, 8, core::kParityEven, 0, false, false},
        {"parity letters by first character", "p:odd", false, 0, 2400, 8, core::kParityOdd, 0, false, false},
        {"upper-case parity ignored", "p:E", false, 0, 2400, 8, 0, 0, false, false},
        {"two stop bits", "s:2", false, 0, 2400, 8, 0, core::kStopBitsTwo, false, false},
        {"1,5 stop bits", "s:1,5", false, 0, 2400, 8, 0, core::kStopBitsOnePointFive, false, false},
        {"1.5 stop bits", "s:1.5", false, 0, 2400, 8, 0, core::kStopBitsOnePointFive, false, false},
        {"bad stop bits ignored", "s:3", false, 0, 2400, 8, 0, 0, false, false},
        {"lsb 0 sets mode flag", "lsb:0", false, 0, 2400, 8, 0, 0, true, false},
        {"lsb 1 beats sbh", "lsb:1;sbh", false, 0, 2400, 8, 0, 0, false, false},
        {"sbh sets mode flag", "sbh", false, 0, 2400, 8, 0, 0, true, false},
        {"m sets echo", "m", false, 0, 2400, 8, 0, 0, false, true},
        {"hm sets echo", "hm", false, 0, 2400, 8, 0, 0, false, true},
        {"nm beats m", "m;nm", false, 0, 2400, 8, 0, 0, false, false},
        {"channel default: channel 1 echoes", "", true, 1, 2400, 8, 0, 0, false, true},
        {"channel default: channel 2 does not", "", true, 2, 2400, 8, 0, 0, false, false},
        {"channel default: channel 3 does not", "", true, 3, 2400, 8, 0, 0, false, false},
        {"no channel default keeps echo off", "", false, 1, 2400, 8, 0, 0, false, false},
    };
    for (const PortCase& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<core::TComPort> port;
        if (row.channel == 0) {
            port = std::make_unique<core::TComPort>();
        } else {
            port = std::make_unique<core::TSharedComPort>();
            // The channel must be known before the text is applied, since the echo default depends
            // on it: channel 1 echoes, 2 and 3 do not.
            port->SetChannelNumber(row.channel);
        }
        SetComPortParamsStr(*port, row.text, row.channelDefault);
        EXPECT_EQ(port->BaudRate(), row.baud);
        EXPECT_EQ(port->DataBits(), row.dataBits);
        EXPECT_EQ(port->Parity(), row.parity);
        EXPECT_EQ(port->StopBits(), row.stopBits);
        EXPECT_EQ(port->LineModeFlag(), row.lineMode);
        EXPECT_EQ(port->HasMirror(), row.mirror);
    }
}

TEST(ParamStringTest, ParseAndBuildLineParams)
{
    const TLineParams defaults{9600, 8, 0, 0, true};
    // Line keys are taken out wherever they stand; other items stay in Rest in their old order.
    // The last field of TLineParams is the echo, which nm turns off.
    const TParsedLineParams parsed = ParseAddParams("b:4800;to:300;p:e;s:2;nm;d:7;x", defaults);
    EXPECT_EQ(parsed.Values, (TLineParams{4800, 7, core::kParityEven, core::kStopBitsTwo, false}));
    EXPECT_EQ(parsed.Rest, "to:300;x");

    // Unusable parity and stop-bit values fall back to the defaults, and their items are still
    // removed from the rest.
    const TParsedLineParams plain = ParseAddParams("to:1;p:q;s:x", defaults);
    EXPECT_EQ(plain.Values, defaults);
    EXPECT_EQ(plain.Rest, "to:1");

    // Old line items are dropped first, then settings that differ from the defaults are appended.
    // Nothing differs here, so b:1 and nm vanish without a replacement.
    EXPECT_EQ(BuildAddParams("b:1;to:300;nm", defaults, defaults), "to:300");
    EXPECT_EQ(BuildAddParams("to:300", parsed.Values, defaults), "to:300;nm;b:4800;d:7;p:e;s:2");
    // A stale duplicate of a line key does not survive a rewrite.
    EXPECT_EQ(BuildAddParams("b:1;b:2", defaults, defaults), "");
}

TEST(ParamStringTest, LineParamHelpers)
{
    // Stop bits are stored as codes: 0 is one, 1 is two and 2 is one and a half. The final false
    // adds [nm].
    EXPECT_EQ(FormatLineParams({9600, 8, 0, 0, true}), "9600, 8, N, 1");
    EXPECT_EQ(FormatLineParams({4800, 7, 4, 2, false}), "4800, 7, E, 1.5, [nm]");
    EXPECT_EQ(ParityFromLetter(U'o', 9), 3);
    // The letters are case-sensitive, so a capital O gives the fallback; 9 is no valid code and
    // cannot be mistaken for a parsed result.
    EXPECT_EQ(ParityFromLetter(U'O', 9), 9);
    EXPECT_EQ(ParityLetter(2), 's');
    EXPECT_EQ(StopBitsFromText("1,5", 9), 2);
    EXPECT_EQ(StopBitsFromText("", 9), 9);
    EXPECT_EQ(StopBitsText(1), "2");
}

}  // namespace
}  // namespace serial
