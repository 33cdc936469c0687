// What the devices' side hands the warehouse program, malformed: a terminal
// library's records and error texts (an in-process function table), and a
// VP-6F scale's replies and data bytes (a port that plays them back).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/channels/com_port.h"
#include "platform/abi/dct_driver_abi.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"
#include "warehouse/stock/scales/dct_interfaces.h"
#include "warehouse/stock/scales/dct_module.h"
#include "warehouse/stock/scales/vp6f_driver.h"
#include "warehouse/stock/scales/vp6f_frame.h"

namespace warehouse {
namespace device_answers_test {
namespace {

// ---- the terminal library ----

struct Record {
    const char* text;  // nullptr: a null text
    // Handed to the callback apart from the text, so a record can hold a zero byte or pair a null
    // text with a length of 5.
    std::size_t length;
    double quantity;
};

// The script of one library call: the records to deliver, the result to return after them and the
// text for that result. The cases fill it by position, so the order of the fields matters.
struct Library {
    std::vector<Record> records;
    std::int32_t result = 0;
    std::string errorText;  // written as is, a terminator only when it holds one
    int calls = 0;
};

// The library's functions are plain function pointers and find their script here. It has to be set
// before a driver calls them, and one script is in use at a time.
Library* g_library = nullptr;

// Delivers the whole list whatever the callback did with a record, and returns the result last. A
// failing result therefore comes after the records, as in a session that breaks off late.
std::int32_t Enumerate(std::int32_t, NrDctEnumProc callback, void* context, std::int32_t)
{
    ++g_library->calls;
    for (const Record& r : g_library->records)
        callback(context, r.text, static_cast<std::uint32_t>(r.length), r.quantity);
    return g_library->result;
}

std::int32_t EnumerateEx(std::int32_t, NrDctEnumProcEx callback, void* context, std::int32_t)
{
    ++g_library->calls;
    for (const Record& r : g_library->records)
        callback(context, r.text, static_cast<std::uint32_t>(r.length), r.quantity, 1);
    return g_library->result;
}

// Copies no more than the capacity and adds no terminator. An empty text leaves the buffer as the
// caller prepared it, which is the case where the driver uses its own text for the code.
std::int32_t ErrorText(std::int32_t, std::int32_t*, char* buffer, std::uint32_t capacity)
{
    std::memcpy(buffer, g_library->errorText.data(), std::min<std::size_t>(capacity, g_library->errorText.size()));
    return 0;
}

// An empty error with code 0 means that the reading raised no driver error.
struct Outcome {
    std::vector<std::string> texts;
    std::string error;
    std::int32_t code = 0;
};

// Runs one reading through a real TDctDriver over the scripted functions and gathers what reached
// the receiver and what was raised.
Outcome Read(Library& library, int version, bool extended, const std::function<void(const std::string&)>& receiver = {})
{
    g_library = &library;
    NrDctFunctionTable table{};
    table.header.size = sizeof table;
    table.version = version;
    table.enumerate = &Enumerate;
    // Set for version 1 as well, so that a refusal of the extended reading must come from the
    // version and not from a null pointer.
    table.enumerateEx = &EnumerateEx;
    TDctDriver driver(1, 1, &table, &ErrorText);
    Outcome o;
    auto take = [&](const std::string& text) {
        // Stored before the receiver runs, so a text whose receiver throws is still on record.
        o.texts.push_back(text);
        if (receiver) receiver(text);
    };
    try {
        if (extended)
            driver.EnumDataEx(false, [&](const std::string& t, double, double) { take(t); });
        else
            driver.EnumData(false, [&](const std::string& t, double) { take(t); });
    } catch (const EDctDriverError& e) {
        o.error = e.what();
        o.code = e.ErrorCode();
    }
    g_library = nullptr;
    return o;
}

TEST(TerminalLibraryAnswers, MalformedRecordsAndErrorTexts)
{
    struct Case {
        const char* what;
        Library library;
        int version;
        bool extended;
        std::vector<std::string> texts;
        std::int32_t code;
        std::string error;
    };
    // Ten bytes more than the driver's buffer, so the copy fills it to the last byte and no
    // terminator fits.
    const std::string unterminated(kDctErrorBufferSize + 10, 'x');
    // The literal "46\0" "00" is split because "\000" would be read as a single octal escape,
    // giving three bytes instead of five. The error text is built with its length of 14 to carry
    // the zero and the junk after it, and the expected text ends at that zero.
    const std::vector<Case> cases = {
        {"a null text is passed over", {{{nullptr, 5, 1}, {"4600000000015", 13, 2}}, 0, "", 0}, 1, false,
         {"4600000000015"}, 0, ""},
        {"a zero inside a text is kept", {{{"46\0" "00", 5, 1}}, 0, "", 0}, 1, false, {std::string("46\0" "00", 5)}, 0,
         ""},
        {"code page bytes arrive as UTF-8", {{{"\xCC\xEE\xEB\xEE\xEA\xEE", 6, 1}}, 0, "", 0}, 1, false, {"Молоко"}, 0,
         ""},
        {"the library's error text", {{}, -6, std::string("\xCD\xE5\xF2 \xF1\xE2\xFF\xE7\xE8\0junk", 14), 0}, 1,
         false, {}, -6, "Нет связи"},
        {"no error text: the code's own", {{}, -8, "", 0}, 1, false, {}, -8,
         "Файл данных отсутствует или задан неверно."},
        {"a code the host does not know", {{}, -77, "", 0}, 1, false, {}, -77, "Ошибка ТСД -77"},
        {"an error text without its terminator stops at the buffer", {{}, -1, unterminated, 0}, 1, false, {}, -1,
         std::string(kDctErrorBufferSize, 'x')},
        {"the extended reading on a table of version 1", {{{"4600000000015", 13, 1}}, 0, "", 0}, 1, true, {},
         kDctErrNotSupported, "Терминал не поддерживает эту функцию"},
        {"records before a failure still arrive", {{{"1", 1, 1}, {"2", 1, 1}}, -4, "", 0}, 2, true, {"1", "2"}, -4,
         "Ошибка открытия сеанса связи."},
    };
    // A copy is taken because Read needs a library it can change: the functions count their calls
    // in it.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Read(c.library, c.version, c.extended);
        EXPECT_EQ(o.texts, c.texts);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.error, c.error);
        // An extended reading on a version 1 table is refused before the library is entered, hence
        // no call at all.
        EXPECT_EQ(c.library.calls, c.extended && c.version < 2 ? 0 : 1);
    }
}

TEST(TerminalLibraryAnswers, WhatTheReceiverThrowsIsRaisedOnceTheLibraryHasReturned)
{
    // The result of -6 would raise a driver error by itself. The test expects the receiver's
    // exception in its place.
    Library library{{{"1", 1, 1}, {"!", 1, 1}, {"3", 1, 1}}, -6, "", 0};
    g_library = &library;
    NrDctFunctionTable table{};
    table.header.size = sizeof table;
    table.version = 2;
    table.enumerate = &Enumerate;
    TDctDriver driver(1, 1, &table, nullptr);
    std::vector<std::string> seen;
    // The library goes on to deliver "3" after the receiver has thrown on "!". The driver must
    // hold the exception, drop that record, and throw once the enumeration has returned.
    EXPECT_THROW(driver.EnumData(false,
                                 [&](const std::string& t, double) {
                                     seen.push_back(t);
                                     if (t == "!") throw std::runtime_error("stop");
                                 }),
                 std::runtime_error);
    g_library = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "!"})) << "nothing after the failure, the library's code unseen";
    EXPECT_EQ(library.calls, 1);
}

// ---- the VP-6F scale ----

class RepliesPort final : public core::TComPort {
public:
    explicit RepliesPort(std::string replies) : replies_(std::move(replies)) {}
    ~RepliesPort() override { Close(); }
    // Plays the replies back in order, giving fewer bytes than asked, down to none, when they run
    // out. That shortage is how the tests express silence, and at_ never passes the end, so the
    // subtraction can't wrap.
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), replies_.size() - at_);
        std::memcpy(buffer, replies_.data() + at_, n);
        at_ += n;
        return static_cast<std::int32_t>(n);
    }
    // Reports everything as sent and keeps nothing: these tests look at how replies are handled,
    // not at what is written.
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    bool IsOpened() const override { return true; }
    void Close() override {}
    void FreeHandle() override {}
    void Init() override {}
    void Flush() override {}
    void AcquireExclusiveAccess(bool) override { ++held; }
    void ReleaseExclusiveAccess() override { --held; }
    // Goes up with each acquire and down with each release, so zero after a call means that the
    // two were balanced, also when the call threw.
    int held = 0;

private:
    std::string replies_;
    std::size_t at_ = 0;
};

// Builds a string from numbers because a plain literal would end at its first zero byte, and zero
// is a meaningful reply here.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

TEST(Vp6fReplies, MalformedRepliesAreRefusedWithTheirTextAndTheLineIsReleased)
{
    const std::string ok = Bytes({1, 1});                   // address answered, command taken
    const std::string format = ok + Bytes({1, 30, 0x10});   // label B, 30 mm
    // Encoded for position 3, the one the successful case asks for and then finds in PLUNumber.
    const std::string ware = vp6f::EncodeWareFrame(
        MakeWare(3, 0, 22, 1234, 12.34, 0.05, rtl::EncodeDate(2027, 1, 15), "Сыр", "Росс."));
    struct Case {
        const char* what;
        std::string replies;
        std::int32_t position;
        std::string error;  // a part of the text; empty: read
    };
    // A reading has two exchanges: address, command and label format first, then address, command,
    // position, ware and an end byte. The cases break off at successive points of this order. With
    // a 90 mm label the limit is 102, so position 103 is refused after the first exchange.
    const std::vector<Case> cases = {
        {"a silent scale", "", 3, "Весы не отвечают на запросы"},
        {"the preset reply is none", Bytes({0xFF}), 3, "Весы не отвечают на запросы"},
        {"the command refused", Bytes({1, 0}), 3, "Весы не готовы к приему данных"},
        {"the command answered with another byte", Bytes({1, 7}), 3, "Весы не отвечают на запросы"},
        {"the label format cut short", ok + Bytes({1}), 3, "Весы не отвечают на запросы"},
        {"the label format without its end", ok + Bytes({1, 30, 0}), 3, "Весы не отвечают на запросы"},
        {"a label type the scale cannot have", ok + Bytes({7, 30, 0x10}), 3,
         "Весы сообщили неизвестный формат этикетки (тип 7, 30 мм)"},
        {"a label shorter than any", ok + Bytes({1, 12, 0x10}), 3, "неизвестный формат этикетки (тип 1, 12 мм)"},
        {"a position past the format's limit", ok + Bytes({1, 90, 0x10}), 103, "выходит за пределы диапазона (1 - 102)"},
        {"the position refused", format + ok + Bytes({0}), 3, "Весы не готовы к приему данных"},
        {"the ware cut short", format + ok + Bytes({1}) + ware.substr(0, 30), 3, "Весы не отвечают на запросы"},
        {"the ware without its end", format + ok + Bytes({1}) + ware + Bytes({0x11}), 3, "Весы не отвечают на запросы"},
        {"a whole ware", format + ok + Bytes({1}) + ware + Bytes({0x10}), 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<RepliesPort>(c.replies);
        // Taken before the port moves into the driver, which then owns it. The reference is good
        // for as long as the driver lives, so held has to be checked inside the loop.
        RepliesPort& port = *owned;
        TVP6FDriver driver("PortNumber:1;BaudRate:9600", std::move(owned));
        TWareParams read;
        std::string error;
        try {
            driver.GetWareParams(c.position, read);
        } catch (const rtl::Exception& e) {
            error = e.what();
        }
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(read.PLUNumber, c.position);
            EXPECT_EQ(read.NameFirst, "Сыр");
        } else {
            // A part of the text is enough, so the cases needn't repeat the full message.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        EXPECT_EQ(port.held, 0) << "the line is released";
    }
}

TEST(Vp6fReplies, WrittenDataRefusedOrUnansweredIsAnError)
{
    const std::string ok = Bytes({1, 1});
    struct Case {
        const char* what;
        std::string replies;
        std::string error;
    };
    // The byte after the data decides: 0x10 is acceptance, 0 a refusal, and another value such as
    // 1 counts as no answer, just like silence.
    const std::vector<Case> cases = {
        {"taken", ok + Bytes({0x10}), ""},
        {"refused", ok + Bytes({0}), "Ошибка в приеме данных весами"},
        {"another byte", ok + Bytes({1}), "Весы не отвечают на запросы"},
        {"silence after the data", ok, "Весы не отвечают на запросы"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<RepliesPort>(c.replies);
        RepliesPort& port = *owned;
        TVP6FDriver driver("PortNumber:1;BaudRate:9600", std::move(owned));
        std::string error;
        try {
            driver.SetLabelFormat("LabelType:1;LabelLength:30");
        } catch (const rtl::Exception& e) {
            error = e.what();
        }
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        // Checked after failures as well, since a line left held would block later users of the
        // port.
        EXPECT_EQ(port.held, 0);
    }
}

}  // namespace
}  // namespace device_answers_test
}  // namespace warehouse
