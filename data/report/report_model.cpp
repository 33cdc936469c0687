// The template's few operations; the structures themselves are plain data.
#include "data/report/report_model.h"

#include "platform/rtl/text.h"

namespace report {

// Gives bands deep copies and templates their small lookups and width calculation.
TBand::TBand() = default;
TBand::TBand(TBandKind k) : kind(k) {}
TBand::TBand(TBand&&) noexcept = default;
TBand& TBand::operator=(TBand&&) noexcept = default;
TBand::~TBand() = default;

// The child is cloned through this same constructor, so a whole chain of children is copied.
// Members are listed by hand: a field added to TBand must be added here too, or copies silently
// lose it.
TBand::TBand(const TBand& other)
    : kind(other.kind),
      name(other.name),
      sourceLine(other.sourceLine),
      height(other.height),
      stretch(other.stretch),
      keepTogether(other.keepTogether),
      startNewPage(other.startNewPage),
      visibleExpr(other.visibleExpr),
      objects(other.objects),
      child(other.child ? std::make_unique<TBand>(*other.child) : nullptr),
      subreports(other.subreports)
{
}

TBand& TBand::operator=(const TBand& other)
{
    if (this != &other) {
        // The copy is finished before anything is replaced, so a throwing copy leaves this band
        // unchanged, and a band can be assigned from its own child.
        TBand copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::int32_t TPageSetup::ColumnWidth() const
{
    // Fewer than one column counts as one, which avoids dividing by zero. With 1900 printable
    // units, 3 columns and a gap of 20, each column gets (1900 - 40) / 3 = 620.
    const std::int32_t n = columns < 1 ? 1 : columns;
    return (PrintableWidth() - (n - 1) * columnGap) / n;
}

const TReportVariable* TReportTemplate::FindVariable(const std::string& name) const
{
    for (const TReportVariable& v : variables) {
        if (rtl::text::SameText(v.name, name)) return &v;
    }
    return nullptr;
}

const char* BandKindName(TBandKind kind)
{
    switch (kind) {
    case TBandKind::Title: return "title";
    case TBandKind::PageHeader: return "page-header";
    case TBandKind::PageFooter: return "page-footer";
    case TBandKind::ColumnHeader: return "column-header";
    case TBandKind::Summary: return "summary";
    case TBandKind::Data: return "data";
    case TBandKind::DataHeader: return "header";
    case TBandKind::DataFooter: return "footer";
    case TBandKind::GroupHeader: return "group-header";
    case TBandKind::GroupFooter: return "group-footer";
    case TBandKind::Child: return "child";
    }
    return "?";
}

}  // namespace report
