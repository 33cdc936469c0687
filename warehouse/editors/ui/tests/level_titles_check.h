// What a lines grid with two-level titles must show: its shown titles in
// order, "Товар" one upper cell over exactly the ware's columns, every
// column at least as wide as its own title line, and the window no wider
// than the screen where its layout lets it.
#pragma once

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTableWidget>

#include <string>
#include <vector>

#include "platform/ui/db_grid_logic.h"
#include "platform/ui/level_header.h"

namespace warehouse::editors::testing {

inline void ExpectWareTitlesShared(QTableWidget& grid, const std::vector<std::string>& shownTitles)
{
    auto* header = dynamic_cast<::ui::TLevelHeaderView*>(grid.horizontalHeader());
    ASSERT_NE(header, nullptr) << "the titles' levels are drawn as levels";
    EXPECT_EQ(header->TitleLevels(), 2);
    EXPECT_GE(header->height(), 2 * header->fontMetrics().height()) << "a line for each level";
    std::vector<std::string> titles;
    std::vector<int> shown;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (grid.isColumnHidden(logical)) continue;
        shown.push_back(logical);
        titles.push_back(grid.horizontalHeaderItem(logical)->text().toStdString());
    }
    EXPECT_EQ(titles, shownTitles);
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(titles.size()); ++i)
        if (titles[static_cast<std::size_t>(i)].rfind("Товар|", 0) == 0) {
            if (first < 0) first = i;
            last = i;
        }
    ASSERT_GE(first, 0);
    bool spanned = false;
    for (const ::ui::TTitleCell& cell : ::ui::TitleCells(titles, 2))
        if (cell.row == 0 && cell.text == "Товар") {
            EXPECT_FALSE(spanned) << "one upper cell only";
            spanned = true;
            EXPECT_EQ(cell.first, first);
            EXPECT_EQ(cell.last, last);
        }
    EXPECT_TRUE(spanned) << "\"Товар\" over the ware's columns";
    const QFontMetrics metrics(header->font());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::string own = ::ui::TitleLevels(titles[i]).back();
        EXPECT_GE(grid.columnWidth(shown[i]), metrics.horizontalAdvance(QString::fromStdString(own)))
            << own << " is cut";
    }
    QWidget* window = grid.window();
    constexpr int kFrame = 20;
    EXPECT_LE(window->frameGeometry().width(),
              std::max(QGuiApplication::primaryScreen()->availableGeometry().width(),
                       window->minimumSizeHint().width() + kFrame))
        << "no wider than the screen where it can be";
    EXPECT_LE(window->minimumSizeHint().width(), 1280 - kFrame) << "it can be as narrow as a 1280-pixel screen";
}

}  // namespace warehouse::editors::testing
