// The page model: what a laid-out report is, page by page, in 0.1 mm
// units, with every field already evaluated and every text already broken
// into lines. Renderers (preview, printer, PDF, spreadsheets) only paint or
// copy it, so all of them show the same pages, and tests read it instead of
// pixels. Prepared report files (prepared_report.h) store exactly this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/report/report_model.h"

namespace report {

enum class TItemKind : std::uint8_t { Text = 1, Line = 2, Rect = 3, Image = 4, Barcode = 5 };

// Where an item came from, so that exports can leave out what repeats on
// every page.
enum TItemFlags : std::uint8_t { ifNone = 0, ifPageBand = 1 };

struct TPageItem {
    TItemKind kind = TItemKind::Text;
    std::uint8_t flags = ifNone;
    std::int32_t x = 0, y = 0, width = 0, height = 0;  // on the page
    // Text: the lines joined by '\n'. Barcode: the bar pattern ('1' bar,
    // '0' space, one module each), with the human-readable code in data.
    // Image: empty, the bytes in data.
    std::string text;
    std::string data;
    TFontSpec font;
    THAlign hAlign = THAlign::Left;
    TVAlign vAlign = TVAlign::Top;
    std::uint8_t frame = fsNone;
    std::int32_t frameWidth = 2;
    std::uint32_t color = 0x000000;
    std::uint32_t fill = kNoColor;

    bool operator==(const TPageItem&) const = default;
};

struct TPreparedPage {
    std::int32_t width = 2100, height = 2970;
    std::vector<TPageItem> items;

    bool operator==(const TPreparedPage&) const = default;
};

struct TPreparedReport {
    std::string title;
    std::vector<TPreparedPage> pages;

    bool operator==(const TPreparedReport&) const = default;

    // The texts of a page's text items in page order (top to bottom, then
    // left to right), for tests and searches.
    std::vector<std::string> PageTexts(std::size_t page) const;
    // Pages (0-based) whose text items contain the text.
    std::vector<std::size_t> FindText(const std::string& needle, bool ignoreCase) const;
};

}  // namespace report
