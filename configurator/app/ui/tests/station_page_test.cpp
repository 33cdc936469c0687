// The station page's own controls, offscreen: the advertising memo, the
// inventory password button, the touch-screen button, the option hints and
// the copy of an option's path.
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/station_params_page.h"
#include "data/db/db_adapter.h"
#include "devices/serial/app_utils.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

using testing::ConfigStation;
using testing::ScriptedDialogs;
namespace dbx = data::dbx;

// Reads one afscfg column and turns both a null and an Empty variant into "", so a case where
// nothing was stored can be compared with a plain empty string. Trailing blanks are cut before the
// comparison.
std::string Stored(const char* field)
{
    rtl::Variant v;
    dbx::SelectTableValues("afscfg", field, "", v);
    return v.IsNull() || v.IsEmpty() ? std::string() : rtl::text::TrimRight(rtl::VarToStr(v));
}

TEST(ConfigStationPage, AdvertisingMemoAndButtons)
{
    // Both modes run the same steps on their own new station and dialogs, so nothing stored while
    // editing can reach the other pass. Expected values are chosen by viewOnly.
    for (bool viewOnly : {false, true}) {
        SCOPED_TRACE(viewOnly ? "view-only" : "editing");
        ConfigStation station("config_station_page");
        ScriptedDialogs dialogs;
        // The column holds CR LF while the memo's plain text has a bare \n, so the checks below
        // cover the conversion in both directions.
        dbx::ExecSQL("update afscfg set CheckAdvertisingText = 'Спасибо' || char(13) || char(10) || 'за покупку'");
        QTabWidget sheets;
        TStationParamsPage page(sheets, viewOnly, station.folder.root + "/afsports.ini");
        sheets.show();

        // The memo shows the stored lines and, on leaving it, stores its own.
        EXPECT_EQ(page.AdvertisingMemo()->toPlainText(), QStringLiteral("Спасибо\nза покупку"));
        EXPECT_EQ(page.AdvertisingMemo()->isReadOnly(), viewOnly);
        page.AdvertisingMemo()->setPlainText(QStringLiteral("Ждем\nснова"));
        // The event is sent by hand, so the test doesn't depend on real focus. sendEvent returns
        // after the handler has run, so the column can be read at once. setPlainText works on a
        // read-only memo too, which means the view-only pass really leaves a changed memo and
        // still expects the old text.
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(page.AdvertisingMemo(), &out);
        EXPECT_EQ(Stored("CheckAdvertisingText"), viewOnly ? "Спасибо\r\nза покупку" : "Ждем\r\nснова");

        // The inventory password: not in view-only mode.
        EXPECT_EQ(page.InvPassButton()->isEnabled(), !viewOnly);
        // Two equal answers are queued for the prompts. In view-only mode click() on a disabled
        // button does nothing, so they stay unused and the hash stays empty.
        dialogs.inputs = {"777", "777"};
        page.InvPassButton()->click();
        EXPECT_EQ(Stored("InvPwHash"), viewOnly ? "" : serial::HashPass("777"));

        // The touch-screen settings: the button opens what it was given.
        EXPECT_FALSE(page.TouchScreenButton()->isEnabled());
        int shown = 0;
        // The button is disabled until a callback is set, and this holds in both modes. One click
        // must run the callback exactly once.
        page.SetTouchScreenSettings([&] { ++shown; });
        EXPECT_TRUE(page.TouchScreenButton()->isEnabled());
        page.TouchScreenButton()->click();
        EXPECT_EQ(shown, 1);
    }
}

TEST(ConfigStationPage, OptionHintsAndPathCopy)
{
    ConfigStation station("config_station_page_tree");
    ScriptedDialogs dialogs;
    QTabWidget sheets;
    TStationParamsPage page(sheets, false, station.folder.root + "/afsports.ini");
    sheets.show();
    QTreeWidget& tree = *page.OptTree();
    int optionWithHint = -1, heading = -1;
    // Takes the first heading and the first option that has a hint. A remaining -1 means none was
    // found, and the assertions below stop the test before it is used as an index.
    for (std::size_t i = 0; i < page.Tree().Nodes().size(); ++i) {
        const TOptionNode& n = page.Tree().Nodes()[i];
        if (n.Heading && heading < 0)
            heading = static_cast<int>(i);
        if (!n.Heading && !n.Hint.empty() && optionWithHint < 0)
            optionWithHint = static_cast<int>(i);
    }
    ASSERT_GE(heading, 0);
    ASSERT_GE(optionWithHint, 0);
    // Each item by its node index.
    auto itemOf = [&](int node) -> QTreeWidgetItem* {
        // Column 0 of an item carries its node index under Qt::UserRole, which links the visible
        // tree to page.Tree().Nodes().
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == node)
                return *it;
        return nullptr;
    };
    EXPECT_EQ(itemOf(optionWithHint)->toolTip(0).toStdString(),
              page.Tree().Nodes()[static_cast<std::size_t>(optionWithHint)].Hint);
    EXPECT_TRUE(itemOf(heading)->toolTip(0).isEmpty()) << "no hint over a heading";

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool copies;
    } cases[] = {
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, true},
        {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier, true},
        {"C alone", Qt::Key_C, Qt::NoModifier, false},
        {"Insert alone", Qt::Key_Insert, Qt::NoModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard is filled again for each case, so a path copied by the previous one can't
        // pass for a new copy and an untouched clipboard is recognisable.
        QApplication::clipboard()->setText(QStringLiteral("прежнее"));
        // The current item is set anew because an item view may take a plain letter as a keyboard
        // search and move to another row.
        tree.setCurrentItem(itemOf(optionWithHint));
        QTest::keyClick(&tree, c.key, c.modifiers);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
                  c.copies ? page.Tree().NodePath(optionWithHint) : std::string("прежнее"));
    }
}

}  // namespace
}  // namespace configurator
