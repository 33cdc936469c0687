// The grid report's template, built in code.
#include "data/report/qt/grid_report.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "platform/rtl/format_datetime.h"
#include "platform/ui/db_grid_logic.h"

namespace report::qt {

namespace {

// Only this many rows are measured for the column widths, so a long grid costs no more to size
// than a short one.
constexpr int kSampleRows = 50;
constexpr int kRowHeight = 50;

std::string Text(const QVariant& v) { return v.isValid() ? v.toString().toStdString() : std::string(); }

// A text object's text that shows s as it is: "[" would start a field, so
// such a text travels as a string literal inside one.
std::string Literal(const std::string& s)
{
    // The text Qty [kg] becomes ['Qty [kg]'], and a quote inside such a text is doubled so that it
    // does not end the literal early.
    if (s.find('[') == std::string::npos) return s;
    std::string quoted;
    for (const char c : s) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "['" + quoted + "']";
}

}  // namespace

// Fields are named by column position, C0, C1 and so on, so repeated or empty headers do no harm.
// BuildGridTemplate writes the same names into its cells, and the two must agree.
std::string TItemModelReportData::FieldName(int index)
{
    std::string name = std::to_string(index);
    name.insert(name.begin(), 'C');
    return name;
}

// Values travel as the display text of the model, so numbers and dates print just as the grid
// formats them. Past the last row the answer is Null and the model is not asked.
rtl::Variant TItemModelReportData::Value(int index)
{
    if (Eof()) return rtl::Variant::Null();
    return rtl::Variant(Text(model_.data(model_.index(row_, index), Qt::DisplayRole)));
}

// Reads the model only for headers, sample widths and alignment. The rows come later through the
// data source named "Grid", which the caller must register under that very name.
TReportTemplate BuildGridTemplate(const QAbstractItemModel& model, const std::string& title)
{
    TReportTemplate t;
    t.name = "Grid";
    t.title = title;
    const int columns = model.columnCount();
    // Character widths of every column: its header and the first rows.
    std::vector<int> chars(static_cast<std::size_t>(columns), 4);
    for (int c = 0; c < columns; ++c) {
        // A multi-level title prints its levels on lines of their own.
        for (const std::string& level : ui::TitleLevels(Text(model.headerData(c, Qt::Horizontal, Qt::DisplayRole)))) {
            // Counted on the QString, since the std::string holds UTF-8, where a Cyrillic letter
            // takes two bytes and would make its column twice as wide.
            const int n = static_cast<int>(QString::fromStdString(level).size());
            chars[static_cast<std::size_t>(c)] = std::max(chars[static_cast<std::size_t>(c)], n);
        }
        for (int r = 0; r < std::min(kSampleRows, model.rowCount()); ++r) {
            const int n = static_cast<int>(model.data(model.index(r, c), Qt::DisplayRole).toString().size());
            // A cell counts for 60 characters at most, so one long remark cannot squeeze the other
            // columns. Header lines have no such cap.
            chars[static_cast<std::size_t>(c)] = std::max(chars[static_cast<std::size_t>(c)], std::min(n, 60));
        }
    }
    int total = 0;
    for (int n : chars) total += n;
    // The page must be turned before PrintableWidth is read below, or the columns would be laid
    // out for the upright sheet.
    if (total > 110) {
        t.page.orientation = TOrientation::Landscape;
        std::swap(t.page.width, t.page.height);
    }
    const int width = t.page.PrintableWidth();

    TBand titleBand(TBandKind::Title);
    titleBand.height = 90;
    TReportObject caption;
    caption.width = width;
    caption.height = 80;
    caption.text = Literal(title);
    caption.font.sizePt = 12;
    caption.font.bold = true;
    caption.hAlign = THAlign::Center;
    titleBand.objects.push_back(caption);
    t.reportTitle = titleBand;

    TBand header(TBandKind::ColumnHeader);
    header.height = kRowHeight;
    header.stretch = true;
    TDataBand data;
    data.dataSource = "Grid";
    data.band.height = kRowHeight;
    data.band.stretch = true;
    int left = 0;
    for (int c = 0; c < columns; ++c) {
        // Each column gets its share by character count, rounded down, and the last one takes what
        // is left, so the table ends exactly at the right margin. A width of 1000 over three equal
        // columns gives 333, 333 and 334.
        const int w = c + 1 == columns ? width - left : width * chars[static_cast<std::size_t>(c)] / std::max(1, total);
        TReportObject h;
        h.left = left;
        h.width = w;
        h.height = kRowHeight;
        h.text = Literal(ui::TitleAsLines(Text(model.headerData(c, Qt::Horizontal, Qt::DisplayRole))));
        h.font.bold = true;
        h.frame = fsAll;
        h.stretch = true;
        h.fill = 0xE0E0E0;
        header.objects.push_back(h);
        TReportObject cell;
        cell.left = left;
        cell.width = w;
        cell.height = kRowHeight;
        // The cell holds a field such as [C3], not a value, so this one object serves every row of
        // the data band.
        cell.text = std::to_string(c);
        cell.text.insert(0, "[C");
        cell.text += ']';
        cell.frame = fsAll;
        cell.stretch = true;
        // The first row's alignment stands for the whole column. The bit test also recognises
        // right alignment when it is combined with a vertical flag.
        const QVariant align = model.data(model.index(0, c), Qt::TextAlignmentRole);
        if (align.isValid() && (align.toInt() & Qt::AlignRight)) cell.hAlign = THAlign::Right;
        data.band.objects.push_back(cell);
        left += w;
    }
    t.columnHeader = header;
    t.masters.push_back(std::move(data));

    TBand footer(TBandKind::PageFooter);
    footer.height = 60;
    TReportObject pageNo;
    pageNo.left = 0;
    pageNo.top = 10;
    pageNo.width = width;
    pageNo.height = 50;
    pageNo.hAlign = THAlign::Right;
    pageNo.text = "стр. [PAGE] из [TOTALPAGES]";
    footer.objects.push_back(pageNo);
    t.pageFooter = footer;
    return t;
}

// The template and sources are declared before the engine and so outlive it. The result is plain
// page data that no longer refers to the model.
std::unique_ptr<TPreparedReport> PrepareGridReport(const QAbstractItemModel& model, const std::string& title)
{
    const TReportTemplate t = BuildGridTemplate(model, title);
    TReportDataSources sources;
    sources.Register("Grid", std::make_shared<TItemModelReportData>(model));
    TReportEngine engine(t, sources);
    return engine.Prepare();
}

// Each grid is laid out as a report of its own, so it starts on a new page and its page numbers
// and page total cover that grid alone. Grids without a model or columns are skipped, and one
// without a title takes the common title.
std::unique_ptr<TPreparedReport> PrepareGridsReport(const std::vector<TGridToPrint>& grids, const std::string& title)
{
    auto out = std::make_unique<TPreparedReport>();
    out->title = title;
    for (const TGridToPrint& grid : grids) {
        if (!grid.model || grid.model->columnCount() == 0) continue;
        auto part = PrepareGridReport(*grid.model, grid.title.empty() ? title : grid.title);
        for (auto& page : part->pages) out->pages.push_back(std::move(page));
    }
    return out;
}

// Unlike PrepareGridsReport, this hands all grids to one composite layout, and the footer of
// BuildGridTemplate gives way to one with the time of making and no page total.
std::unique_ptr<TPreparedReport> PrepareChainedGridsReport(const std::vector<TGridToPrint>& grids,
                                                           const std::string& title, rtl::TDateTime made)
{
    // In these patterns "mm" is the month and "nn" the minutes.
    const std::string footer = "Отчет составлен " + rtl::FormatDateTime("dd.mm.yyyy", made) + " в " +
                               rtl::FormatDateTime("hh:nn:ss", made) + ".         стр. [PAGE]";
    std::vector<TReportTemplate> templates;
    std::vector<TReportDataSources> sources;
    templates.reserve(grids.size());
    sources.reserve(grids.size());
    for (const TGridToPrint& grid : grids) {
        if (!grid.model || grid.model->columnCount() == 0) continue;
        // The test is on the templates made so far, not on the grid's index, so the report title
        // goes to the first grid that is really printed even when earlier ones are skipped.
        const std::string& heading = templates.empty() ? title : grid.title;
        TReportTemplate t = BuildGridTemplate(*grid.model, heading);
        // Without a heading the whole title band goes, otherwise an empty strip would stay above
        // the grid.
        if (heading.empty()) t.reportTitle.reset();
        // The page number is the footer's one field: the date and time hold no "[".
        if (t.pageFooter && !t.pageFooter->objects.empty()) t.pageFooter->objects.front().text = footer;
        templates.push_back(std::move(t));
        sources.emplace_back();
        sources.back().Register("Grid", std::make_shared<TItemModelReportData>(*grid.model));
    }
    // A report with a title but no pages is the sign for PrintChainedGrids that there is nothing
    // to show.
    if (templates.empty()) {
        auto none = std::make_unique<TPreparedReport>();
        none->title = title;
        return none;
    }
    // Engines are made only now that both vectors are complete, so a reference into them cannot be
    // broken by growth. The engines vector owns them, and parts only points at them for the
    // composite call.
    std::vector<std::unique_ptr<TReportEngine>> engines;
    std::vector<TReportEngine*> parts;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        engines.push_back(std::make_unique<TReportEngine>(templates[i], sources[i]));
        // Every engine gets the same moment as the footer text, so the parts cannot disagree about
        // the time.
        engines.back()->SetNow(made);
        parts.push_back(engines.back().get());
    }
    auto out = TReportEngine::PrepareComposite(parts);
    out->title = title;
    return out;
}

// Returns false, with no preview opened, when no grid had anything to lay out.
bool PrintChainedGrids(const std::vector<TGridToPrint>& grids, const std::string& title, rtl::TDateTime made)
{
    const auto report = PrepareChainedGridsReport(grids, title, made);
    if (report->pages.empty()) return false;
    ReportOutput()->Preview(*report, TPreviewRequest{});
    return true;
}

bool PrintGrids(const std::vector<TGridToPrint>& grids, const std::string& title)
{
    const auto report = PrepareGridsReport(grids, title);
    if (report->pages.empty()) return false;
    ReportOutput()->Preview(*report, TPreviewRequest{});
    return true;
}

// The shortcut is a child of the form and is deleted with it. The grids function is kept and
// called at each key press, so it gives the grids of that moment, and whatever it captures must
// live as long as the form.
void InstallGridPrintShortcut(QWidget* form, std::function<std::vector<TGridToPrint>()> grids)
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), form);
    // Limits the key to the form and its children that have the focus, so several open forms can
    // each have their own Ctrl+P.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, form, [form, grids = std::move(grids)] {
        PrintGrids(grids(), form->windowTitle().toStdString());
    });
}

}  // namespace report::qt
