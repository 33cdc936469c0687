// A 10,000-row grouped report: its layout into the page model (two passes,
// as "стр. N из M" needs) beside writing the same rows as plain text through
// the same data cursor, which any report must at least do; and its PDF
// export beside QPdfWriter painting the same text runs at the same places on
// the same pages (the floor of any PDF of this report). Both sides check
// their row count, so a fast wrong answer cannot pass unnoticed.
//
// The PDF floor keeps every text inside its box, as the page model asks of
// any painting of it: a text whose lines, at the layout's line height, pass
// its box (here every row: a 45-unit band holds a line of 42.3 units below
// its 5-unit padding) is clipped to the box, the rest is not. Without it
// the floor wrote a page that differs from the preview wherever a text is
// taller than its box, and less than half of the export's bytes (a clip is
// a graphics state of its own in a PDF). Frames, fills, alignment and line
// breaking stay out of the floor.
//
//   bench_report [rows]   (default 10000)
#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/db/mem_table.h"
#include "data/report/qt/report_output.h"
#include "data/report/report_engine.h"
#include "data/report/report_xml.h"
#include "data/report/text_metrics.h"

#include "bench_timing.h"

namespace {

using bench::Millis;

const char kLayout[] = R"(<nr-report version="1" name="bench" title="Продажи">
  <band kind="page-header" height="60"><text left="1400" top="0" width="500" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/></band>
  <band kind="column-header" height="60">
    <text left="0" top="0" width="800" height="50" frame="ltrb" text="Товар"/>
    <text left="800" top="0" width="500" height="50" frame="ltrb" text="Кол-во"/>
    <text left="1300" top="0" width="600" height="50" frame="ltrb" text="Сумма"/>
  </band>
  <data source="Sales" height="45">
    <group condition="GroupName">
      <header height="60"><text left="0" top="0" width="1900" height="50" bold="1" text="[GroupName]"/></header>
      <footer height="60"><text left="0" top="0" width="1900" height="50" bold="1" format="0.00" text="Итого [GroupName]: [SUM(Amount)]"/></footer>
    </group>
    <text left="0" top="0" width="800" height="45" text="[WareName]"/>
    <text left="800" top="0" width="500" height="45" align="right" format="0.000" text="[Qty]"/>
    <text left="1300" top="0" width="600" height="45" align="right" format="0.00" text="[Amount]"/>
  </data>
  <band kind="summary" height="60"><text left="0" top="0" width="1900" height="50" format="0.00" text="Всего: [SUM(Amount)] строк: [COUNT()]"/></band>
</nr-report>)";

// The PDF floor: every text item's text drawn once in its box, in its font,
// with the writer set up as the export sets it; no frames, fills, alignment
// or line breaking.
void BarePdf(const report::TPreparedReport& prepared, const QString& fileName)
{
    QPdfWriter writer(fileName);
    writer.setResolution(600);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    auto pageSize = [](const report::TPreparedPage& page) {
        return QPageSize(QSizeF(page.width / 10.0, page.height / 10.0), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    };
    writer.setPageSize(pageSize(prepared.pages.front()));
    QPainter painter(&writer);
    report::TEstimatedMetrics metrics;
    constexpr double kPad = 50;  // the text padding of the page model, in painter units
    report::TFontSpec lastSpec;
    bool haveFont = false;
    for (std::size_t p = 0; p < prepared.pages.size(); ++p) {
        const report::TPreparedPage& page = prepared.pages[p];
        if (p > 0) {
            writer.setPageSize(pageSize(page));
            writer.newPage();
        }
        painter.save();
        const double scale = page.width / 254.0 * writer.resolution() / (page.width * 10.0);
        painter.scale(scale, scale);
        for (const report::TPageItem& item : page.items) {
            if (item.kind != report::TItemKind::Text) continue;
            if (!haveFont || !(item.font == lastSpec)) {
                QFont font(QString::fromStdString(item.font.family));
                font.setPixelSize(std::max(1, static_cast<int>(std::lround(item.font.sizePt * report::kUnitsPerPoint * 10))));
                font.setBold(item.font.bold);
                painter.setFont(font);
                lastSpec = item.font;
                haveFont = true;
            }
            const QRectF box(item.x * 10.0, item.y * 10.0, item.width * 10.0, item.height * 10.0);
            // The page model's own rule for a text that may leave its box:
            // more lines than its height holds below the padding, or a line
            // wider than the box inside the padding on both sides.
            bool clip = metrics.LineHeight(item.font) * 10.0 * static_cast<double>(1 + std::count(item.text.begin(), item.text.end(), '\n')) >
                        box.height() - kPad + 0.5;
            for (std::size_t at = 0; !clip && at <= item.text.size();) {
                const std::size_t end = std::min(item.text.find('\n', at), item.text.size());
                clip = metrics.TextWidth(item.font, std::string_view(item.text).substr(at, end - at)) * 10.0 >
                       box.width() - 2 * kPad + 0.5;
                at = end + 1;
            }
            if (clip) {
                painter.save();
                painter.setClipRect(box, Qt::IntersectClip);
            }
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(item.text));
            if (clip) painter.restore();
        }
        painter.restore();
    }
}

void Row(const char* what, double ours, double peer, const char* peerName, bool ratio = false)
{
    std::printf("%-34s ours %9.1f ms   %-28s %9.1f ms", what, ours, peerName, peer);
    if (ratio) std::printf("   ratio %.2f", peer > 0 ? ours / peer : 0.0);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;

    data::TMemTable table;
    table.AddField("GroupName", db::TFieldType::ftString, 30);
    table.AddField("WareName", db::TFieldType::ftString, 40);
    table.AddField("Qty", db::TFieldType::ftFloat);
    table.AddField("Amount", db::TFieldType::ftFloat);
    table.Open();
    for (int i = 0; i < rows; ++i) {
        table.Append();
        table.FieldByName("GroupName").SetAsString("Группа " + std::to_string(i / 250 + 1));
        table.FieldByName("WareName").SetAsString("Товар №" + std::to_string(i + 1));
        table.FieldByName("Qty").SetAsFloat(1 + i % 13 * 0.25);
        table.FieldByName("Amount").SetAsFloat((1 + i % 13 * 0.25) * (40 + i % 17));
        table.Post();
    }
    report::TReportDataSources sources;
    sources.RegisterDataSet("Sales", table);
    report::IReportData& cursor = *sources.Find("Sales");

    // The floor: every row's fields as text, through the same cursor.
    std::string text;
    int textRows = 0;
    const double floorMs = Millis([&] {
        text.clear();
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            for (int f = 0; f < cursor.FieldCount(); ++f) {
                text += cursor.DisplayText(f);
                text += f + 1 < cursor.FieldCount() ? '\t' : '\n';
            }
            ++textRows;
        }
    });

    const report::TTemplateReadResult read = report::ReadTemplateXml(kLayout);
    if (read.status != report::TTemplateReadStatus::Ok) {
        std::fprintf(stderr, "template: %s\n", read.message.c_str());
        return 1;
    }
    std::unique_ptr<report::TPreparedReport> prepared;
    const double layoutMs = Millis([&] {
        report::TReportEngine engine(read.tmpl, sources);
        prepared = engine.Prepare();
    });
    std::size_t printedRows = 0;
    for (std::size_t p = 0; p < prepared->pages.size(); ++p) {
        for (const std::string& t : prepared->PageTexts(p)) printedRows += t.rfind("Товар №", 0) == 0;
    }
    if (textRows != rows || printedRows != static_cast<std::size_t>(rows)) {
        std::fprintf(stderr, "row counts differ: text %d, report %zu, expected %d\n", textRows, printedRows, rows);
        return 1;
    }

    QTemporaryDir dir;
    const QString pdf = dir.filePath("bench.pdf");
    const QString barePdf = dir.filePath("bare.pdf");
    double pdfMs = 1e300, barePdfMs = 1e300;
    // Alternated, best of two each, so neither side gets the only warm font cache.
    for (int round = 0; round < 2; ++round) {
        barePdfMs = std::min(barePdfMs, Millis([&] { BarePdf(*prepared, barePdf); }));
        pdfMs = std::min(pdfMs, Millis([&] { report::qt::ExportPdf(*prepared, pdf); }));
    }

    std::printf("%d rows, %zu pages, PDF %lld KB (bare %lld KB)\n", rows, prepared->pages.size(),
                static_cast<long long>(QFileInfo(pdf).size() / 1024),
                static_cast<long long>(QFileInfo(barePdf).size() / 1024));
    Row("layout (page model, two passes)", layoutMs, floorMs, "rows as text (same cursor)");
    std::printf("  (the layout's own work: every text measured for its box, groups and totals\n"
                "   reckoned, pages broken and laid out twice for \"стр. N из M\")\n");
    Row("PDF export of the page model", pdfMs, barePdfMs, "same text runs, QPdfWriter", true);
    return 0;
}
