// Fuzz target for the template reader: any input is read as a template,
// refused as foreign or refused as malformed, never a crash or a hang.
// What reads must write and read back to the same template text, and a
// layout of it over a small source must finish (expressions that fail only
// leave their text empty). Every place named (a malformed file's line, a
// failing expression's line) lies within the input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/report/report_engine.h"
#include "data/report/report_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const report::TTemplateReadResult read = report::ReadTemplateXml(text);
    const std::int32_t lines = 1 + static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
    if (read.status != report::TTemplateReadStatus::Ok) {
        if (read.message.empty()) std::abort();
        if (read.line < 0 || read.line > lines || read.column < 0) std::abort();
        return 0;
    }
    const std::string written = report::WriteTemplateXml(read.tmpl);
    const report::TTemplateReadResult again = report::ReadTemplateXml(written);
    if (again.status != report::TTemplateReadStatus::Ok || report::WriteTemplateXml(again.tmpl) != written)
        std::abort();

    report::TReportDataSources sources;
    auto rows = std::make_shared<report::TRowsReportData>(std::vector<std::string>{"A", "B"},
                                                          std::vector<std::vector<rtl::Variant>>{{1, "x"}, {2, "y"}});
    // Every source the template names gets the same two rows, so that
    // layouts run instead of stopping at a missing source.
    std::vector<const report::TDataBand*> todo;
    std::vector<const report::TBand*> bands;
    for (const report::TDataBand& d : read.tmpl.masters) todo.push_back(&d);
    if (read.tmpl.summary) bands.push_back(&*read.tmpl.summary);
    while (!todo.empty() || !bands.empty()) {
        if (!bands.empty()) {
            const report::TBand* b = bands.back();
            bands.pop_back();
            for (const report::TDataBand& x : b->subreports) todo.push_back(&x);
            if (b->child) bands.push_back(b->child.get());
            continue;
        }
        const report::TDataBand* d = todo.back();
        todo.pop_back();
        if (!d->dataSource.empty()) sources.Register(d->dataSource, rows);
        for (const report::TDataBand& x : d->details) todo.push_back(&x);
        bands.push_back(&d->band);
        if (d->header) bands.push_back(&*d->header);
        if (d->footer) bands.push_back(&*d->footer);
        for (const report::TGroup& g : d->groups) {
            bands.push_back(&g.header);
            if (g.footer) bands.push_back(&*g.footer);
        }
    }
    try {
        report::TReportEngine engine(read.tmpl, sources);
        report::TLayoutControl control;
        engine.SetControl(&control);
        engine.SetNow(rtl::TDateTime(46000.5));
        engine.Hooks().onExpressionError = [lines](std::int32_t line, const std::string&, const std::string& message) {
            if (line < 0 || line > lines || message.empty()) std::abort();
        };
        const auto prepared = engine.Prepare();
        if (prepared->pages.empty()) std::abort();
    } catch (const rtl::Exception&) {
        // A bad master link or another refusal of the run: reported, fine.
    }
    return 0;
}
