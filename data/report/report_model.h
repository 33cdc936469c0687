// The report template: page, bands and the objects on them, as our XML
// template format (report_xml.h) and the built-in layouts describe them.
// The layout engine (report_engine.h) reads a template and never changes it,
// so one template may serve several runs at once.
//
// Lengths are in 0.1 mm ("units") throughout; font sizes in points.
//
// Band tree. A template holds the page bands (title, page header, page
// footer, column header, summary) and a list of master data bands that run
// one after another. A data band names its data source and may own a header,
// a footer, groups (outermost first) and detail data bands, which run once
// per row of their master, filtered by key fields or a filter expression:
//
//   title? page-header? column-header? page-footer? summary?
//   data (master) ─ header? footer? group* (header, footer?) data (detail)*
//
// A data band marked across lays its header, rows and footer left to right
// on one line: with across details (or sub-reports) of a master and of its
// header and footer, a template builds a cross table whose columns are the
// rows of a data set.
//
// Any band may carry a child band, printed right after it (when the band is
// printed) and kept on the same page with it when keep-together is set.
// Bands of the body and the summary may carry sub-reports: data bands that
// run right after them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace report {

// 0.1 mm per unit; a point is 0.3528 mm.
inline constexpr double kUnitsPerPoint = 3.5277777777777777;
inline constexpr double kUnitsPerInch = 254.0;

enum class THAlign : std::uint8_t { Left, Center, Right, Justify };
enum class TVAlign : std::uint8_t { Top, Middle, Bottom };

// Frame sides, combinable.
enum TFrameSide : std::uint8_t { fsNone = 0, fsLeft = 1, fsTop = 2, fsRight = 4, fsBottom = 8, fsAll = 15 };

struct TFontSpec {
    std::string family = "DejaVu Sans";
    double sizePt = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const TFontSpec&) const = default;
};

// Colours are 0xRRGGBB; kNoColor means "transparent" for fills.
inline constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;

// A highlight rule of a text object: when the condition holds, the font
// style and colours change.
struct THighlight {
    std::string condition;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::uint32_t color = kNoColor;
    std::uint32_t fill = kNoColor;
    std::int32_t sourceLine = 0;  // of its element in the template file; 0 when built in code
};

enum class TObjectKind : std::uint8_t { Text, Line, Rect, Image, Barcode };

enum class TBarcodeKind : std::uint8_t { EAN13, EAN8 };

struct TReportObject {
    TObjectKind kind = TObjectKind::Text;
    std::string name;
    std::int32_t left = 0, top = 0, width = 0, height = 0;  // within the band
    // Text: literal text with [expression] fields. Image and barcode: an
    // expression giving the bytes or the code.
    std::string text;
    std::string format;  // display format of the fields' values
    TFontSpec font;
    THAlign hAlign = THAlign::Left;
    TVAlign vAlign = TVAlign::Top;
    bool wordWrap = true;
    bool stretch = false;  // the object grows with its text
    std::uint8_t frame = fsNone;
    std::int32_t frameWidth = 2;
    std::uint32_t color = 0x000000;
    std::uint32_t fill = kNoColor;
    std::vector<THighlight> highlights;
    TBarcodeKind barcode = TBarcodeKind::EAN13;
    std::string imageData;  // literal image bytes (PNG, JPEG) for images
    std::int32_t sourceLine = 0;  // of its element in the template file; 0 when built in code
};

enum class TBandKind : std::uint8_t {
    Title,
    PageHeader,
    PageFooter,
    ColumnHeader,
    Summary,
    Data,
    DataHeader,
    DataFooter,
    GroupHeader,
    GroupFooter,
    Child,
};

struct TDataBand;

struct TBand {
    TBandKind kind = TBandKind::Data;
    std::string name;
    std::int32_t sourceLine = 0;  // of its element in the template file; 0 when built in code
    std::int32_t height = 0;
    // Grows to its tallest stretching object; its texts and boxes that reach
    // its bottom edge grow with it.
    bool stretch = false;
    bool keepTogether = false;  // with its child on one page
    bool startNewPage = false;
    std::string visibleExpr;    // empty: always printed
    std::vector<TReportObject> objects;
    std::unique_ptr<TBand> child;
    // Sub-reports: data bands run right after this band (and its child) is
    // printed, as a detail of the data band around it when they name
    // master fields. Not in page headers, footers, column headers or the
    // title, which the page itself places.
    std::vector<TDataBand> subreports;

    // Out of line: TDataBand is complete only further down.
    TBand();
    explicit TBand(TBandKind k);
    TBand(const TBand& other);
    TBand& operator=(const TBand& other);
    TBand(TBand&&) noexcept;
    TBand& operator=(TBand&&) noexcept;
    ~TBand();
};

struct TGroup {
    std::string condition;  // a new group starts when its value changes
    TBand header{TBandKind::GroupHeader};
    std::optional<TBand> footer;
    std::int32_t sourceLine = 0;
};

struct TDataBand {
    TBand band{TBandKind::Data};
    std::string dataSource;    // registered name; empty: printed once
    // Detail link "DetailField=MasterField;...": a row prints when each
    // detail field equals the master's field of the current master row.
    std::string masterFields;
    std::string filter;        // expression; rows where it is false are left out
    // Across: the header, the rows and the footer stand side by side on one
    // line instead of one under another (the columns of a cross table); a
    // line wider than the page goes on under the columns, after the
    // header's width. Such a band has no groups, details or child band.
    bool across = false;
    std::optional<TBand> header;
    std::optional<TBand> footer;
    std::vector<TGroup> groups;
    std::vector<TDataBand> details;
};

struct TReportVariable {
    std::string name;
    std::string category;
    std::string expression;
};

enum class TOrientation : std::uint8_t { Portrait, Landscape };

struct TPageSetup {
    std::int32_t width = 2100, height = 2970;  // as printed (orientation applied)
    std::int32_t leftMargin = 100, topMargin = 100, rightMargin = 100, bottomMargin = 100;
    TOrientation orientation = TOrientation::Portrait;
    // Label sheets: data bands fill this many columns across the page.
    std::int32_t columns = 1;
    std::int32_t columnGap = 0;

    std::int32_t PrintableWidth() const { return width - leftMargin - rightMargin; }
    std::int32_t ColumnWidth() const;
};

struct TReportTemplate {
    std::string name;
    std::string title;  // caption of the preview and the print job
    TPageSetup page;
    std::vector<TReportVariable> variables;
    std::optional<TBand> reportTitle;
    std::optional<TBand> pageHeader;
    std::optional<TBand> pageFooter;
    std::optional<TBand> columnHeader;
    std::optional<TBand> summary;
    std::vector<TDataBand> masters;

    // The variable of that name (case-insensitive), or nullptr.
    const TReportVariable* FindVariable(const std::string& name) const;
};

const char* BandKindName(TBandKind kind);

}  // namespace report
