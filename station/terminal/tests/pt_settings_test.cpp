// The terminal's parameters, style and texts as their files give them, the
// screens' geometry, the entry pads' rules and the frame protocol.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/text/ini_sections.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_entry.h"
#include "station/terminal/pt_frames.h"
#include "station/terminal/pt_settings.h"

namespace st = station::terminal;

namespace {

// Names the folder after the running test, so it can be called only from inside a test body:
// outside one, current_test_info() is null. Callers append file names directly, so the returned
// path has to end in a separator.
std::string Folder()
{
    return os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Takes UTF-8, as the literals here are written, and replaces any earlier file at the path. Binary
// mode keeps each "\r\n" exactly as given. The temporary stream is closed at the end of the
// statement, so a load on the next line sees the whole text.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << rtl::codec::FromUtf8(text);  // 1251 on disk
}

TEST(PtParams, KeysOfTheFileAndTheirRules)
{
    // A row states every checked field, so a key that disturbs another one is noticed too.
    // UseTickets keeps 2, turns "yes" and the out-of-range 7 into 1, and gives 0 for an empty
    // value or "нет". Timeouts that are too small are raised: 1000 becomes 5000 and 100 becomes
    // 2000. The PIN "x12" stays unset rather than becoming 12, and of two ShortTimeout lines the
    // first, 7, counts.
    struct Case {
        const char* text;
        std::int32_t useTickets, tiFinal, tiRbt;
        std::optional<std::int32_t> admin, op;
        std::string ecrName;
        bool allowFuelSelection;
        std::int32_t shortTimeout;
    } cases[] = {
        {"", 0, 20000, 5000, std::nullopt, std::nullopt, "Платежный терминал", false, 10},
        {"UseTickets=2", 2, 20000, 5000, {}, {}, "Платежный терминал", false, 10},
        {"UseTickets=yes", 1, 20000, 5000, {}, {}, "Платежный терминал", false, 10},
        {"UseTickets=7", 1, 20000, 5000, {}, {}, "Платежный терминал", false, 10},
        {"UseTickets=", 0, 20000, 5000, {}, {}, "Платежный терминал", false, 10},
        {"UseTickets=нет", 0, 20000, 5000, {}, {}, "Платежный терминал", false, 10},
        {"TiFinalTimeout=1000\r\nTiRbtTimeout=100", 0, 5000, 2000, {}, {}, "Платежный терминал", false, 10},
        {"ServiceModeAdminPin=4711\nServiceModeOperatorPin=x12", 0, 20000, 5000, 4711, {}, "Платежный терминал",
         false, 10},
        {"EcrOperatorName=\nAllowFuelSelection=1\nShortTimeout=abc", 0, 20000, 5000, {}, {}, "Платежный терминал",
         true, 10},
        {"EcrOperatorName=Иванов\nShortTimeout=7\nShortTimeout=9", 0, 20000, 5000, {}, {}, "Иванов", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object for each row, so nothing read for one row can pass for a default in the
        // next.
        st::TPtParams p;
        p.LoadText(rtl::codec::FromUtf8(c.text));  // the file is 1251
        EXPECT_EQ(p.UseTickets, c.useTickets);
        EXPECT_EQ(p.TiFinalTimeout, c.tiFinal);
        EXPECT_EQ(p.TiRbtTimeout, c.tiRbt);
        EXPECT_EQ(p.ServiceModeAdminPin, c.admin);
        EXPECT_EQ(p.ServiceModeOperatorPin, c.op);
        EXPECT_EQ(p.EcrOperatorName, c.ecrName);
        EXPECT_EQ(p.AllowFuelSelection, c.allowFuelSelection);
        // The key is in seconds and Timeout() answers in milliseconds: ShortTimeout=7 gives 7000,
        // and the unreadable "abc" falls back to 10 s, 10000.
        EXPECT_EQ(p.Timeout(st::kTimeoutShort), c.shortTimeout * 1000);
    }
    st::TPtParams p;
    EXPECT_EQ(p.Timeout(st::kTimeoutVeryShort), 5000);
    EXPECT_EQ(p.DefaultTimeout(), 30000);
    EXPECT_EQ(p.Timeout(st::kTimeoutLong), 120000);
    // An index that is no timeout kind is an error, not a silent default.
    EXPECT_THROW(p.Timeout(4), rtl::Exception);
    // A missing file leaves every default; the file's text is 1251.
    const std::string folder = Folder();
    // 3 is not the default, so the 0 expected after the load shows that Load puts the defaults
    // back first instead of merely leaving the fields alone.
    p.UseTickets = 3;
    p.Load(folder + "none.ini");
    EXPECT_EQ(p.UseTickets, 0);
    Write(folder + "nrpt.ini", "EcrOperatorName=Кассир\r\n");
    p.Load(folder + "nrpt.ini");
    EXPECT_EQ(p.EcrOperatorName, "Кассир");
}

TEST(PtVisualStyle, BadKeysAreLoggedAndSkipped)
{
    const std::string folder = Folder();
    const std::string path = folder + "nrptui.ini";
    // Good keys stand after bad ones on purpose: FontName and Color are still read only if the
    // loader goes on past a line it refuses.
    Write(path,
          "[Style]\r\nButtonStyle.CornerRadius=12\r\nButtonStyle=5\r\nNoSuchKey=1\r\nButtonStyle.Nothing=3\r\n"
          "FontName=Arial\r\nColor=255\r\n");
    std::vector<std::string> lines;
    core::SetLogLevel(core::kLogLevelLog);
    // The hook holds a reference to the local lines, so the previous hook must be back in place
    // before lines goes out of scope.
    core::LogLineHook previous = core::SetOnLogLine([&](const std::string& l) { lines.push_back(l); });
    st::TPtVisualStyle s;
    s.LoadFromIni(path, "Style", false);
    core::SetOnLogLine(previous);
    EXPECT_EQ(s.ButtonStyle.CornerRadius, 12);
    EXPECT_EQ(s.FontName, "Arial");
    EXPECT_EQ(s.Color, 255u);
    // Searches for a part of the line, so whatever the log puts before or after the message does
    // not matter.
    auto logged = [&](const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    // The three messages tell the cases apart: a compound key without its second part, an unknown
    // key, and an unknown part of a known compound key. They are matched letter for letter, so the
    // wording here and in the loader must change together.
    EXPECT_TRUE(logged("Неправильный составной параметр в " + path + ": ButtonStyle"));
    EXPECT_TRUE(logged("Неизвестный параметр в " + path + ": NoSuchKey"));
    EXPECT_TRUE(logged("Неизвестный компонент составого параметра в " + path + ": ButtonStyle.Nothing"));
    // A value that is not a number ends the loading with an error.
    Write(path, "[Style]\r\nFontSize=big\r\n");
    EXPECT_THROW(s.LoadFromIni(path, "Style", false), rtl::Exception);
    // A missing file changes nothing.
    s.FontSize = 99;
    s.LoadFromIni(folder + "none.ini", "Style", false);
    EXPECT_EQ(s.FontSize, 99);
}

// Only the button style's keys are made of two parts; any other key is
// taken by its first part (the settings of a look file written by hand
// were logged as unknown and lost).
TEST(PtVisualStyle, AKeyIsTakenByItsFirstPart)
{
    const std::string path = Folder() + "nrptui.ini";
    // Fields a row does not touch are compared with these defaults, so the table stays right when
    // a default changes.
    const st::TPtVisualStyle d = st::TPtVisualStyle::Defaults(false);
    // In "FontSize.x=30" the part after the dot is ignored and the size becomes 30.
    // "ButtonStyle.CornerRadius.x=12" has one part too many for a compound key, so it is logged
    // and the radius keeps its default.
    struct Case {
        const char* name;
        const char* line;
        std::int32_t fontSize, cornerRadius;
        std::uint32_t color;
        const char* logged;  // "" none
    } cases[] = {
        {"a plain key", "FontSize=30", 30, d.ButtonStyle.CornerRadius, d.Color, ""},
        {"a property with a second part", "FontSize.x=30", 30, d.ButtonStyle.CornerRadius, d.Color, ""},
        {"a colour with two more parts", "Color.a.b=255", d.FontSize, d.ButtonStyle.CornerRadius, 255, ""},
        {"any case", "fontsize.X=31", 31, d.ButtonStyle.CornerRadius, d.Color, ""},
        {"a button style part", "ButtonStyle.CornerRadius=12", d.FontSize, 12, d.Color, ""},
        {"a button style key of three parts", "ButtonStyle.CornerRadius.x=12", d.FontSize,
         d.ButtonStyle.CornerRadius, d.Color, "Неправильный составной параметр в "},
        {"an unknown first part", "NoSuch.FontSize=30", d.FontSize, d.ButtonStyle.CornerRadius, d.Color,
         "Неизвестный параметр в "},
    };
    core::SetLogLevel(core::kLogLevelLog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(path, std::string("[Style]\r\n") + c.line + "\r\n");
        std::vector<std::string> lines;
        // Set and put back within each row, because lines lives only as long as the row. It is
        // restored before the checks, so an ASSERT that leaves the test cannot leave a hook
        // pointing at a dead vector.
        core::LogLineHook previous = core::SetOnLogLine([&](const std::string& l) { lines.push_back(l); });
        st::TPtVisualStyle s;
        s.LoadFromIni(path, "Style", false);
        core::SetOnLogLine(previous);
        EXPECT_EQ(s.FontSize, c.fontSize);
        EXPECT_EQ(s.ButtonStyle.CornerRadius, c.cornerRadius);
        EXPECT_EQ(s.Color, c.color);
        // Keeps just the lines that name this file; other log output must not upset the count
        // below.
        std::vector<std::string> pt;
        for (const std::string& l : lines)
            if (l.find(" в " + path + ": ") != std::string::npos) pt.push_back(l);
        if (*c.logged) {
            // Must be an ASSERT: pt[0] is read next and would be out of bounds for an empty list.
            ASSERT_EQ(pt.size(), 1u) << ::testing::PrintToString(lines);
            EXPECT_NE(pt[0].find(c.logged), std::string::npos) << pt[0];
        } else {
            EXPECT_TRUE(pt.empty()) << ::testing::PrintToString(pt);
        }
    }
}

TEST(PtVisualStyle, TheTemplateReadsBackAsTheDefaults)
{
    const std::string path = Folder() + "nrptui.ini.default";
    for (bool small : {false, true}) {
        SCOPED_TRACE(small);
        const st::TPtVisualStyle d = st::TPtVisualStyle::Defaults(small);
        // Both passes write to the same path, so the second save has to replace the first one's
        // values.
        d.SaveToIni(path, "Style");
        core::TIniSections ini;
        ASSERT_TRUE(core::TIniSections::LoadFile(path, ini));
        EXPECT_EQ(ini.ReadString("Style", "ButtonStyle.OutlineWidth"), small ? "5" : "7");
        EXPECT_EQ(ini.ReadString("Style", "ButtonStyle.Color"), "536870911");
        EXPECT_EQ(ini.ReadString("Style", "FontSize"), small ? "20" : "26");
        st::TPtVisualStyle back;
        // 1 is the default of neither size (20 small, 26 normal), so a match afterwards cannot
        // come from a value left in the object.
        back.FontSize = 1;
        // Loading with the opposite size makes the check sharp: for the small template the other
        // size would give an OutlineWidth of 7, and only the file can supply 5.
        back.LoadFromIni(path, "Style", !small);  // the file's values win over the other size's
        EXPECT_EQ(back.FontSize, d.FontSize);
        EXPECT_EQ(back.ButtonStyle.OutlineWidth, d.ButtonStyle.OutlineWidth);
        EXPECT_EQ(back.FooterHeight, d.FooterHeight);
    }
    // A style that was constructed but never loaded must already resolve to usable button colours.
    const st::TPtButtonColors c = st::TPtVisualStyle().ResolveButtonColors();
    EXPECT_EQ(c.face, st::kClWhite);
    EXPECT_EQ(c.text, st::kClRed);
    EXPECT_EQ(c.outline, st::kClRed);
    EXPECT_EQ(c.disabledOutline, st::kClGray);
}

TEST(PtStrs, LineBreaksTravelAsTwoBackslashes)
{
    const std::string folder = Folder();
    st::TPtStrs s;
    s.SaveToIni(folder + "t.ini", "Strings");
    core::TIniSections ini;
    ASSERT_TRUE(core::TIniSections::LoadFile(folder + "t.ini", ini));
    EXPECT_EQ(ini.ReadString("Strings", "FuelingStartedText"),
              "Не забудьте взять чек!\\\\Без чека вы не сможете произвести возврат в случае необходимости.");
    // Four backslashes in the literal are two in the file, and loading turns that pair into
    // "\r\n".
    Write(folder + "nrptui.ini", "[Strings]\r\nBottomText=Добро\\\\пожаловать\r\nBackText=\r\n");
    st::TPtStrs loaded;
    loaded.LoadFromIni(folder + "nrptui.ini", "Strings");
    EXPECT_EQ(loaded.BottomText, "Добро\r\nпожаловать");
    EXPECT_EQ(loaded.BackText, "<< Назад");  // an empty value keeps the text
}

TEST(PtGeometry, PlacingAndGridsAndCountDown)
{
    // For a free axis the place is the centre: (1000 - 100) / 2 = 450 and (500 - 50) / 2 = 225. At
    // the bottom edge it is 500 - 50 - 10 = 440. An unknown alignment such as 99 lands at the top
    // left, like 5.
    struct Place {
        std::int32_t pw, ph, w, h, margin, align;
        st::TPtPoint at;
    } places[] = {
        {200, 400, 300, 100, 10, 7, {0, 10}},  // clamped to the left edge
        {1000, 500, 100, 50, -1, 8, {874, 424}},
        {1000, 500, 100, 50, 10, 4, {450, 225}},
        {1000, 500, 100, 50, 10, 0, {10, 225}},
        {1000, 500, 100, 50, 10, 3, {450, 440}},
        {1000, 500, 100, 50, 10, 6, {10, 440}},
        {1000, 500, 100, 50, 10, 5, {10, 10}},
        {1000, 500, 100, 50, 10, 99, {10, 10}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.align);
        // The last argument, 26, replaces a margin of -1: 1000 - 100 - 26 = 874 and 500 - 50 - 26
        // = 424. In the first row (200 - 300) / 2 = -50 is raised to 0.
        EXPECT_EQ(st::PlaceInPanel(p.pw, p.ph, p.w, p.h, p.margin, p.align, 26), p.at);
    }
    // 5 buttons, 3 a row: two rows, the second starting at the block's left.
    const std::vector<st::TPtRect> grid = st::ButtonGrid(1000, 500, 5, 3, -1, 10, 100, 200);
    ASSERT_EQ(grid.size(), 5u);
    EXPECT_EQ(grid[0], (st::TPtRect{190, 145, 200, 100}));
    EXPECT_EQ(grid[2], (st::TPtRect{610, 145, 200, 100}));
    EXPECT_EQ(grid[3], (st::TPtRect{190, 255, 200, 100}));
    EXPECT_EQ(grid[4], (st::TPtRect{400, 255, 200, 100}));
    EXPECT_TRUE(st::ButtonGrid(1000, 500, 0, 3, 0, 10, 100, 200).empty());
    // A row length of 0 puts both buttons in one row: 410 wide, starting at 295, so the second is
    // at 295 + 210 = 505.
    EXPECT_EQ(st::ButtonGrid(1000, 500, 2, 0, 5, 10, 100, 200)[1].left, 505);

    // Above a minute the text is minutes and two-digit seconds with the fraction dropped: 61500 is
    // 61 s, "1:01". Exactly 60000 still reads "60". Below a second tenths are shown, and below a
    // tenth, or for a negative time, nothing.
    struct Count {
        std::int64_t ms;
        const char* text;
    } counts[] = {{61500, "1:01"}, {60000, "60"}, {900, "0,9"}, {99, ""}, {-1, ""}, {1000, "1"}, {125000, "2:05"}};
    for (const Count& c : counts) EXPECT_EQ(st::CountDownText(c.ms), c.text) << c.ms;
}

TEST(PtEntry, MoneyAndVolumeEntry)
{
    // 50,00 a litre, no discount.
    const rtl::Currency price = rtl::Currency::FromInt(50);
    auto calc = [&](bool byMoney, std::int32_t ml, rtl::Currency amount) {
        return st::CalcOrderAmounts(byMoney, ml, amount, price, 0, 0, 2);
    };
    // Both raw values carry the same scale, so it cancels out and the result is millilitres, cut
    // to a whole number: 12,34 at 50 gives 246.
    auto doseOf = [&](rtl::Currency a) { return static_cast<std::int32_t>(a.Raw() * 1000 / price.Raw()); };
    st::TAmountAndVolumeEntry e(calc, doseOf);
    // Until Reset has chosen a mode and a price, a key is an error.
    EXPECT_THROW(e.AddChar('1'), rtl::Exception);
    // Mode 1 enters money and mode 2 volume; the other quantity is worked out from the price.
    e.Reset(1, price);
    for (char c : std::string("012,345")) e.AddChar(c);
    EXPECT_EQ(e.MoneyText(), "12,34");  // the leading 0 and the last digit are refused
    EXPECT_EQ(e.Amount(), rtl::Currency::FromDouble(12.34));
    // 12,34 / 50 is 0,2468 l; the text is cut to two decimals, not rounded to 0,25.
    EXPECT_EQ(e.VolumeText(), "0,24");
    e.Backspace();
    EXPECT_EQ(e.MoneyText(), "12,3");
    e.AddChar(',');
    EXPECT_EQ(e.MoneyText(), "12,3");  // one separator
    // Volume entry: 10 l cost 500; the limit refuses what passes 20 l.
    e.Reset(2, price);
    // The limit is in millilitres. A further 0 after "10" would make 100 l, so that key is refused
    // and the text stays as it was.
    e.SetLimit(20000);
    for (char c : std::string("10")) e.AddChar(c);
    EXPECT_EQ(e.VolumeMl(), 10000);
    EXPECT_EQ(e.MoneyText(), "500");
    EXPECT_EQ(e.OrderAmount(), rtl::Currency::FromInt(500));
    e.AddChar('0');
    EXPECT_EQ(e.VolumeText(), "10");
    // Money within the limit only.
    e.Reset(1, price);
    for (char c : std::string("1001")) e.AddChar(c);
    EXPECT_EQ(e.MoneyText(), "100");
}

TEST(PtEntry, NumberPadAndPin)
{
    // '<' deletes the last character. A separator is refused as the first key and when there are
    // no decimals, so "1,2" becomes 12. A second 0 after a 0 is dropped, yet "05" keeps its zero
    // in the text while the value is 5.
    struct Case {
        int decimals;
        const char* keys;
        const char* text;
        double value;
    } cases[] = {
        {2, "12,345", "12,34", 12.34}, {2, ",1", "1", 1}, {0, "00", "0", 0},
        {0, "05", "05", 5},            {0, "12<", "1", 1}, {0, "1,2", "12", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        st::TNumEntry n(c.decimals, 0);
        for (const char* k = c.keys; *k; ++k) n.Key(*k);
        EXPECT_EQ(n.Text(), c.text);
        EXPECT_DOUBLE_EQ(n.Value(), c.value);
    }
    st::TNumEntry half(2, 0.5);
    EXPECT_EQ(half.Text(), "0,50");
    // The arguments are the lower and the upper bound, and nullopt means no bound. Both bounds are
    // inclusive: 0.5 between 0.5 and 0.5 gives the empty text, which means accepted.
    EXPECT_EQ(half.Refusal(1.0, std::nullopt), "Значение меньше минимально допустимого");
    EXPECT_EQ(half.Refusal(std::nullopt, 0.25), "Значение больше максимально допустимого");
    EXPECT_EQ(half.Refusal(0.5, 0.5), "");
    // Without decimals the starting value is cut, not rounded to 8.
    EXPECT_EQ(st::TNumEntry(0, 7.9).Text(), "7");

    // A PIN is kept as a number, so surrounding spaces and leading zeros do not count: "0123" and
    // "123" are the same PIN.
    EXPECT_EQ(st::PinOfEntry(" 0123 "), 123);
    EXPECT_EQ(st::PinText(*st::PinOfEntry("0123")), "123");
    EXPECT_EQ(st::PinOfEntry(""), std::nullopt);  // nothing entered is not the PIN 0
    EXPECT_EQ(st::PinOfEntry("  "), std::nullopt);
    for (const char* bad : {"12a", "99999999999", "-1"}) EXPECT_THROW(st::PinOfEntry(bad), rtl::Exception) << bad;
    EXPECT_EQ(st::TextEntryLetterKeys().size(), 33u);
    EXPECT_EQ(st::TextEntrySymbolKeys().size(), 40u);
    EXPECT_EQ(st::TrimmedEntry("  a b "), "a b");
}

TEST(PtFrames, DialogButtonSetsResultsAndTimeouts)
{
    // Results are listed in button order. A time-out takes the first button's result, so sets 4
    // and 5, with the same two buttons, end differently. Set 0 has no buttons and ends with 0.
    struct Case {
        std::int32_t set;
        std::vector<std::int32_t> results;
        std::int32_t onTimeout;
    } cases[] = {
        {0, {}, 0},
        {1, {st::mrCancel}, st::mrCancel},
        {2, {st::mrOk}, st::mrOk},
        {3, {st::mrCancel}, st::mrCancel},
        {4, {st::mrOk, st::mrCancel}, st::mrOk},
        {5, {st::mrCancel, st::mrOk}, st::mrCancel},
        {6, {st::mrYes, st::mrNo}, st::mrYes},
        {7, {st::mrNo, st::mrYes}, st::mrNo},
        {8, {st::mrRetry, st::mrCancel}, st::mrRetry},
        {9, {st::mrCancel, st::mrRetry}, st::mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        st::TPtDialogModel d;
        d.Setup(c.set);
        EXPECT_EQ(d.Buttons(), c.results);
        // Counts the calls of done: one closing must report exactly once, and the refused time-out
        // before SetModal must not report at all.
        int done = 0;
        d.done = [&] { ++done; };
        EXPECT_FALSE(d.TimeOut());  // not modal: an ordinary screen's time-out
        d.SetModal(true);
        EXPECT_TRUE(d.TimeOut());
        // Needed beside the result, since a time-out yields the same value as pressing the first
        // button.
        EXPECT_TRUE(d.ClosedByTimeout());
        EXPECT_EQ(d.ModalResult(), c.onTimeout);
        EXPECT_EQ(done, 1);
    }
    EXPECT_THROW(st::ButtonSetResults(10), rtl::Exception);
    EXPECT_THROW(st::ResultCaption(3), rtl::Exception);
    EXPECT_EQ(st::ResultCaption(st::mrOk), "OK");
    // A refused OK keeps the dialog open; Cancel is never asked about.
    st::TPtDialogModel d;
    // Set 5 is Cancel, then OK, and Press takes the button's index, so 1 is OK and 0 is Cancel.
    d.Setup(5);
    d.canAccept = [] { return false; };
    EXPECT_FALSE(d.Press(1));
    EXPECT_EQ(d.ModalResult(), 0);
    EXPECT_TRUE(d.Press(0));
    EXPECT_EQ(d.ModalResult(), st::mrCancel);
    // CloseModal only while modal and open.
    st::TPtDialogModel m;
    m.Setup(0);
    EXPECT_THROW(m.CloseModal(st::mrCancel), rtl::Exception);
    m.SetModal(true);
    m.CloseModal(st::mrCancel);
    EXPECT_EQ(m.ModalResult(), st::mrCancel);
    // The dialog is already closed, so a second result is an error rather than a replacement of
    // the first.
    EXPECT_THROW(m.CloseModal(st::mrOk), rtl::Exception);
}

TEST(PtFrames, CountDownAndPopupStack)
{
    // The time is passed in as a number, so the test needs no waiting. Started at 1000 for 10000,
    // the count ends at 11000 and has 5000 left at 6000.
    st::TPtCountDown c;
    c.Start(0, -1, 10000, 1000);  // no value, no default: the fallback
    EXPECT_EQ(c.Interval(), 10000);
    EXPECT_EQ(c.RemainingMs(6000), 5000);
    c.Pause();
    // -1 marks a paused count; CountDownText shows nothing for it.
    EXPECT_EQ(c.RemainingMs(6000), -1);
    c.ResumeIfPaused(8000);  // the full interval again
    EXPECT_EQ(c.RemainingMs(8000), 10000);
    // Restart counts the whole interval from the given time: 9000 + 10000 = 19000, and that very
    // moment already counts as expired.
    c.Restart(9000);
    EXPECT_FALSE(c.Expired(18999));
    EXPECT_TRUE(c.Expired(19000));
    EXPECT_FALSE(c.Expired(19001));  // once
    c.Start(3000, 0, 0, 0);
    EXPECT_EQ(c.Interval(), 3000);

    int a = 0, b = 0;
    st::TPtPopupStack<int> stack;
    stack.Push(&a);
    stack.Push(&b);
    EXPECT_EQ(stack.Top(), &b);
    // a lies under b, so the answer is false, but a is taken out all the same: once b is popped
    // the stack is empty. False therefore means "was not on top", not "nothing removed".
    EXPECT_FALSE(stack.Pop(&a));
    EXPECT_TRUE(stack.Pop(&b));
    EXPECT_TRUE(stack.Empty());
    // Popping something the stack no longer holds is an error.
    EXPECT_THROW(stack.Pop(&a), rtl::Exception);
}

TEST(PtFrames, ServiceLogin)
{
    st::TPtServiceLogin login;
    // Three taps at home ask; two, a reset tick, one more do not.
    EXPECT_FALSE(login.Tap(st::ptsFpSelection, false));
    EXPECT_FALSE(login.Tap(st::ptsFpSelection, false));
    EXPECT_TRUE(login.Tap(st::ptsFpSelection, false));
    login.Tap(st::ptsFpSelection, false);
    login.Tap(st::ptsFpSelection, false);
    login.ResetTick();
    EXPECT_FALSE(login.Tap(st::ptsFpSelection, false));
    login.ResetTick();
    // Taps with a popup open count nothing; a third tap elsewhere asks nothing.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(login.Tap(st::ptsFpSelection, true));
    // No ResetTick comes between the two screens, so the unanswered third tap at ptsPaymentMethod
    // must not keep three taps at ptsOutOfOrder from asking.
    for (int i = 0; i < 2; ++i) login.Tap(st::ptsPaymentMethod, false);
    EXPECT_FALSE(login.Tap(st::ptsPaymentMethod, false));
    for (int i = 0; i < 2; ++i) login.Tap(st::ptsOutOfOrder, false);
    EXPECT_TRUE(login.Tap(st::ptsOutOfOrder, false));

    // Unset PINs never log in, not even as 0.
    EXPECT_EQ(login.Login(0, std::nullopt, std::nullopt, 0), 0);
    // A new object, so the failed login above does not count towards the three wrong PINs below.
    st::TPtServiceLogin fresh;
    // The PIN entered is compared with the second argument for result 1 and with the third for
    // result 2; 0 means refused. The last argument is the time in milliseconds.
    EXPECT_EQ(fresh.Login(4711, 4711, 1234, 0), 1);
    EXPECT_EQ(fresh.Login(1234, 4711, 1234, 0), 2);
    // Three wrong PINs: refused for a minute, logged without the PIN.
    std::vector<std::string> lines;
    core::LogLineHook previous = core::SetOnLogLine([&](const std::string& l) { lines.push_back(l); });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fresh.Login(5555, 4711, 1234, 1000), 0);
    EXPECT_TRUE(fresh.LockedOut(1000));
    // Even a right PIN is refused during the lock, which runs from 1000 up to but not including
    // 61000.
    EXPECT_EQ(fresh.Login(4711, 4711, 1234, 60999), 0);
    EXPECT_FALSE(fresh.LockedOut(61000));
    EXPECT_EQ(fresh.Login(4711, 4711, 1234, 61000), 1);
    core::SetOnLogLine(previous);
    // Without this the loop below would pass on an empty log and prove nothing.
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines) EXPECT_EQ(l.find("5555"), std::string::npos) << l;
}

TEST(PtFrames, StateScreensAndTheStartDialog)
{
    EXPECT_EQ(st::ScreenOfState(st::ptsFpSelection, 0).title, "Выбор ТРК");
    EXPECT_EQ(st::ScreenOfState(st::ptsBusy, 0).text, "Подождите немного, пожалуйста...");
    EXPECT_EQ(st::ScreenOfState(st::ptsFuelCard, st::pmFuelCard).title, "Оплата топливной картой");
    // The payment method has to fit the state: a bank card state with cash is an error.
    EXPECT_THROW(st::ScreenOfState(st::ptsBankCard, st::pmCash), rtl::Exception);
    // A state without a screen of its own gets a general error screen instead of an exception,
    // unlike an unknown stage in StartDialogOf.
    const st::TPtScreen other = st::ScreenOfState(20, 0);
    EXPECT_EQ(other.kind, st::TPtScreenKind::NotReady);
    EXPECT_EQ(other.text, "Еще не готово.");
    EXPECT_EQ(other.title, "Ошибка");
    EXPECT_EQ(st::FpBusyText(2, true), "ТРК №2 занята.\r\nДождитесь ее освобождения.");

    // The card stages add the given reason on a second line when they fail, while stage 1 has an
    // error text without it. After an error stage 3 still has its voice prompt and stage 11 has
    // none. Stages 0, 13 and 14 show nothing, 14 even with an error.
    struct Case {
        std::uint8_t stage;
        bool error;
        bool shown;
        std::string text, voice;
    } cases[] = {
        {0, false, false, "", ""},
        {1, false, true, "Инициализация отпуска...", ""},
        {1, true, true, "Ошибка инициализации отпуска", ""},
        {3, true, true, "Ошибка дебета бонусной карты\r\nкарта не найдена", "show_me_bonus_card"},
        {7, false, true, "Дебет топливной карты...", "show_me_fuel_card"},
        {11, false, true, "Дебет банковской карты...", "show_me_bank_card"},
        {11, true, true, "Ошибка дебета банковской карты\r\nкарта не найдена", ""},
        {13, false, false, "", ""},
        {14, true, false, "", ""},
    };
    for (const Case& c : cases) {
        // The cast prints the stage as a number; a std::uint8_t would go to the stream as a
        // character.
        SCOPED_TRACE(static_cast<int>(c.stage));
        const st::TPtStartDialog d = st::StartDialogOf(c.stage, c.error, "карта не найдена");
        EXPECT_EQ(d.shown, c.shown);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.voice, c.voice);
    }
    EXPECT_THROW(st::StartDialogOf(15, false, ""), rtl::Exception);
}

}  // namespace
