// The key filter in a real window: the reader keys open the entry window
// and hand on what was typed; F11 and F12 select pumps when the station
// wants that; other keys reach the window untouched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "station/app/ui/qt_desktop.h"

namespace {

using namespace station::ui;

TEST(ReaderKeys, KeysInAWindow)
{
    struct Row {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool f12Select;
        std::vector<std::string> outcome;
        bool reachesWindow;
    } rows[] = {
        {"Ctrl with 0x1C: barcode entry, the scan goes on", Qt::Key_Backslash, Qt::ControlModifier, QString(QChar(0x1C)),
         false, {"entry barcode", "barcode 4601234567893"}, false},
        {"0x1D: strip entry", Qt::Key_BracketRight, Qt::ControlModifier, QString(QChar(0x1D)), false,
         {"entry strip", "strip ;1234?"}, false},
        {"F12: barcode entry", Qt::Key_F12, Qt::NoModifier, {}, false, {"entry barcode", "barcode 4601234567893"},
         false},
        {"F12 with UseF12ToSelect: pump 12", Qt::Key_F12, Qt::NoModifier, {}, true, {"pump 12"}, false},
        {"Shift+F12 with UseF12ToSelect: nothing", Qt::Key_F12, Qt::ShiftModifier, {}, true, {}, true},
        {"a letter: the window's", Qt::Key_A, Qt::NoModifier, "a", false, {}, true},
    };
    QLineEdit window;
    window.show();
    window.activateWindow();
    window.setFocus();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        window.clear();
        std::vector<std::string> outcome;
        TReaderKeyFilter filter;
        filter.options = [&] {
            station::TKeyOptions o;
            o.useF12ToSelect = r.f12Select;
            return o;
        };
        filter.entry = [&](bool magnetic) {
            outcome.push_back(magnetic ? "entry strip" : "entry barcode");
            return std::string(magnetic ? ";1234?" : "4601234567893");
        };
        filter.barcode = [&](const std::string& t) { outcome.push_back("barcode " + t); };
        filter.strip = [&](const std::string& t) { outcome.push_back("strip " + t); };
        filter.selectPump = [&](std::int32_t n) { outcome.push_back("pump " + std::to_string(n)); };
        QKeyEvent press(QEvent::KeyPress, r.key, r.modifiers, r.text);
        QApplication::sendEvent(&window, &press);
        EXPECT_EQ(outcome, r.outcome);
        EXPECT_EQ(!window.text().isEmpty(), r.reachesWindow && !r.text.isEmpty());
    }
}

}  // namespace
