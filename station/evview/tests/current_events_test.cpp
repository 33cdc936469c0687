// "События за смену": the shift files' records, a data package, the quick
// filter and search, and the view password.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/events/event_enumeration.h"
#include "data/events/event_file_header.h"
#include "data/events/event_transfer.h"
#include "platform/os/file_stream.h"
#include "platform/os/tests/test_folder.h"
#include "data/report/tests/recording_output.h"
#include "station/evview/current_events.h"
#include "station/evview/event_protocol.h"
#include "station/evview/record_printer.h"
#include "station/evview/tests/journal_fixture.h"

namespace station::ev {
namespace {

using testing::At;
using testing::TJournalBuilder;

const rtl::Currency kCurPrice = rtl::Currency::FromDouble(50);

// Records of a shift file, without the journal's head.
std::string CurShiftRecords(int shift)
{
    // The day of month equals the shift number, so a row's time alone tells which shift was
    // loaded. The four records get types 17, 1, 1, 1. The first argument of Output differs in all
    // three sales, while the last two share the time 10:00, which gives the search by time a tie
    // to resolve.
    TJournalBuilder j(false);
    j.StartShift(At(shift, 8), shift);
    j.Output(At(shift, 9), 1, 1, 92, 10000, kCurPrice);
    j.Output(At(shift, 10), 3, 2, 95, 20000, kCurPrice);
    j.Output(At(shift, 10), 2, 1, 92, 5000, kCurPrice);
    return j.Stream().Data();
}

// The stream is a local that is gone on return, so the enumeration must not need it after
// construction. The true passed here goes with that; a walk whose stream outlives it can pass
// false.
std::unique_ptr<data::TEventStreamEnumeration> CurOver(const std::string& bytes)
{
    rtl::TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Writing leaves the position at the end, so it goes back to the first record before the
    // enumeration takes the stream.
    s.SetPosition(0);
    return std::make_unique<data::TSimpleEventStreamEnumeration>(&s, true, s.Size(), 0x40001);
}

// Wires the window's logic to scripted answers and recorded messages. The host's callbacks capture
// this, so a bed has to stay where it was built. Member order matters too: folder is set before
// password uses its path, and cur comes last, so it is destroyed before the printer, filter and
// password it was given.
struct TCurBed {
    explicit TCurBed(const std::string& name)
        : folder(os::testing::FreshTestFolder("curevents_" + name)),
          filter({}, {}),
          password(folder + "/ep.xz0", "12345")
    {
        TCurEventsHost host;
        // hasPrevious is read at each call, so a test can take the previous shift away between two
        // loads. Null stands for a shift without a file.
        host.shiftRecords = [this](bool previous) -> std::unique_ptr<data::TEventStreamEnumeration> {
            if (previous && !hasPrevious)
                return nullptr;
            return CurOver(CurShiftRecords(previous ? 1 : 2));
        };
        host.printer = &printer;
        // Each prompt is logged as "caption|prompt" and takes the next entry of typed_. With the
        // queue empty the answer is nullopt, which means the dialog was cancelled.
        host.askPassword = [this](const std::string& caption, const std::string& prompt) {
            asked.push_back(caption + "|" + prompt);
            std::optional<std::string> typed;
            if (!typed_.empty()) {
                typed = typed_.front();
                typed_.erase(typed_.begin());
            }
            return typed;
        };
        // Information and errors share one list in order of arrival; the caption in front tells
        // them apart.
        host.info = [this](const std::string& t, const std::string& c) { messages.push_back(c + ": " + t); };
        host.error = [this](const std::string& t, const std::string& c) { messages.push_back(c + ": " + t); };
        // The dialog is accepted each time. With byRow set the value is a row number, otherwise a
        // date and time as a double.
        host.findEvent = [this](bool& byRow, double& value) {
            byRow = found.first;
            value = found.second;
            return true;
        };
        cur = std::make_unique<TCurEventsLogic>(host, filter, password);
    }
    // Walks the table to its end and leaves the cursor there, so read the current row before
    // calling this, or go back with First afterwards.
    std::vector<int> Column(const char* field)
    {
        std::vector<int> out;
        for (cur->Events().First(); !cur->Events().Eof(); cur->Events().Next())
            out.push_back(cur->Events().FieldByName(field).AsInteger());
        return out;
    }
    int Current(const char* field) { return cur->Events().FieldByName(field).AsInteger(); }

    std::string folder;
    TDsRecordPrinter printer;
    TEventFilterLogic filter;
    TViewPassword password;
    bool hasPrevious = true;
    std::vector<std::optional<std::string>> typed_;
    std::vector<std::string> asked, messages;
    std::pair<bool, double> found{false, 0};
    std::unique_ptr<TCurEventsLogic> cur;
};

TEST(CurrentEvents, CurrentAndPreviousShift)
{
    TCurBed bed("shifts");
    bed.cur->LoadShift(false);
    EXPECT_EQ(bed.cur->Caption(), kCurrentShiftCaption);
    EXPECT_EQ(bed.cur->CountText(), "Событий: 4");
    EXPECT_EQ(bed.Column("RecType"), (std::vector<int>{17, 1, 1, 1}));
    EXPECT_EQ(bed.Column("RecID"), (std::vector<int>{1, 2, 3, 4}));
    bed.cur->Events().First();
    EXPECT_EQ(bed.cur->Events().FieldByName("Time").AsDateTime().Value(), At(2, 8).Value());
    bed.cur->Events().Next();
    const std::string descr = bed.cur->Events().FieldByName("Description").AsString();
    // The printed text, an empty line, the XML form.
    TDsRecordPrinter expected;
    // A second enumeration over the same bytes gives the expected text independently of the
    // window. The first Next skips the shift start, the second returns the sale shown in row 2.
    auto records = CurOver(CurShiftRecords(2));
    records->Next();
    auto output = records->Next();
    expected.PrintRecord(*output);
    std::string xml;
    output->PrintToXml(xml);
    EXPECT_EQ(descr, expected.GetText() + "\r\n\r\n" + xml);
    EXPECT_FALSE(bed.cur->Events().FieldByName("TypeName").AsString().empty());
    EXPECT_FALSE(bed.cur->Events().FieldByName("ObjectName").AsString().empty());

    // The toggle reloads by itself: the first row's time moves from day 2 to day 1 without another
    // LoadShift.
    bed.cur->TogglePrevious();
    EXPECT_TRUE(bed.cur->Previous());
    EXPECT_EQ(bed.cur->Caption(), kPreviousShiftCaption);
    bed.cur->Events().First();
    EXPECT_EQ(bed.cur->Events().FieldByName("Time").AsDateTime().Value(), At(1, 8).Value());
    // Without a previous-shift file the list is empty.
    bed.hasPrevious = false;
    bed.cur->LoadShift(true);
    EXPECT_TRUE(bed.cur->Events().IsEmpty());
    EXPECT_EQ(bed.cur->CountText(), "Событий: 0");
}

TEST(CurrentEvents, QuickFilterAndSearchByRowAndTime)
{
    // recId is the record under the cursor after the action, rows the number of rows then left in
    // the table.
    struct Case {
        const char* name;
        std::function<void(TCurBed&)> act;
        int recId;
        int rows;
    };
    // A row number loses its fraction, so 3.9 finds row 3. A time finds the last row not later
    // than it: 9:30 gives record 2 (9:00), and 10:00 gives record 4, the later of the two equal
    // ones. A time before all rows falls back to the first. Filtering may move the cursor: mode 4
    // started on record 4 ends on record 3.
    const Case cases[] = {
        {"object of row 2", [](TCurBed& b) { b.cur->Events().Locate("RecID", rtl::Variant(2), {}); b.cur->QuickFilter(1); }, 2, 1},
        {"type of row 3", [](TCurBed& b) { b.cur->Events().Locate("RecID", rtl::Variant(3), {}); b.cur->QuickFilter(2); }, 3, 3},
        {"all pumps from row 4", [](TCurBed& b) { b.cur->Events().Locate("RecID", rtl::Variant(4), {}); b.cur->QuickFilter(4); }, 3, 3},
        {"by row", [](TCurBed& b) { b.found = {true, 3.9}; b.cur->Find(); }, 3, 4},
        {"by time between rows", [](TCurBed& b) { b.found = {false, At(2, 9, 30).Value()}; b.cur->Find(); }, 2, 4},
        {"by time equal to two rows", [](TCurBed& b) { b.found = {false, At(2, 10).Value()}; b.cur->Find(); }, 4, 4},
        {"by time before all", [](TCurBed& b) { b.found = {false, At(1, 0).Value()}; b.cur->Find(); }, 1, 4},
        {"by time after all", [](TCurBed& b) { b.found = {false, At(9, 0).Value()}; b.cur->Find(); }, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index makes the folder name unique. It is found by pointer distance, so c has
        // to remain a reference into the array.
        TCurBed bed(std::string("quick") + std::to_string(&c - cases));
        bed.cur->LoadShift(false);
        c.act(bed);
        // The cursor is checked first because Column moves it.
        EXPECT_EQ(bed.Current("RecID"), c.recId);
        EXPECT_EQ(bed.Column("RecID").size(), static_cast<std::size_t>(c.rows));
    }
}

// A package file as the station writes them: the transfer form of an event
// stream with its header.
std::string WritePackage(const std::string& folder, const std::string& records)
{
    rtl::TMemoryStream stream;
    // The header carries day 2 whatever records follow. The package test passes records of shift 5
    // and expects day 5, so the times shown come from the records.
    const std::string head = data::NewEventFileHeader(1, 2, At(2, 8)).ToBytes();
    stream.WriteBuffer(head.data(), static_cast<std::int64_t>(head.size()));
    stream.WriteBuffer(records.data(), static_cast<std::int64_t>(records.size()));
    const std::string path = folder + "/package.ds";
    // The file object is destroyed on return, so the package is closed before a caller opens it.
    os::TFileStream file(path, os::fmCreate);
    data::CompressEventStream(stream, file);
    return path;
}

TEST(CurrentEvents, DataPackageOpensAndMalformedOnesAreRefused)
{
    TCurBed bed("package");
    bed.cur->LoadShift(false);
    const std::string path = WritePackage(bed.folder, CurShiftRecords(5));
    ASSERT_TRUE(bed.cur->OpenPackage(path));
    EXPECT_EQ(bed.cur->Caption(), "package.ds");
    EXPECT_EQ(bed.Column("RecType"), (std::vector<int>{17, 1, 1, 1}));
    bed.cur->Events().First();
    EXPECT_EQ(bed.cur->Events().FieldByName("Time").AsDateTime().Value(), At(5, 8).Value());

    std::string good;
    {
        std::ifstream in(path, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Bad {
        const char* name;
        std::string bytes;
    };
    std::string flipped = good;
    // XOR with a nonzero value is certain to change the byte, and the length stays the same, so
    // only the content is damaged.
    flipped[good.size() / 2] ^= 0x5A;
    const Bad bads[] = {
        {"empty", ""},
        {"text", "hello, this is not a package"},
        {"cut short", good.substr(0, 20)},
        {"cut in the data", good.substr(0, good.size() - 7)},
        {"damaged compressed bytes", flipped},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.name);
        const std::string bad = bed.folder + "/bad.ds";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before OpenPackage reads them. Truncation removes the previous case's content.
        std::ofstream(bad, std::ios::binary | std::ios::trunc) << b.bytes;
        bed.messages.clear();
        EXPECT_FALSE(bed.cur->OpenPackage(bad));
        ASSERT_EQ(bed.messages.size(), 1u);
        // rfind with position 0 tests for a prefix; the reason after the colon may differ from
        // case to case.
        EXPECT_EQ(bed.messages[0].rfind("Ошибка: Файл " + bad + " не является пакетом данных: ", 0), 0u)
            << bed.messages[0];
        // The window keeps what it showed.
        EXPECT_EQ(bed.cur->Caption(), "package.ds");
        EXPECT_EQ(bed.cur->Events().RecordCount(), 4);
    }
    EXPECT_FALSE(bed.cur->OpenPackage(bed.folder + "/absent.ds"));
}

TEST(CurrentEvents, ViewCheckAndPasswordChange)
{
    TCurBed bed("password");
    // The check needs only askPassword from the host, so the other callbacks stay unset.
    TCurEventsHost host;
    host.askPassword = [](const std::string&, const std::string&) { return std::optional<std::string>(); };
    EXPECT_FALSE(CheckViewPassword(host, bed.password)) << "cancelled";
    host.askPassword = [](const std::string&, const std::string&) { return std::optional<std::string>("12345"); };
    EXPECT_TRUE(CheckViewPassword(host, bed.password));

    // "Пароль": the check first, then the new one.
    bed.typed_ = {std::string("1"), std::string("x")};
    // The wrong "1" ends the change after one prompt: "x" stays unused in the queue and no
    // password file is written.
    bed.cur->ChangePassword();
    EXPECT_EQ(bed.asked, (std::vector<std::string>{"Авторизация|Введите пароль"}));
    EXPECT_FALSE(std::filesystem::exists(bed.folder + "/ep.xz0"));
    bed.asked.clear();
    bed.typed_ = {std::string("12345"), std::string("новый")};
    bed.cur->ChangePassword();
    EXPECT_EQ(bed.asked, (std::vector<std::string>{"Авторизация|Введите пароль", "Смена пароля|Введите новый пароль"}));
    // The list was not cleared after the refused attempt, so a single message also shows that the
    // refusal reported nothing.
    EXPECT_EQ(bed.messages, (std::vector<std::string>{"Информация: Пароль сохранен"}));
    EXPECT_TRUE(bed.password.Check("новый"));
    EXPECT_FALSE(bed.password.Check("12345"));
    // An empty new password restores the initial one given to the constructor, "12345".
    bed.typed_ = {std::string("новый"), std::string("")};
    bed.cur->ChangePassword();
    EXPECT_EQ(bed.messages.back(), "Информация: Пароль сброшен в начальное состояние");
    EXPECT_TRUE(bed.password.Check("12345"));
}

TEST(CurrentEvents, ProtocolPrintsTheShiftsEvents)
{
    TCurBed bed("protocol");
    bed.cur->LoadShift(false);
    // Printing has to walk the whole table, so the cursor is put on a middle row to show at the
    // end that it was restored.
    ASSERT_TRUE(bed.cur->Events().Locate("RecID", rtl::Variant(3), {}));
    // The recording scope must exist before the protocol is shown, since it collects the pages.
    report::testing::TRecordingOutputScope output;
    ShowEventProtocol(bed.cur->Events(), TEventProtocol::CurrentShift);
    ASSERT_EQ(output.output->shown.size(), 1u);
    std::string all;
    for (const auto& page : output.output->shown[0].pages)
        for (const auto& line : page)
            all += line + "\n";
    // The dose total 35 is 10000 + 20000 + 5000 thousandths. The two times belong to the shift
    // start and to the pair of sales at 10:00.
    for (const std::string expected : {"РМ", "Время", "Событие", "Объект", "Доза", "2.12 08:00:00", "2.12 10:00:00",
                                       "ИТОГО ПО ДОЗЕ:", "35"})
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    EXPECT_EQ(bed.Current("RecID"), 3);
}

}  // namespace
}  // namespace station::ev
