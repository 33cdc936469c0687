// Window placement and grid widths in the registry store: the stored forms,
// a window put back where it was left (a fixed-size one keeps its size), the
// state, nothing written when nothing moved, and widths stored for more or
// fewer columns than the grid has; a shell window keeps its own placement
// under its name.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/os/registry.h"
#include "platform/ui/form_placement.h"
#include "platform/ui/ps_db_grid.h"

namespace {

using namespace ui;

// Tests reach this key directly through WriteInt and ReadInt to check or plant raw values.
// StateAndNothingWrittenWhenNothingMoved spells the same path out as folders, so the two must
// change together.
constexpr const char* kKey = "Software\\Test Systems\\Placement";
namespace fs = std::filesystem;

// Each test starts with an empty registry store in a folder of its own, so a value found there was
// written by that test.
class FormPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is cleared before a test and not after it, so leftovers of an aborted run
        // cannot be read back as stored placements, and the last test's files stay on disk to look
        // at.
        folder_ = fs::path(std::getenv("NR_TEST_TMP") ? std::getenv("NR_TEST_TMP") : "/tmp") / "form_placement";
        fs::remove_all(folder_);
        os::SetRegistryFolders((folder_ / "user").string(), (folder_ / "machine").string());
        SetPlacementKey(kKey);
    }
    void TearDown() override
    {
        // The key and the folders are set through free functions and so outlive the fixture
        // object. They are set again here so that later tests in the same process do not go on
        // using this store.
        SetPlacementKey("");
        os::SetRegistryFolders("", "");
    }

    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper; the
    // calling test goes on.
    static void WriteInt(const std::string& name, std::int32_t value)
    {
        os::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteInteger(name, value);
    }
    // It returns a value, so it must use EXPECT_TRUE: a fatal assertion would not compile here.
    // After a failed open the read still runs and the caller's comparison reports a second
    // failure.
    static std::int32_t ReadInt(const std::string& name)
    {
        os::TRegistry reg;
        EXPECT_TRUE(reg.OpenKeyReadOnly(kKey));
        return reg.ReadInteger(name);
    }
    // Tests place windows relative to this corner, because panels or docks can move the free area
    // away from 0,0.
    static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    fs::path folder_;
};

TEST_F(FormPlacement, StoredForms)
{
    // A pair is stored as one 32-bit number, the low value in the lower 16 bits and the high value
    // in the upper 16: 120 and 45 give 120 + 45 * 65536 = 2949240. Each half is limited to
    // 0..65535 on its own, so 70000 becomes 65535 instead of wrapping to 4464, and a negative left
    // leaves the top alone.
    struct Row {
        const char* name;
        int low, high;
        std::uint32_t packed;
        int backLow, backHigh;
    } rows[] = {
        {"left and top", 120, 45, 120u + 45u * 65536u, 120, 45},
        {"negative coordinates stored as 0", -8, -30, 0u, 0, 0},
        {"left -8, top 20: the left stored as 0", -8, 20, 20u * 65536u, 0, 20},
        {"beyond 16 bits cut", 70000, 3, 65535u + 3u * 65536u, 65535, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PackPlacementPair(r.low, r.high), r.packed);
        // Starting from -1 shows that the unpacking really wrote both values, since 0 is an
        // expected result.
        int low = -1, high = -1;
        UnpackPlacementPair(r.packed, low, high);
        EXPECT_EQ(low, r.backLow);
        EXPECT_EQ(high, r.backHigh);
    }
    // Each width takes four bytes, lowest first: 300 is 0x12C, stored as 2C 01 00 00. The expected
    // string is given its length of 12, because without it the text would end at the first zero
    // byte.
    const std::string bytes = ColumnWidthsBytes({64, 300, 70000});
    EXPECT_EQ(bytes, std::string("\x40\0\0\0\x2C\x01\0\0\x70\x11\x01\0", 12));
    // The second argument is an upper limit on the columns, not a required count: 5 still gives
    // the three stored widths, while 2 cuts the list.
    EXPECT_EQ(ColumnWidthsFrom(bytes, 5), (std::vector<int>{64, 300, 70000}));
    EXPECT_EQ(ColumnWidthsFrom(bytes, 2), (std::vector<int>{64, 300}));
    // Two bytes beyond the third width do not make a fourth one, so they are dropped and the
    // complete widths are kept.
    EXPECT_EQ(ColumnWidthsFrom(bytes + "\x05\x06", 5), (std::vector<int>{64, 300, 70000})) << "a torn tail";
    EXPECT_TRUE(ColumnWidthsFrom("", 3).empty());

    // A rectangle is moved first and made smaller only if it cannot fit: 700 + 200 passes 800, so
    // the left becomes 600 with the size kept. One of 1000 x 900 is cut to the whole area.
    const QRect area(0, 0, 800, 600);
    EXPECT_EQ(KeepInside(QRect(100, 100, 200, 100), area), QRect(100, 100, 200, 100));
    EXPECT_EQ(KeepInside(QRect(700, 550, 200, 100), area), QRect(600, 500, 200, 100));
    EXPECT_EQ(KeepInside(QRect(-50, -20, 200, 100), area), QRect(0, 0, 200, 100));
    EXPECT_EQ(KeepInside(QRect(10, 10, 1000, 900), area), QRect(0, 0, 800, 600));
}

// A window opens no larger than its screen's free area, its frame counted,
// and never smaller than its layout needs.
TEST_F(FormPlacement, AWindowOpensWithinTheScreenAsFarAsItsLayoutLets)
{
    const QRect area = WorkArea();
    QWidget narrow;
    QWidget wide;
    // The minimum is wider than the screen on purpose, so that the limit of the screen and the
    // need of the layout contradict each other; the layout has to win.
    wide.setMinimumWidth(area.width() + 100);
    // The frame is counted as 12 pixels across and 36 down. On a free area 1024 wide, a wanted
    // width of 1524 therefore gives 1012. A side that already fits is left as wanted.
    const struct {
        const char* name;
        QWidget* form;
        QSize wanted;
        QSize expected;
    } cases[] = {
        {"smaller than the screen: as wanted", &narrow, QSize(300, 200), QSize(300, 200)},
        {"wider: the free width less the frame", &narrow, QSize(area.width() + 500, 200),
         QSize(area.width() - 12, 200)},
        {"higher: the free height less the frame", &narrow, QSize(300, area.height() + 500),
         QSize(300, area.height() - 36)},
        {"a layout wider than the screen keeps its width", &wide, QSize(area.width() + 500, 200),
         QSize(area.width() + 100, 200)},
    };
    // The computed size and the real resize are checked against the same figure. The narrow window
    // is used three times in a row, so the result must not depend on the size it had before.
    for (const auto& c : cases) {
        EXPECT_EQ(SizeWithinScreen(*c.form, c.wanted), c.expected) << c.name;
        ResizeWithinScreen(*c.form, c.wanted);
        EXPECT_EQ(c.form->size(), c.expected) << c.name;
    }
    // Sized again as first shown, by what its layout then needs: a part
    // hidden before the showing no longer counts.
    QWidget form;
    auto* box = new QHBoxLayout(&form);
    auto* part = new QWidget(&form);
    // This part alone makes the layout 300 pixels wider than the free area, so before the showing
    // the window cannot be brought within the screen.
    part->setMinimumWidth(area.width() + 300);
    box->addWidget(part);
    box->addWidget(new QLabel("…", &form));
    ResizeWithinScreenWhenShown(form, QSize(area.width() + 500, 200));
    EXPECT_GE(form.width(), area.width() + 300) << "before the showing the part counts";
    // Hidden parts drop out of a Qt layout's minimum size. Hiding it between the call and show()
    // proves that the size is worked out anew at the showing, not kept from the call.
    part->hide();
    form.show();
    EXPECT_LE(form.frameGeometry().width(), area.width()) << "within the screen, its frame counted";
    // The 40 pixels leave room for the frame, while still catching a window that shrank to what
    // its label needs.
    EXPECT_GE(form.width(), area.width() - 40) << "as wide as the screen lets";
    // A second showing with a small size set by hand tells a one-time sizing from one repeated on
    // each show, which would undo the user's own resizing.
    form.hide();
    form.resize(300, 200);
    form.show();
    EXPECT_EQ(form.width(), 300) << "only the first showing sizes it";
}

TEST_F(FormPlacement, AWindowComesBackWhereItWasLeft)
{
    QWidget form;
    form.setGeometry(QRect(WorkArea().topLeft() + QPoint(40, 30), QSize(320, 200)));
    // The geometry is read back instead of reusing the rectangle passed in, so the comparison
    // holds for what the window really took.
    const QRect left = form.geometry();
    SaveFormPlacement(form, "MainForm");
    // The extent is packed like the origin, width low and height high: 320 + 200 * 65536 =
    // 13107520.
    EXPECT_EQ(ReadInt("MainForm.FormExtent"), 320 + 200 * 65536);

    QWidget again;
    // The second window starts somewhere else and in another size, so equal bounds can only come
    // from the stored placement.
    again.setGeometry(QRect(WorkArea().topLeft() + QPoint(5, 5), QSize(100, 100)));
    EXPECT_TRUE(RestoreFormPlacement(again, "MainForm"));
    EXPECT_EQ(again.geometry(), left);

    // A window pushed 8 pixels past the screen's left edge keeps its top.
    QWidget past;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Left and top are limited separately before packing. Adding a raw -8 to 20 * 65536 would
    // borrow from the upper half and bring the top back as 19.
    past.setGeometry(QRect(screen.topLeft() + QPoint(-8, 20), QSize(120, 80)));
    SaveFormOrigin(past, "Past");
    EXPECT_EQ(ReadInt("Past.FormOrigin"), 20 * 65536);

    // Nothing stored: the window keeps its designed bounds.
    QWidget fresh;
    fresh.setGeometry(QRect(WorkArea().topLeft() + QPoint(7, 9), QSize(150, 90)));
    const QRect designed = fresh.geometry();
    // The false result tells the caller that nothing was stored, and the bounds must not have been
    // touched on the way.
    EXPECT_FALSE(RestoreFormPlacement(fresh, "LogForm"));
    EXPECT_EQ(fresh.geometry(), designed);

    // A window the user cannot size takes the origin only.
    QDialog fixed;
    // MainForm is stored as 320 x 200. The dialog takes its position from there and still gets
    // true, although the stored size is not applied.
    fixed.setFixedSize(180, 120);
    EXPECT_TRUE(RestoreFormPlacement(fixed, "MainForm"));
    EXPECT_EQ(fixed.geometry().topLeft(), left.topLeft());
    EXPECT_EQ(fixed.geometry().size(), QSize(180, 120));

    // A placement saved on a larger screen is brought inside this one.
    WriteInt("Far.FormOrigin", static_cast<std::int32_t>(PackPlacementPair(60000, 60000)));
    QWidget far;
    far.resize(200, 100);
    QRect bounds;
    EXPECT_TRUE(ReadFormPlacement(far, "Far", bounds));
    EXPECT_TRUE(WorkArea().contains(bounds)) << bounds.x() << "," << bounds.y();

    // By the form's own name.
    fresh.setObjectName("TNewRelayForm");
    SaveFormPlacementByFormName(fresh);
    QWidget byName;
    byName.setObjectName("TNewRelayForm");
    EXPECT_TRUE(RestoreFormPlacementByFormName(byName));
    EXPECT_EQ(byName.geometry(), designed);
}

// The shell window keeps its placement under its name: saved when it
// closes, taken again when the next one hosts a form; without a name it
// keeps none.
TEST_F(FormPlacement, ShellWindowComesBackWhereItWasClosed)
{
    const QRect left(WorkArea().topLeft() + QPoint(30, 40), QSize(300, 180));
    auto* shell = new TShellWindow;
    // The name has to be set before Host(), since hosting is the moment when a stored placement is
    // taken.
    shell->PlacementName = "EventJournal.2";
    shell->Host(new QWidget);
    shell->show();
    shell->setGeometry(left);
    // A fatal check, because if the platform did not accept this geometry, everything compared
    // with it below would fail for the wrong reason.
    ASSERT_EQ(shell->geometry(), left);
    shell->close();
    EXPECT_EQ(ReadInt("EventJournal.2.FormExtent"), 300 + 180 * 65536);
    // State 0 is an ordinary window; the maximized state is stored as 2.
    EXPECT_EQ(ReadInt("EventJournal.2.FormState"), 0);

    auto* again = new TShellWindow;
    // These bounds are set before hosting, so Host() has to replace them with the stored ones.
    again->setGeometry(QRect(WorkArea().topLeft() + QPoint(5, 5), QSize(100, 100)));
    again->PlacementName = "EventJournal.2";
    again->Host(new QWidget);
    EXPECT_EQ(again->geometry(), left);
    delete again;

    auto* unnamed = new TShellWindow;
    const QRect designed(WorkArea().topLeft() + QPoint(8, 8), QSize(120, 90));
    unnamed->setGeometry(designed);
    unnamed->Host(new QWidget);
    EXPECT_EQ(unnamed->geometry(), designed) << "no name: nothing taken";
    unnamed->show();
    // The window is moved before closing so that there would be a new placement to save if the
    // missing name were not respected.
    unnamed->setGeometry(left.translated(10, 10));
    unnamed->close();
    os::TRegistry reg;
    // The key exists by now because the named shell saved into it, so a failed open would be an
    // error and not a sign of nothing kept.
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    // Value names are the window's name followed by the suffix, so a window without one would
    // leave a value that starts with the dot.
    EXPECT_FALSE(reg.ValueExists(".FormOrigin")) << "nor kept";
}

TEST_F(FormPlacement, StateAndNothingWrittenWhenNothingMoved)
{
    QWidget form;
    form.setGeometry(QRect(WorkArea().topLeft() + QPoint(20, 20), QSize(300, 200)));
    SaveFormPlacementAndState(form, "LogForm");
    EXPECT_EQ(ReadInt("LogForm.FormState"), 0);

    // The store keeps a key as nested folders, one for each part of its path, with the values of
    // that key together in one file. Its write time therefore shows a write to any value of the
    // key.
    const fs::path values = fs::path(os::RegistryFolder(os::RegRoot::CurrentUser)) / "Software" / "Test Systems" /
                            "Placement" / ".values";
    ASSERT_TRUE(fs::exists(values));
    const auto written = fs::last_write_time(values);
    // Without the pause a second write could fall within the same tick of the file clock and pass
    // for no write.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SaveFormPlacementAndState(form, "LogForm");
    EXPECT_EQ(fs::last_write_time(values), written) << "the same placement is not written again";

    // Only the state is changed by hand; the origin and extent saved above stay, so the restore
    // finds a complete placement.
    WriteInt("LogForm.FormState", 2);
    QWidget again;
    EXPECT_TRUE(RestoreFormPlacementAndState(again, "LogForm"));
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    // The same window is used again while still marked maximized: a stored 0 has to take the mark
    // off, not just leave the state alone.
    WriteInt("LogForm.FormState", 0);
    EXPECT_TRUE(RestoreFormPlacementAndState(again, "LogForm"));
    EXPECT_FALSE(again.windowState() & Qt::WindowMaximized);
}

TEST_F(FormPlacement, GridWidthsForMoreOrFewerColumns)
{
    // Builds a one-row grid with every column 50 wide, so a column the restore did not touch can
    // be told by its width. setModel() does not take ownership; the model is made a child of the
    // view to be deleted with it.
    auto grid = [](int columns) {
        auto* model = new QStandardItemModel(1, columns);
        auto view = std::make_unique<QTableView>();
        view->setModel(model);
        model->setParent(view.get());
        for (int c = 0; c < columns; ++c)
            view->horizontalHeader()->resizeSection(c, 50);
        return view;
    };
    // The five columns get 60, 70, 80, 90 and 100. Every width differs, so a shifted column would
    // show.
    auto five = grid(5);
    for (int c = 0; c < 5; ++c)
        five->horizontalHeader()->resizeSection(c, 60 + c * 10);
    SaveGridColumnWidths("InfoPaneCols.2", *five->horizontalHeader());

    auto three = grid(3);
    RestoreGridColumnWidths("InfoPaneCols.2", *three->horizontalHeader());
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(three->horizontalHeader()->sectionSize(c), 60 + c * 10) << c;

    // The other way round: three widths (60, 70, 80) are stored and a grid of five reads them.
    SaveGridColumnWidths("Three", *three->horizontalHeader());
    auto another = grid(5);
    RestoreGridColumnWidths("Three", *another->horizontalHeader());
    EXPECT_EQ(another->horizontalHeader()->sectionSize(2), 80);
    EXPECT_EQ(another->horizontalHeader()->sectionSize(3), 50) << "columns beyond the stored ones keep theirs";
    EXPECT_EQ(another->horizontalHeader()->sectionSize(4), 50);

    // A value of another type or none leaves the grid as designed.
    WriteInt("Wrong", 5);
    auto plain = grid(2);
    RestoreGridColumnWidths("Wrong", *plain->horizontalHeader());
    RestoreGridColumnWidths("Missing", *plain->horizontalHeader());
    EXPECT_EQ(plain->horizontalHeader()->sectionSize(0), 50);
}

TEST_F(FormPlacement, FieldWidthTextReadsWhatItCanAndSkipsTheRest)
{
    // One line for each column, parted by a carriage return and line feed, with none after the
    // last.
    EXPECT_EQ(ColumnWidthsText({{"NAME", 120}, {"Price", 64}}), "NAME=120\r\nPrice=64");
    // Each line stands on its own: one that does not read is dropped and its neighbours still
    // count. "A=B=5" is split into the name A and the width "B=5", which is no number, so only C
    // remains.
    struct Row {
        const char* name;
        const char* text;
        std::vector<TNamedWidth> expected;
    } rows[] = {
        {"two lines", "NAME=120\r\nPrice=64", {{"NAME", 120}, {"Price", 64}}},
        {"blanks round the name trimmed", "  Price \t=80", {{"Price", 80}}},
        {"blanks round the width", "Price= 80 ", {{"Price", 80}}},
        {"split at the first =", "A=B=5\r\nC=7", {{"C", 7}}},
        {"a width that is no number skipped", "Price=wide\r\nQty=30", {{"Qty", 30}}},
        {"a line without = skipped", "Price\r\nQty=30", {{"Qty", 30}}},
        {"an empty width skipped", "Price=\r\nQty=30", {{"Qty", 30}}},
        {"beyond 32 bits skipped", "Price=99999999999\r\nQty=1", {{"Qty", 1}}},
        {"a sign alone skipped", "Price=-", {}},
        {"lone line feeds", "A=1\nB=2\n\n", {{"A", 1}, {"B", 2}}},
        {"an empty name kept", "=5", {{"", 5}}},
        {"nothing", "", {}},
        {"a torn line", "A=1\r\nB", {{"A", 1}}},
        {"bytes that are no text", "\xFF\xFE=\x01", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ParseColumnWidthsText(r.text), r.expected);
    }
}

TEST_F(FormPlacement, FieldWidthTextFindsColumnsByFieldName)
{
    // Both views share this model, while widths belong to each view's header. The model is
    // declared before the views so that it outlives them.
    auto model = std::make_unique<QStandardItemModel>(1, 3);
    QTableView view;
    view.setModel(model.get());
    for (int c = 0; c < 3; ++c)
        view.horizontalHeader()->resizeSection(c, 50);
    // Names go with columns by position: fields[1] is the field shown in column 1.
    const std::vector<std::string> fields{"NAME", "PRICE", "QTY"};
    view.horizontalHeader()->resizeSection(1, 90);
    SaveEhGridColumnWidths("WareCols", *view.horizontalHeader(), fields);
    {
        os::TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
        EXPECT_EQ(reg.ReadString("WareCols"), "NAME=50\r\nPRICE=90\r\nQTY=50");
    }

    // A column the grid no longer has, a name in another case and with
    // blanks, a width that does not read, and a column without a line.
    os::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    // The lines are in another order than the columns and start with an unknown field, so taking
    // them by position would put 300 on the first column.
    reg.WriteString("Edited", "GONE=300\r\n  price =140\r\nNAME=x\r\nQty=0");
    QTableView other;
    other.setModel(model.get());
    for (int c = 0; c < 3; ++c)
        other.horizontalHeader()->resizeSection(c, 50);
    RestoreEhGridColumnWidths("Edited", *other.horizontalHeader(), fields);
    EXPECT_EQ(other.horizontalHeader()->sectionSize(0), 50) << "a width that does not read";
    EXPECT_EQ(other.horizontalHeader()->sectionSize(1), 140) << "found ignoring case and blanks";
    EXPECT_EQ(other.horizontalHeader()->sectionSize(2), 50) << "a zero width would hide the column";
    // A missing value leaves the widths the grid has at that moment: the 140 from the last restore
    // stays and is not set back to 50.
    RestoreEhGridColumnWidths("Missing", *other.horizontalHeader(), fields);
    EXPECT_EQ(other.horizontalHeader()->sectionSize(1), 140);
}

TEST_F(FormPlacement, WithoutAKeyNothingIsKept)
{
    // Takes back the key that SetUp gave, while the registry folders stay set, so a write that
    // ignored the missing key would land in the folder checked below.
    SetPlacementKey("");
    QWidget form;
    form.setGeometry(QRect(WorkArea().topLeft() + QPoint(40, 30), QSize(320, 200)));
    SaveFormPlacementAndState(form, "MainForm");
    // SetUp removed the whole folder, so its absence shows that not even an empty key was created.
    EXPECT_FALSE(fs::exists(folder_ / "user")) << "no file written";
    const QRect designed = form.geometry();
    EXPECT_FALSE(RestoreFormPlacement(form, "MainForm"));
    EXPECT_EQ(form.geometry(), designed);
}

}  // namespace
