// The layout engine. Compiles every expression of the template before the
// first row (so that aggregates are known before rows are counted), then
// walks the band tree over the sources, placing rendered bands on pages.
#include "data/report/report_engine.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/base/runtime/log.h"
#include "data/report/barcode.h"
#include "data/report/program_values.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace report {

namespace {

// Inner padding of text objects.
constexpr int kPad = 5;
// How deeply template variables may refer to each other.
constexpr int kMaxVariableDepth = 32;

// The set of keys lives as long as the process, so a message logged in one run is not logged again
// in later ones. The lock covers only the set and is released before the log is written.
void LogOnce(const std::string& key, const std::string& message)
{
    static std::mutex lock;
    static std::set<std::string> seen;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!seen.insert(key).second) return;
    }
    core::Log(core::kLogLevelDefault, "REPORT", message);
}

// Null and Empty count as one value that equals only itself. Values of types that cannot be
// compared fall back to their texts, so a link between a number field and a text field can still
// match.
bool SameValue(const rtl::Variant& a, const rtl::Variant& b)
{
    const bool an = a.IsNull() || a.IsEmpty();
    const bool bn = b.IsNull() || b.IsEmpty();
    if (an || bn) return an == bn;
    try {
        return rtl::VarCompareValue(a, b) == rtl::TVariantRelationship::vrEqual;
    } catch (const rtl::Exception&) {
        return rtl::VarToStr(a) == rtl::VarToStr(b);
    }
}

// A digit placeholder decides first: "0.00" is a number format whatever letters follow, while
// "dd.mm.yyyy" has no 0 or # and counts as a date format.
bool LooksLikeDateFormat(const std::string& format)
{
    if (format.find_first_of("0#") != std::string::npos) return false;
    return format.find_first_of("dDmMyYhHnNsS") != std::string::npos;
}

std::string FormatValue(const rtl::Variant& v, const std::string& format)
{
    if (v.IsNull() || v.IsEmpty()) return std::string();
    const rtl::TVarType k = v.VType();
    try {
        if (format.empty()) {
            if (k == rtl::varDate) {
                const rtl::TDateTime d = v.DateValue();
                // A date without a time part prints as a date alone: 45000 has no fraction and
                // takes DateToStr, 45000.25 takes DateTimeToStr.
                return d.Value() == std::floor(d.Value()) ? rtl::DateToStr(d) : rtl::DateTimeToStr(d);
            }
            return rtl::VarToStr(v);
        }
        if (k == rtl::varDate) return rtl::FormatDateTime(format, v.DateValue());
        if (rtl::VarIsNumeric(v)) {
            const double d = rtl::VarToDouble(v);
            if (LooksLikeDateFormat(format)) return rtl::FormatDateTime(format, rtl::TDateTime(d));
            return rtl::FormatFloat(format, d);
        }
        if (rtl::VarIsStr(v)) {
            double d = 0;
            // Text that reads as a number obeys a number format too, so "12.5" under "0.00" is
            // formatted like the number 12.5. With a date format the text stays as it is.
            if (!LooksLikeDateFormat(format) && rtl::TryStrToFloat(rtl::text::Trim(v.StrValue()), d)) {
                return rtl::FormatFloat(format, d);
            }
        }
        return rtl::VarToStr(v);
    } catch (const rtl::Exception&) {
        // A format that cannot be applied must not cost the value, so the plain text is shown
        // instead.
        return rtl::VarToStr(v);
    }
}

// A plain search of the raw text in any letter case, made before anything is compiled. A literal
// that merely contains the word also matches, which costs a second pass and changes nothing else.
bool ContainsTotalPages(const std::string& s) { return rtl::text::Upper(s).find("TOTALPAGES") != std::string::npos; }

// Declared ahead because bands and data bands contain each other through sub-reports, and the two
// checks call each other.
bool DataNeedsTotal(const TDataBand& d);

// A band with its chain of child bands, as the page places it.
std::int32_t ChainHeight(const TBand& b) { return b.height + (b.child ? ChainHeight(*b.child) : 0); }

bool BandNeedsTotal(const TBand& b)
{
    if (ContainsTotalPages(b.visibleExpr)) return true;
    for (const TReportObject& o : b.objects) {
        if (ContainsTotalPages(o.text)) return true;
        for (const THighlight& h : o.highlights) {
            if (ContainsTotalPages(h.condition)) return true;
        }
    }
    for (const TDataBand& sub : b.subreports) {
        if (DataNeedsTotal(sub)) return true;
    }
    return b.child && BandNeedsTotal(*b.child);
}

bool DataNeedsTotal(const TDataBand& d)
{
    if (BandNeedsTotal(d.band) || (d.header && BandNeedsTotal(*d.header)) || (d.footer && BandNeedsTotal(*d.footer)))
        return true;
    for (const TGroup& g : d.groups) {
        if (BandNeedsTotal(g.header) || (g.footer && BandNeedsTotal(*g.footer))) return true;
    }
    for (const TDataBand& x : d.details) {
        if (DataNeedsTotal(x)) return true;
    }
    return false;
}

struct TRendered {
    std::int32_t height = 0;
    std::vector<TPageItem> items;  // x, y relative to the band
};

// Tells when an aggregate starts over: Run when its data band begins a run, Group when the group
// opens, Page on each new page, Report only at the start of a pass. For Run and Group the resetKey
// names which band or group it is.
enum class TScope { Run, Group, Page, Report };

// One total found in an expression; its index in aggregates_ is the id the compiled expression
// keeps. Ordinal values add up in intSum until the first other value arrives, then the total moves
// to sum. An empty argText counts rows.
struct TAggregate {
    TAggregateFn fn;
    std::string argText;
    const TDataBand* band = nullptr;  // whose rows count
    TScope scope = TScope::Report;
    const void* resetKey = nullptr;
    std::int32_t line = 0;  // of the element whose expression holds it
    std::unique_ptr<TReportExpression> arg;
    double sum = 0;
    std::int64_t intSum = 0;
    bool allInts = true;
    std::int64_t count = 0;
    rtl::Variant min, max;

    void Reset()
    {
        sum = 0;
        intSum = 0;
        allInts = true;
        count = 0;
        min = rtl::Variant();
        max = rtl::Variant();
    }
};

// One entry per data band now running, innermost last. A null src means a band without a source,
// and line counts accepted rows from 1. When useSaved is set, fields are read from the kept row
// instead of the source, which has already moved on.
struct TActive {
    const TDataBand* band;
    IReportData* src;
    int line = 0;
    bool useSaved = false;
    std::vector<rtl::Variant> saved;
    std::vector<std::string> savedText;
};

struct TMasterLink {
    int detailField;
    int masterField;
};

}  // namespace

// The page position shared by the parts of a composite report.
struct TLayoutState {
    // One state lives for one pass and is handed from part to part, which is how a part can
    // continue on the page its predecessor left open.
    TPreparedReport* out = nullptr;
    int pageNo = 0;
    // Zero during the first of two passes; the second pass gets the page count the first one
    // reached.
    int totalPages = 0;
    bool pageOpen = false;
    std::int32_t y = 0;
    int column = 0;
    // Where the body starts below the page's headers; the second and later columns go back up to
    // this height.
    std::int32_t columnTop = 0;
    // Headers do not count as body. While this is true page breaks are held back, so a band taller
    // than a page is placed anyway instead of opening page after page.
    bool bodyEmpty = true;
    // The part that opened the current page. Its page setup and footer rule that page until it
    // closes, even while another part is filling it.
    TReportEngine::Impl* pageOwner = nullptr;
};

class TReportEngine::Impl final : public IExprHost, public IReportFunctionContext {
public:
    // Only references are kept. Template and sources have to outlive the engine, and the template
    // must not be changed or moved, because compiled expressions are keyed by the addresses of its
    // elements.
    Impl(const TReportTemplate& tmpl, TReportDataSources& sources) : t_(tmpl), sources_(sources) {}

    // ---- configuration ----
    std::vector<std::pair<std::string, rtl::Variant>> callerVars_;
    // The program's data sets this run asked for (none: nullptr).
    std::map<std::string, std::shared_ptr<IReportData>> programSources_;
    // Searched before the shared functions, so a run can replace one of them under the same name.
    std::vector<std::pair<std::string, TReportFunction>> runFunctions_;
    TReportHooks hooks_;
    std::shared_ptr<ITextMetrics> metrics_ = SharedTextMetrics();
    std::optional<rtl::TDateTime> fixedNow_;
    TLayoutControl* control_ = nullptr;

    std::string Title() const { return t_.title.empty() ? t_.name : t_.title; }
    // True between HoldSources and ReleaseSources. PrepareComposite then leaves BeginRun and
    // EndRun to the holder.
    bool held_ = false;
    std::vector<IReportData*> Sources() const
    {
        std::vector<IReportData*> out;
        for (const std::string& n : sources_.Names()) {
            if (IReportData* s = sources_.Find(n)) out.push_back(s);
        }
        return out;
    }
    TLayoutControl* Control() const { return control_; }

    // Decides on one pass or two by searching the template's texts. It runs before BeginPass and
    // so cannot rely on compiled expressions.
    bool NeedsTotalPages() const
    {
        for (const auto* b : {&t_.reportTitle, &t_.pageHeader, &t_.pageFooter, &t_.columnHeader, &t_.summary}) {
            if (*b && BandNeedsTotal(**b)) return true;
        }
        for (const TDataBand& d : t_.masters) {
            if (DataNeedsTotal(d)) return true;
        }
        for (const TReportVariable& v : t_.variables) {
            if (ContainsTotalPages(v.expression)) return true;
        }
        return false;
    }

    // ---- one pass ----
    void BeginPass(TLayoutState& st, int passIndex, int passCount)
    {
        st_ = &st;
        passIndex_ = passIndex;
        passCount_ = passCount;
        // Read once per pass, so every DATE and TIME in it agrees even when the layout takes long.
        now_ = fixedNow_ ? *fixedNow_ : rtl::Now();
        // Compiled once and kept for the second pass. Compiling again would register each
        // aggregate a second time; a new pass only needs their counters cleared.
        if (!compiled_) Precompile();
        for (TAggregate& a : aggregates_) a.Reset();
        stack_.clear();
        titleDone_ = false;
        masterDone_ = 0;
        masterTotal_ = 0;
        // The page this part starts on: the open page it continues, else
        // the next one.
        firstPage_ = st.pageOpen ? st.pageNo : st.pageNo + 1;
        // The start page set above is provisional. If the part's first band does not fit on open
        // page 3 and lands on page 4, MarkPartStart corrects it to 4, and PARTPAGE counts from
        // there.
        partStarted_ = false;
        for (const TDataBand& d : t_.masters) {
            IReportData* s = SourceOf(d);
            // A master without a source runs once and counts as one row. One source of unknown
            // size makes the whole total unknown, and progress within the pass then stays at 0.
            const int n = s ? s->RecordCount() : 1;
            if (n < 0) {
                masterTotal_ = -1;
                break;
            }
            masterTotal_ += n;
        }
        if (hooks_.onBegin) hooks_.onBegin();
    }

    // Lays out the whole part: column header and title on a page already open, or a new page, then
    // each master in template order, then the summary. The last page stays open for the next part
    // or for FinishPage.
    void RunBody()
    {
        TLayoutState& st = *st_;
        if (st.pageOpen && t_.columnHeader) {
            // A part of a chain that starts on the page before: that page's
            // top belongs to the part that opened it, so this part heads its
            // own rows. Title and header move on together when they do not
            // fit, and the new page then places both itself.
            const std::int32_t title = !titleDone_ && t_.reportTitle ? ChainHeight(*t_.reportTitle) : 0;
            if (st.y + title + ChainHeight(*t_.columnHeader) > BodyBottom()) {
                NewPage();
            } else {
                if (!titleDone_ && t_.reportTitle) PrintBand(*t_.reportTitle, ifNone, false);
                titleDone_ = true;
                PrintBand(*t_.columnHeader, ifNone, false);
            }
        }
        if (!st.pageOpen) NewPage();
        // Still needed when the part continues an open page and has no column header; a page
        // opened by this part has already placed the title.
        if (!titleDone_ && t_.reportTitle) PrintBand(*t_.reportTitle, ifNone, false);
        titleDone_ = true;
        for (const TDataBand& d : t_.masters) RunData(d);
        if (t_.summary) PrintBand(*t_.summary, ifNone, false);
    }

    // Closes the open page with its owner's footer. The footer is measured up from the bottom
    // margin, so it sits at the same height however full the body is. Without an open page the
    // call does nothing.
    void FinishPage()
    {
        TLayoutState& st = *st_;
        if (!st.pageOpen) return;
        Impl* owner = st.pageOwner ? st.pageOwner : this;
        owner->st_ = st_;
        if (owner->t_.pageFooter) {
            const TPageSetup& p = owner->t_.page;
            st.y = p.height - p.bottomMargin - ChainHeight(*owner->t_.pageFooter);
            owner->PlaceFixed(*owner->t_.pageFooter, ifPageBand);
        }
        st.pageOpen = false;
    }

    // ---- IExprHost ----
    int BindField(std::string_view name) override
    {
        IReportData* src = nullptr;
        int field = -1;
        const std::size_t dot = name.find('.');
        if (dot != std::string_view::npos) {
            src = FindSource(name.substr(0, dot));
            std::string fieldName(name.substr(dot + 1));
            // The field part may be quoted: Sales."Unit price" looks up Unit price in Sales.
            if (fieldName.size() >= 2 && fieldName.front() == '"' && fieldName.back() == '"')
                fieldName = fieldName.substr(1, fieldName.size() - 2);
            if (src) field = src->FieldIndex(fieldName);
        }
        if (field < 0) {
            src = nullptr;
            // During a compile chain_ holds the innermost band first, so a field that exists in
            // both detail and master binds to the detail.
            for (const TDataBand* d : chain_) {
                IReportData* s = SourceOf(*d);
                if (s && (field = s->FieldIndex(name)) >= 0) {
                    src = s;
                    break;
                }
            }
        }
        if (field < 0) {
            for (const std::string& n : sources_.Names()) {
                IReportData* s = sources_.Find(n);
                if (s && (field = s->FieldIndex(name)) >= 0) {
                    src = s;
                    break;
                }
            }
        }
        if (field < 0) return -1;
        // One binding per source and field, however many expressions use it. SaveRow walks this
        // list to learn which fields have to be kept for footers.
        const auto key = std::make_pair(src, field);
        const auto it = bindingIndex_.find(key);
        if (it != bindingIndex_.end()) return it->second;
        bindings_.push_back(key);
        return bindingIndex_[key] = static_cast<int>(bindings_.size() - 1);
    }

    // The innermost activation of the source decides. If a sub-report in a footer runs the same
    // source again, its rows are read live even though the outer band reads its kept row.
    const TActive* SavedFor(IReportData* src) const
    {
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
            if (it->src == src) return it->useSaved ? &*it : nullptr;
        }
        return nullptr;
    }

    rtl::Variant FieldValue(int binding) override
    {
        const auto& [src, field] = bindings_.at(static_cast<std::size_t>(binding));
        if (const TActive* a = SavedFor(src)) {
            return static_cast<std::size_t>(field) < a->saved.size() ? a->saved[static_cast<std::size_t>(field)]
                                                                     : rtl::Variant::Null();
        }
        // Past the last row there is no current row to read, so the field is Null instead of a
        // call into the source.
        if (src->Eof()) return rtl::Variant::Null();
        return src->Value(field);
    }

    std::string FieldText(int binding) override
    {
        const auto& [src, field] = bindings_.at(static_cast<std::size_t>(binding));
        if (const TActive* a = SavedFor(src)) {
            return static_cast<std::size_t>(field) < a->savedText.size() ? a->savedText[static_cast<std::size_t>(field)]
                                                                         : std::string();
        }
        if (src->Eof()) return std::string();
        return src->DisplayText(field);
    }

    // The order of the steps is the precedence: built-in names, the caller's variables, the
    // getValue hook, program variables, then the template's own. A caller can thus override a
    // template variable but not PAGE. An unknown name gives an Empty value.
    rtl::Variant Variable(std::string_view name) override
    {
        const std::string upper = rtl::text::Upper(name);
        if (upper == "PAGE") return rtl::Variant(st_ ? st_->pageNo : 0);
        if (upper == "TOTALPAGES") return rtl::Variant(st_ ? st_->totalPages : 0);
        // Pages of this part counted from 1: on page 5 of a part that started on page 4 this gives
        // 5 - 4 + 1 = 2.
        if (upper == "PARTPAGE") return rtl::Variant(st_ ? st_->pageNo - firstPage_ + 1 : 0);
        if (upper == "DATE") return rtl::Variant(rtl::DateOf(now_));
        if (upper == "TIME") return rtl::Variant(rtl::TimeToStr(now_));
        if (upper == "LINE") return rtl::Variant(stack_.empty() ? 0 : stack_.back().line);
        for (const auto& [n, v] : callerVars_) {
            if (rtl::text::SameText(n, name)) return v;
        }
        if (hooks_.getValue) {
            rtl::Variant v;
            if (hooks_.getValue(name, v)) return v;
        }
        if (std::optional<rtl::Variant> v = ProgramReportVariable(name)) return *v;
        if (const TReportVariable* var = t_.FindVariable(std::string(name))) {
            // Two variables that refer to each other would recurse without end. At the limit the
            // innermost reference yields Null, a message is logged once, and the report goes on.
            if (variableDepth_ >= kMaxVariableDepth) {
                LogOnce("var-depth:" + var->name, "Отчет: переменная \"" + var->name + "\" ссылается сама на себя");
                return rtl::Variant::Null();
            }
            ++variableDepth_;
            rtl::Variant v;
            try {
                // Handing over the variable as owner lets the compiled expression be cached by its
                // address instead of by its text.
                v = EvaluateDynamic(var->expression, var);
            } catch (...) {
                // The depth has to come down on an exception as well; otherwise each failed
                // evaluation would use up one level for the rest of the engine's life.
                --variableDepth_;
                throw;
            }
            --variableDepth_;
            return v;
        }
        return rtl::Variant();
    }

    int RegisterAggregate(TAggregateFn fn, const std::string& argText, const std::string& bandName) override
    {
        // New aggregates are taken only during Precompile, before any row is counted. An aggregate
        // inside another's argument, or in a text compiled while running, gets -1, for which
        // AggregateValue answers Null.
        if (!compiling_ || inAggregateArg_) return -1;
        TAggregate a;
        a.fn = fn;
        a.argText = argText;
        a.band = compileDefaultBand_;
        if (!bandName.empty()) {
            // A named band changes whose rows are counted, not when the total resets: that still
            // follows from where the expression stands. An unknown name leaves the default band in
            // place.
            if (const TDataBand* named = FindDataBand(t_.masters, bandName)) a.band = named;
        }
        a.scope = compileScope_;
        a.resetKey = compileResetKey_;
        a.line = compileLine_;
        aggregates_.push_back(std::move(a));
        return static_cast<int>(aggregates_.size() - 1);
    }

    rtl::Variant AggregateValue(int id) override
    {
        if (id < 0 || static_cast<std::size_t>(id) >= aggregates_.size()) return rtl::Variant::Null();
        const TAggregate& a = aggregates_[static_cast<std::size_t>(id)];
        // With no rows counted, Sum is the integer 0, Avg is 0 without dividing, and Min and Max
        // are Null. A Sum over ordinal values only stays an integer.
        switch (a.fn) {
        case TAggregateFn::Count: return rtl::Variant(static_cast<long long>(a.count));
        case TAggregateFn::Sum:
            return a.allInts ? rtl::Variant(static_cast<long long>(a.intSum)) : rtl::Variant(a.sum);
        case TAggregateFn::Avg:
            return a.count == 0 ? rtl::Variant(0) : rtl::Variant((a.allInts ? double(a.intSum) : a.sum) / double(a.count));
        case TAggregateFn::Min: return a.min.IsEmpty() ? rtl::Variant::Null() : a.min;
        case TAggregateFn::Max: return a.max.IsEmpty() ? rtl::Variant::Null() : a.max;
        }
        return rtl::Variant::Null();
    }

    // The arguments arrive as unevaluated texts; the function decides which of them to pass to
    // Evaluate.
    rtl::Variant CallFunction(const std::string& name, const std::vector<std::string>& args) override
    {
        for (const auto& [n, fn] : runFunctions_) {
            if (rtl::text::SameText(n, name)) return fn(*this, args);
        }
        if (TReportFunction fn = FindReportFunction(name)) return fn(*this, args);
        LogOnce("fn:" + rtl::text::Upper(name), "Отчет: неизвестная функция " + name + ", значение пустое");
        return rtl::Variant::Null();
    }

    // ---- IReportFunctionContext ----
    rtl::Variant Evaluate(const std::string& text) override { return EvaluateDynamic(text, nullptr); }

private:
    using TExprKey = std::tuple<const void*, const void*, int>;

    // The caller's source of the name, else the program's (made once per
    // run of this engine).
    IReportData* FindSource(std::string_view name)
    {
        if (IReportData* s = sources_.Find(name)) return s;
        const std::string key = rtl::text::Upper(name);
        auto it = programSources_.find(key);
        if (it == programSources_.end()) it = programSources_.emplace(key, MakeProgramReportSource(name)).first;
        return it->second.get();
    }

    IReportData* SourceOf(const TDataBand& d)
    {
        // Two different cases: no source named means a band that prints once, and callers test for
        // nullptr. A named source that cannot be found stops the report.
        if (d.dataSource.empty()) return nullptr;
        IReportData* s = FindSource(d.dataSource);
        if (!s) throw EReportError("Отчет \"" + t_.name + "\": источник данных \"" + d.dataSource + "\" не найден");
        return s;
    }

    // Depth first in template order, matching a band's name or its data source. If two bands use
    // the same source, the first one found is taken.
    static const TDataBand* FindDataBand(const std::vector<TDataBand>& list, const std::string& name)
    {
        for (const TDataBand& d : list) {
            if (rtl::text::SameText(d.band.name, name) || rtl::text::SameText(d.dataSource, name)) return &d;
            if (const TDataBand* x = FindDataBand(d.details, name)) return x;
        }
        return nullptr;
    }

    // ---- compilation ----

    // The lines of the template's elements by the model's objects, bands,
    // highlights, data bands and groups, which own the expressions.
    void NoteLines(const TBand& b)
    {
        lines_[&b] = b.sourceLine;
        for (const TReportObject& o : b.objects) {
            lines_[&o] = o.sourceLine;
            for (const THighlight& h : o.highlights) lines_[&h] = h.sourceLine;
        }
        if (b.child) NoteLines(*b.child);
        for (const TDataBand& sub : b.subreports) NoteDataLines(sub);
    }

    void NoteDataLines(const TDataBand& d)
    {
        NoteLines(d.band);
        if (d.header) NoteLines(*d.header);
        if (d.footer) NoteLines(*d.footer);
        for (const TGroup& g : d.groups) {
            NoteLines(g.header);
            if (g.footer) NoteLines(*g.footer);
            lines_[&g] = g.sourceLine;
        }
        for (const TDataBand& detail : d.details) NoteDataLines(detail);
    }

    std::int32_t LineOf(const void* owner) const
    {
        const auto it = lines_.find(owner);
        return it == lines_.end() ? 0 : it->second;
    }

    // The hook hears of every failure, while the log gets each message only once.
    void ReportExpressionError(std::int32_t line, const std::string& text, const std::string& message)
    {
        if (hooks_.onExpressionError) hooks_.onExpressionError(line, text, message);
    }

    // The compiled text, or nullptr (logged once) when it does not compile.
    std::unique_ptr<TReportExpression> NewExpression(const std::string& text, std::int32_t line)
    {
        try {
            return std::make_unique<TReportExpression>(*this, text);
        } catch (const rtl::Exception& ex) {
            LogOnce("parse:" + t_.name + ":" + text,
                    "Отчет \"" + t_.name + "\": ошибка в выражении \"" + text + "\": " + ex.Message());
            ReportExpressionError(line, text, "ошибка в выражении: " + ex.Message());
            return nullptr;
        }
    }

    void LogEvalError(const std::string& text, const rtl::Exception& ex, std::int32_t line)
    {
        LogOnce("eval:" + t_.name + ":" + text,
                "Отчет \"" + t_.name + "\": ошибка при вычислении \"" + text + "\": " + ex.Message());
        ReportExpressionError(line, text, "ошибка при вычислении: " + ex.Message());
    }

    // The key is the owning element's address plus a slot: -1 for visibility, -2 for a data band's
    // filter, -3 for a group's condition, 0 and up for texts. A failed compile is stored as
    // nullptr, so a bad text is not parsed again for each row.
    TReportExpression* Compile(const TExprKey& key, const std::string& text)
    {
        const auto it = exprs_.find(key);
        if (it != exprs_.end()) return it->second.get();
        compileLine_ = LineOf(std::get<0>(key));
        return (exprs_[key] = NewExpression(text, compileLine_)).get();
    }

    void CompileBand(const TBand& b)
    {
        if (!b.visibleExpr.empty()) Compile({&b, nullptr, -1}, b.visibleExpr);
        for (const TReportObject& o : b.objects) {
            if (o.kind == TObjectKind::Text) {
                const std::vector<std::string>& parts = Segments(o);
                // Segments alternate: even indexes are literal text, odd ones expressions. In a
                // text split into literal, expression, literal only index 1 is compiled, and the
                // index becomes the slot BuildText uses.
                for (std::size_t i = 1; i < parts.size(); i += 2) Compile({&o, nullptr, static_cast<int>(i)}, parts[i]);
                for (const THighlight& h : o.highlights) Compile({&h, nullptr, 0}, h.condition);
            } else if ((o.kind == TObjectKind::Image || o.kind == TObjectKind::Barcode) && !o.text.empty()) {
                Compile({&o, nullptr, 0}, o.text);
            }
        }
        if (b.child) CompileBand(*b.child);
        for (const TDataBand& sub : b.subreports) {
            // CompileData overwrites these three. Without putting them back, later sub-reports and
            // bands of the same element would start from the settings of the sub-report just
            // finished.
            const TDataBand* band = compileDefaultBand_;
            const TScope scope = compileScope_;
            const void* key = compileResetKey_;
            CompileData(sub);
            compileDefaultBand_ = band;
            compileScope_ = scope;
            compileResetKey_ = key;
        }
    }

    // Sets what an aggregate found in this band will get by default: the data band whose rows it
    // counts and the moment it resets.
    void CompileIn(const TBand& b, const TDataBand* defaultBand, TScope scope, const void* resetKey)
    {
        compileDefaultBand_ = defaultBand;
        compileScope_ = scope;
        compileResetKey_ = resetKey;
        CompileBand(b);
    }

    void CompileData(const TDataBand& d)
    {
        // The band goes in front of its outer bands, which gives BindField its inside-out order. A
        // copy is kept because aggregate arguments are compiled after chain_ has been taken apart
        // again.
        chain_.insert(chain_.begin(), &d);
        chains_[&d] = chain_;
        // The result is not used here. The call makes a missing source fail before the first page
        // is laid out.
        SourceOf(d);
        compileDefaultBand_ = &d;
        compileScope_ = TScope::Run;
        compileResetKey_ = &d;
        if (!d.filter.empty()) Compile({&d, nullptr, -2}, d.filter);
        if (d.header) CompileIn(*d.header, &d, TScope::Run, &d);
        for (const TGroup& g : d.groups) {
            compileDefaultBand_ = &d;
            Compile({&g, nullptr, -3}, g.condition);
            CompileIn(g.header, &d, TScope::Group, &g);
            if (g.footer) CompileIn(*g.footer, &d, TScope::Group, &g);
        }
        CompileIn(d.band, &d, TScope::Run, &d);
        for (const TDataBand& x : d.details) CompileData(x);
        if (d.footer) CompileIn(*d.footer, &d, TScope::Run, &d);
        chain_.erase(chain_.begin());
    }

    void Precompile()
    {
        lines_.clear();
        for (const std::optional<TBand>* b :
             {&t_.reportTitle, &t_.pageHeader, &t_.columnHeader, &t_.pageFooter, &t_.summary}) {
            if (*b) NoteLines(**b);
        }
        for (const TDataBand& d : t_.masters) NoteDataLines(d);
        compiling_ = true;
        chain_.clear();
        // Bands outside any data band have no rows of their own, so their totals count the first
        // master's rows unless the expression names another band.
        const TDataBand* first = t_.masters.empty() ? nullptr : &t_.masters.front();
        if (t_.reportTitle) CompileIn(*t_.reportTitle, first, TScope::Report, nullptr);
        if (t_.pageHeader) CompileIn(*t_.pageHeader, first, TScope::Page, nullptr);
        if (t_.columnHeader) CompileIn(*t_.columnHeader, first, TScope::Page, nullptr);
        if (t_.pageFooter) CompileIn(*t_.pageFooter, first, TScope::Page, nullptr);
        if (t_.summary) CompileIn(*t_.summary, first, TScope::Report, nullptr);
        for (const TDataBand& d : t_.masters) CompileData(d);
        // Arguments come last because an aggregate in the title may name a band compiled much
        // later, and its chain is known only by now. The flag also keeps the loop sound: a
        // registration here would grow aggregates_ while it is being walked.
        inAggregateArg_ = true;
        for (TAggregate& a : aggregates_) {
            if (!a.band) {
                LogOnce("agg-band:" + t_.name + ":" + a.argText,
                        "Отчет \"" + t_.name + "\": у итога \"" + a.argText + "\" нет полосы данных");
                continue;
            }
            if (a.argText.empty()) continue;
            chain_ = chains_[a.band];
            a.arg = NewExpression(a.argText, a.line);
        }
        inAggregateArg_ = false;
        chain_.clear();
        compiling_ = false;
        compiled_ = true;
    }

    // Split once per object and kept. The map's entries do not move when others are added, so a
    // returned reference stays good while further texts are compiled.
    const std::vector<std::string>& Segments(const TReportObject& o)
    {
        const auto it = segments_.find(&o);
        if (it != segments_.end()) return it->second;
        return segments_[&o] = SplitTextFields(o.text);
    }

    // Texts compiled while running (variables, function arguments): bound in
    // the context of the innermost data band running now.
    rtl::Variant EvaluateDynamic(const std::string& text, const void* owner)
    {
        const TDataBand* ctx = stack_.empty() ? nullptr : stack_.back().band;
        // The running band is part of the key because the same name may bind to a different source
        // under another band. With an owner the text is left out, as the address already
        // identifies it.
        auto key = std::make_pair(owner ? std::string() : text, std::make_pair(owner, static_cast<const void*>(ctx)));
        auto it = dynamic_.find(key);
        if (it == dynamic_.end()) {
            const std::vector<const TDataBand*> saved = chain_;
            chain_.clear();
            for (auto s = stack_.rbegin(); s != stack_.rend(); ++s) chain_.push_back(s->band);
            std::unique_ptr<TReportExpression> e = NewExpression(text, LineOf(owner));
            // The chain is borrowed for this one compile and put back, since a text can be
            // evaluated from inside another one.
            chain_ = saved;
            it = dynamic_.emplace(key, std::move(e)).first;
        }
        if (!it->second) return rtl::Variant::Null();
        return it->second->Evaluate();
    }

    // ---- evaluation ----

    rtl::Variant Eval(const TExprKey& key, const std::string& text)
    {
        TReportExpression* e = Compile(key, text);
        if (!e) return rtl::Variant::Null();
        try {
            return e->Evaluate();
        } catch (const rtl::EAbort&) {
            throw;
        } catch (const rtl::Exception& ex) {
            LogEvalError(text, ex, LineOf(std::get<0>(key)));
            return rtl::Variant::Null();
        }
    }

    bool EvalBool(const TExprKey& key, const std::string& text, bool onError)
    {
        const rtl::Variant v = Eval(key, text);
        // A failed evaluation arrives here as Null and so counts as false. The onError answer
        // covers only a value that exists but cannot be read as a boolean.
        if (v.IsNull() || v.IsEmpty()) return false;
        try {
            return rtl::VarToBool(v);
        } catch (const rtl::Exception&) {
            return onError;
        }
    }

    std::string BuildText(const TReportObject& o)
    {
        const std::vector<std::string>& parts = Segments(o);
        std::string out = parts[0];
        for (std::size_t i = 1; i < parts.size(); i += 2) {
            TReportExpression* e = Compile({&o, nullptr, static_cast<int>(i)}, parts[i]);
            if (e) {
                try {
                    if (o.format.empty()) {
                        // Evaluated once: a report function may act (run
                        // a statement, write a log line).
                        bool lone = false;
                        // Without a format of its own, an object holding a lone field shows the
                        // source's display text; anything else is formatted by its type.
                        out += e->IsLoneField() ? e->EvaluateText(lone) : FormatValue(e->Evaluate(), "");
                    } else {
                        out += FormatValue(e->Evaluate(), o.format);
                    }
                } catch (const rtl::EAbort&) {
                    throw;
                } catch (const rtl::Exception& ex) {
                    LogEvalError(parts[i], ex, o.sourceLine);
                }
            }
            // The literal after an expression is added even if the expression failed, so the fixed
            // words around it stay in print.
            out += parts[i + 1];
        }
        return out;
    }

    bool IsVisible(const TBand& b)
    {
        bool visible = b.visibleExpr.empty() || EvalBool({&b, nullptr, -1}, b.visibleExpr, true);
        // The hook comes after the expression and has the last word, in both directions. As it
        // runs on each call, a caller should ask once per band and keep the answer.
        if (hooks_.beforePrint) hooks_.beforePrint(b, visible);
        return visible;
    }

    // Builds the band's items relative to its own corner and touches no page, so the caller can
    // learn the height first and then choose the place.
    TRendered Render(const TBand& band, std::int32_t width)
    {
        (void)width;
        TRendered r;
        r.height = band.height;
        // The texts and boxes down to a stretching band's bottom edge go
        // down with it, so that one row's cells keep one height when one of
        // them grows (a long ware name on two lines): the framed cells
        // beside it stayed one line high.
        std::vector<std::size_t> toBottom;
        for (const TReportObject& o : band.objects) {
            TPageItem item;
            item.x = o.left;
            item.y = o.top;
            item.width = o.width;
            item.height = o.height;
            item.color = o.color;
            item.fill = o.fill;
            item.frame = o.frame;
            item.frameWidth = o.frameWidth;
            switch (o.kind) {
            case TObjectKind::Text: {
                item.kind = TItemKind::Text;
                item.font = o.font;
                item.hAlign = o.hAlign;
                item.vAlign = o.vAlign;
                // Highlights apply in order, and each changes only the properties it sets, so a
                // later match wins over an earlier one. They come before the wrapping because a
                // bold font needs more width.
                for (const THighlight& h : o.highlights) {
                    if (!EvalBool({&h, nullptr, 0}, h.condition, false)) continue;
                    if (h.bold) item.font.bold = *h.bold;
                    if (h.italic) item.font.italic = *h.italic;
                    if (h.color != kNoColor) item.color = h.color;
                    if (h.fill != kNoColor) item.fill = h.fill;
                }
                const std::string text = BuildText(o);
                // Padding is taken off both sides: an object 200 wide wraps its text at 190.
                const std::vector<std::string> lines =
                    WrapText(*metrics_, item.font, text, o.width - 2 * kPad, o.wordWrap);
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    if (i) item.text += '\n';
                    item.text += lines[i];
                }
                if (o.stretch) {
                    // Lines that fit under the top padding, as the painter
                    // draws them, need no more room: a stretching row of
                    // one line keeps its height.
                    const double block = static_cast<double>(lines.size()) * metrics_->LineHeight(item.font);
                    // For a height of 40 and lines of 30, one line stays within 40 - 5 + 0.5 =
                    // 35.5 and the object keeps its 40. Two lines make 60, which does not fit, so
                    // the height becomes 60 + 10 = 70.
                    if (block > o.height - kPad + 0.5)
                        item.height = std::max(o.height, static_cast<std::int32_t>(std::ceil(block + 2 * kPad)));
                }
                break;
            }
            case TObjectKind::Line: item.kind = TItemKind::Line; break;
            case TObjectKind::Rect:
                item.kind = TItemKind::Rect;
                if (item.frame == fsNone) item.frame = fsAll;
                break;
            case TObjectKind::Image:
                item.kind = TItemKind::Image;
                item.data = o.imageData;
                if (!o.text.empty()) {
                    const rtl::Variant v = Eval({&o, nullptr, 0}, o.text);
                    // The expression replaces the template's picture only when it yields a string;
                    // on Null or an error the built-in image stays.
                    if (rtl::VarIsStr(v)) item.data = v.StrValue();
                }
                break;
            case TObjectKind::Barcode: {
                item.kind = TItemKind::Barcode;
                item.font = o.font;
                const std::string code = rtl::text::Trim(rtl::VarToStr(Eval({&o, nullptr, 0}, o.text)));
                // An empty value is no barcode: the view is left out, as a
                // label shows one of its two views.
                if (code.empty()) continue;
                std::string full;
                // On success the encoder supplies the caption and the full code. A code it refuses
                // is logged and handed on as it was given.
                if (!EncodeEan(o.barcode, code, item.text, full)) {
                    LogOnce("barcode:" + code, "Отчет \"" + t_.name + "\": неверный штрих-код \"" + code + "\"");
                    full = code;
                }
                item.data = full;
                break;
            }
            }
            if (band.stretch) r.height = std::max(r.height, item.y + item.height);
            // Indexes refer to r.items, not to the objects, because an empty barcode leaves no
            // item and would shift the count.
            if (band.stretch && (o.kind == TObjectKind::Text || o.kind == TObjectKind::Rect) &&
                o.top + o.height >= band.height)
                toBottom.push_back(r.items.size());
            r.items.push_back(std::move(item));
        }
        // Done after all objects, when the final height is known. If one text grew the band from
        // 40 to 70, a box at the top that was 40 high becomes 70 as well.
        for (const std::size_t i : toBottom)
            r.items[i].height = std::max(r.items[i].height, r.height - r.items[i].y);
        return r;
    }

    void Place(const TRendered& r, std::int32_t x, std::int32_t y, std::uint8_t flags)
    {
        // Page headers and footers do not mark the start. Only body bands decide here on which
        // page a part begins.
        if (flags != ifPageBand) MarkPartStart();
        TPreparedPage& page = st_->out->pages.back();
        for (const TPageItem& item : r.items) {
            TPageItem placed = item;
            placed.x += x;
            placed.y += y;
            placed.flags = flags;
            page.items.push_back(std::move(placed));
        }
    }

    // The part's first page is the one its first band lands on.
    void MarkPartStart()
    {
        if (partStarted_) return;
        partStarted_ = true;
        firstPage_ = st_->pageNo;
    }

    // The limit comes from the page's owner, whose footer will close it. With height 2970, bottom
    // margin 100 and a footer of 120, the body ends at 2750.
    std::int32_t BodyBottom() const
    {
        const Impl* owner = st_->pageOwner ? st_->pageOwner : this;
        const TPageSetup& p = owner->t_.page;
        return p.height - p.bottomMargin - (owner->t_.pageFooter ? ChainHeight(*owner->t_.pageFooter) : 0);
    }

    // Places a band the page itself positions (page header and footer,
    // title, column header) and its visible children at the current
    // position, without breaking the page.
    void PlaceFixed(const TBand& band, std::uint8_t flags)
    {
        // A hidden band ends its chain here: the child bands below it are not placed either.
        if (!IsVisible(band)) return;
        TRendered r = Render(band, t_.page.PrintableWidth());
        Place(r, t_.page.leftMargin, st_->y, flags);
        st_->y += r.height;
        if (band.child) PlaceFixed(*band.child, flags);
    }

    void CheckCancel()
    {
        // Checked for each row and each new page. The exception leaves through PrepareComposite,
        // whose guard puts the sources back on the way out.
        if (control_ && control_->cancel.load()) throw EReportCancelled();
    }

    void NewPage()
    {
        // The old page has to be closed first, while pageNo and the page totals still belong to
        // it; its footer prints both.
        FinishPage();
        TLayoutState& st = *st_;
        CheckCancel();
        TPreparedPage page;
        page.width = t_.page.width;
        page.height = t_.page.height;
        st.out->pages.push_back(std::move(page));
        ++st.pageNo;
        st.pageOpen = true;
        st.pageOwner = this;
        MarkPartStart();
        if (control_) control_->pages = st.pageNo;
        st.y = t_.page.topMargin;
        st.column = 0;
        // Page totals restart between the old page's footer and the new page's bands, so each page
        // sums only its own rows.
        for (TAggregate& a : aggregates_) {
            if (a.scope == TScope::Page) a.Reset();
        }
        if (t_.pageHeader) PlaceFixed(*t_.pageHeader, ifPageBand);
        if (!titleDone_ && t_.reportTitle) {
            // The title opens the report's first page, under its page header.
            titleDone_ = true;
            PlaceFixed(*t_.reportTitle, ifNone);
        }
        if (t_.columnHeader) PlaceFixed(*t_.columnHeader, ifNone);
        // Taken after the headers, so further columns start below them.
        st.columnTop = st.y;
        st.bodyEmpty = true;
    }

    std::int32_t HeightOf(const TBand& b) { return b.height; }

    // Opens a new page when fewer than h units are left (and the page
    // already holds some of the body).
    void EnsureRoom(std::int32_t h)
    {
        if (st_->y + h > BodyBottom() && !st_->bodyEmpty) NewPage();
    }

    // Prints a band with its child bands and sub-reports, moving to the next column or page when
    // it does not fit. The result tells whether the band was visible; a row that was not printed
    // stays out of the page totals.
    bool PrintBand(const TBand& band, std::uint8_t flags, bool isData)
    {
        if (!IsVisible(band)) return false;
        TLayoutState& st = *st_;
        // On a page whose body is still empty the request is already met; breaking again would
        // leave a blank page.
        if (band.startNewPage && !st.bodyEmpty) NewPage();
        const std::int32_t colWidth = isData ? t_.page.ColumnWidth() : t_.page.PrintableWidth();
        TRendered r = Render(band, colWidth);
        std::int32_t total = r.height;
        if (band.keepTogether && band.child) total += band.child->height;
        if (st.y + total > BodyBottom()) {
            // Only data bands flow in columns: with three columns they go through 0, 1 and 2
            // before a new page opens. Headers and footers take the full width and go straight to
            // the next page.
            if (isData && t_.page.columns > 1 && st.column + 1 < t_.page.columns) {
                ++st.column;
                st.y = st.columnTop;
            } else if (!st.bodyEmpty || st.y > st.columnTop) {
                NewPage();
            }
            // Rendered again because the new page may have changed the page number and page totals
            // its texts show, and with them the height.
            r = Render(band, colWidth);
        }
        // With a left margin of 100, columns 600 wide and a gap of 20, the second column (index 1)
        // starts at 100 + 620 = 720.
        const std::int32_t x = t_.page.leftMargin + (isData ? st.column * (colWidth + t_.page.columnGap) : 0);
        Place(r, x, st.y, flags);
        st.y += r.height;
        st.bodyEmpty = false;
        // The child goes through the same steps and may break the page by itself. Sub-reports
        // follow below the whole chain.
        if (band.child) PrintBand(*band.child, flags, isData);
        for (const TDataBand& sub : band.subreports) RunData(sub);
        return true;
    }

    void ResetAggregates(TScope scope, const void* key)
    {
        for (TAggregate& a : aggregates_) {
            if (a.scope == scope && a.resetKey == key) a.Reset();
        }
    }

    // Called twice per row. Run, group and report totals are counted before the band prints, so
    // the row can show a running total that includes itself. Page totals are counted afterwards:
    // printing may open a new page and reset them, and the row belongs to the page it landed on.
    void Accumulate(const TDataBand& d, bool pageScope)
    {
        for (TAggregate& a : aggregates_) {
            if (a.band != &d || (a.scope == TScope::Page) != pageScope) continue;
            // Without an argument only Count has something to do: it counts the row itself,
            // whatever its fields hold.
            if (a.argText.empty()) {
                if (a.fn == TAggregateFn::Count) ++a.count;
                continue;
            }
            if (!a.arg) continue;
            rtl::Variant v;
            try {
                v = a.arg->Evaluate();
            } catch (const rtl::Exception& ex) {
                LogEvalError(a.argText, ex, a.line);
                continue;
            }
            if (v.IsNull() || v.IsEmpty()) continue;
            ++a.count;
            if (a.fn == TAggregateFn::Min || a.fn == TAggregateFn::Max) {
                try {
                    // The first value is taken as it comes, later ones only if they beat it. A
                    // value that cannot be compared leaves the current result alone.
                    const bool take = a.fn == TAggregateFn::Min ? (a.min.IsEmpty() || v < a.min) : (a.max.IsEmpty() || v > a.max);
                    if (take) (a.fn == TAggregateFn::Min ? a.min : a.max) = v;
                } catch (const rtl::Exception&) {
                }
                continue;
            }
            if (a.fn == TAggregateFn::Count) continue;
            try {
                if (rtl::VarIsOrdinal(v) && a.allInts) {
                    a.intSum += v.IntValue();
                } else {
                    // The first non-ordinal value carries the integer total over: after 2 and 3, a
                    // 0.5 sets sum to 5.0, then adds up to 5.5. From then on integers go into sum
                    // too.
                    if (a.allInts) {
                        a.sum = static_cast<double>(a.intSum);
                        a.allInts = false;
                    }
                    a.sum += rtl::VarToDouble(v);
                }
            } catch (const rtl::Exception&) {
                // A value that is no number was already counted above; taking it back keeps it out
                // of the divisor of Avg.
                --a.count;
            }
        }
    }

    // Keeps the row's values for the footers printed after the source has
    // moved on: the shown fields' values and texts, and every value when a
    // footer runs sub-reports (they may link by any field).
    void SaveRow(TActive& a, bool allValues)
    {
        if (!a.src) return;
        const int n = a.src->FieldCount();
        a.saved.assign(static_cast<std::size_t>(n), rtl::Variant::Null());
        a.savedText.assign(static_cast<std::size_t>(n), std::string());
        if (allValues) {
            for (int f = 0; f < n; ++f) a.saved[static_cast<std::size_t>(f)] = a.src->Value(f);
        }
        // Only fields bound by some expression get their text kept, which spares asking the source
        // for display texts nobody prints.
        for (const auto& [src, field] : bindings_) {
            if (src != a.src || field >= n) continue;
            if (!allValues) a.saved[static_cast<std::size_t>(field)] = src->Value(field);
            a.savedText[static_cast<std::size_t>(field)] = src->DisplayText(field);
        }
    }

    static bool HasSubreports(const TBand& b) { return !b.subreports.empty() || (b.child && HasSubreports(*b.child)); }

    // The master's field as the bands printing now see it: the kept row
    // while footers of a finished run or group print.
    rtl::Variant MasterValue(IReportData* master, int field)
    {
        if (const TActive* a = SavedFor(master)) {
            return static_cast<std::size_t>(field) < a->saved.size() ? a->saved[static_cast<std::size_t>(field)]
                                                                     : rtl::Variant::Null();
        }
        return master->Eof() ? rtl::Variant::Null() : master->Value(field);
    }

    // Turns the key fields into index pairs once per run of the detail. "CODE=ID;DATE" links the
    // detail's CODE to the master's ID, and DATE to the field of the same name. An unknown field
    // on either side stops the report.
    std::vector<TMasterLink> LinkOf(const TDataBand& d, IReportData* src)
    {
        std::vector<TMasterLink> links;
        // The top of the stack is taken as the master, so this has to run before the detail pushes
        // its own entry. Without a master or key fields the list is empty and no row is refused by
        // it.
        if (d.masterFields.empty() || !src || stack_.empty() || !stack_.back().src) return links;
        IReportData* master = stack_.back().src;
        for (const std::string& pair : rtl::text::Split(d.masterFields, ';')) {
            if (rtl::text::Trim(pair).empty()) continue;
            const std::size_t eq = pair.find('=');
            const std::string detailName = rtl::text::Trim(pair.substr(0, eq));
            const std::string masterName = eq == std::string::npos ? detailName : rtl::text::Trim(pair.substr(eq + 1));
            const int df = src->FieldIndex(detailName);
            const int mf = master->FieldIndex(masterName);
            if (df < 0 || mf < 0) {
                throw EReportError("Отчет \"" + t_.name + "\": неверная связь \"" + pair + "\" источника \"" +
                                   d.dataSource + "\"");
            }
            links.push_back({df, mf});
        }
        return links;
    }

    bool RowAccepted(const TDataBand& d, IReportData* src, IReportData* master, const std::vector<TMasterLink>& links)
    {
        // Links exist only if LinkOf found both sources, so src and master are not null inside
        // this loop. Links are tested first, then the caller's filter, then the template's, and
        // the first refusal ends the test.
        for (const TMasterLink& l : links) {
            if (!SameValue(src->Value(l.detailField), MasterValue(master, l.masterField))) return false;
        }
        if (src) {
            if (const TReportDataSources::TRowFilter* f = sources_.RowFilter(d.dataSource)) {
                if (!(*f)()) return false;
            }
        }
        return d.filter.empty() || EvalBool({&d, nullptr, -2}, d.filter, true);
    }

    void ReportProgress()
    {
        if (!control_) return;
        // In the second of two passes, with 30 of 120 master rows done, the fraction is 25 and the
        // result (100 + 25) / 2 = 62. An unknown or zero total leaves the fraction at 0.
        const int fraction = masterTotal_ > 0 ? static_cast<int>(std::min<std::int64_t>(100, masterDone_ * 100 / masterTotal_)) : 0;
        control_->percent = (passIndex_ * 100 + fraction) / std::max(1, passCount_);
    }

    // An across band: each piece (header, rows, footer) is rendered while
    // its row is current and the line is placed when all are known, so the
    // line breaks the page as one band would. A piece that would pass the
    // right margin starts a further line under the first row's column.
    void RunAcross(const TDataBand& d)
    {
        IReportData* src = SourceOf(d);
        IReportData* master = stack_.empty() ? nullptr : stack_.back().src;
        const std::vector<TMasterLink> links = LinkOf(d, src);
        stack_.push_back(TActive{&d, src, 0, false, {}, {}});
        ResetAggregates(TScope::Run, &d);
        const std::int32_t width = t_.page.PrintableWidth();
        std::vector<TRendered> pieces;
        std::size_t headerPieces = 0;
        auto add = [&](const TBand& b) {
            if (!IsVisible(b)) return false;
            pieces.push_back(Render(b, width));
            return true;
        };
        bool any = false;
        bool onceDone = false;
        if (src) src->First();
        while (src ? !src->Eof() : !onceDone) {
            CheckCancel();
            if (RowAccepted(d, src, master, links)) {
                // The header waits for the first accepted row, so its fields show that row, and a
                // run with no accepted rows prints no header.
                if (!any && d.header && add(*d.header)) headerPieces = 1;
                any = true;
                ++stack_.back().line;
                Accumulate(d, false);
                if (add(d.band)) Accumulate(d, true);
                if (d.footer) SaveRow(stack_.back(), false);
            }
            if (src) src->Next();
            else onceDone = true;
        }
        if (any && d.footer) {
            // By now the source stands past its end, so the footer reads the last accepted row
            // kept by SaveRow.
            stack_.back().useSaved = true;
            add(*d.footer);
        }
        stack_.pop_back();
        if (pieces.empty()) return;

        // The width used is the furthest right edge of the piece's items, not the width of the
        // page, so the pieces can stand side by side.
        auto widthOf = [](const TRendered& r) {
            std::int32_t w = 0;
            for (const TPageItem& item : r.items) w = std::max(w, item.x + item.width);
            return w;
        };
        const std::int32_t left = t_.page.leftMargin;
        const std::int32_t right = left + width;
        const std::int32_t indent = headerPieces ? widthOf(pieces.front()) : 0;
        struct TLine {
            std::vector<std::pair<const TRendered*, std::int32_t>> placed;
            std::int32_t height = 0;
        };
        std::vector<TLine> lines(1);
        std::int32_t x = left;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::int32_t w = widthOf(pieces[i]);
            // A line holds at least one piece besides the header.
            const std::size_t least = lines.size() == 1 ? headerPieces : 0;
            // With 1000 units of room, a header of 200 and rows of 300, the first line takes the
            // header and two rows (800). The third row would reach 1100, so it starts a new line,
            // indented by 200 under the first row.
            if (x + w > right && lines.back().placed.size() > least) {
                lines.emplace_back();
                x = left + indent;
            }
            // Lines point into pieces, which must not grow any more from here on.
            lines.back().placed.emplace_back(&pieces[i], x);
            lines.back().height = std::max(lines.back().height, pieces[i].height);
            x += w;
        }
        for (const TLine& line : lines) {
            TLayoutState& st = *st_;
            if (st.y + line.height > BodyBottom() && (!st.bodyEmpty || st.y > st.columnTop)) NewPage();
            for (const auto& [piece, at] : line.placed) Place(*piece, at, st.y, ifNone);
            st.y += line.height;
            st.bodyEmpty = false;
        }
    }

    // Runs one data band over its source: header, group headers, rows with their details, group
    // footers and footer. Details and sub-reports call it again with this band on the stack as
    // their master.
    void RunData(const TDataBand& d)
    {
        if (d.across) {
            RunAcross(d);
            return;
        }
        IReportData* src = SourceOf(d);
        // Master and links are read before the push below; afterwards the top of the stack would
        // be this band itself.
        IReportData* master = stack_.empty() ? nullptr : stack_.back().src;
        const std::vector<TMasterLink> links = LinkOf(d, src);
        const bool isMaster = stack_.empty();
        stack_.push_back(TActive{&d, src, 0, false, {}, {}});
        ResetAggregates(TScope::Run, &d);
        // Copying each row is worth its cost only if some footer may need it after the source has
        // moved on.
        const bool keepRows = !d.groups.empty() || d.footer.has_value();
        bool footersRunSubreports = d.footer && HasSubreports(*d.footer);
        for (const TGroup& g : d.groups) footersRunSubreports = footersRunSubreports || (g.footer && HasSubreports(*g.footer));
        std::vector<rtl::Variant> groupValues(d.groups.size());
        bool first = true;
        bool onceDone = false;
        if (src) src->First();
        while (src ? !src->Eof() : !onceDone) {
            CheckCancel();
            if (!RowAccepted(d, src, master, links)) {
                if (src) src->Next();
                else onceDone = true;
                continue;
            }
            if (first && d.header) {
                // Asks for room for header and first row together, so the header does not stay
                // alone at the foot of a page.
                EnsureRoom(HeightOf(*d.header) + HeightOf(d.band));
                PrintBand(*d.header, ifNone, false);
            }
            std::vector<rtl::Variant> values(d.groups.size());
            for (std::size_t g = 0; g < d.groups.size(); ++g) {
                // The conditions are evaluated on the new row before any footer prints, because
                // that is what shows whether a group has ended.
                values[g] = Eval({&d.groups[g], nullptr, -3}, d.groups[g].condition);
            }
            // The outermost changed group decides. With groups region and city, a new city gives 1
            // and closes only city. A new region gives 0 and closes and reopens both, even if the
            // city value is the same. The first row opens all groups.
            std::size_t changed = first ? 0 : d.groups.size();
            for (std::size_t g = 0; !first && g < d.groups.size(); ++g) {
                if (!SameValue(values[g], groupValues[g])) {
                    changed = g;
                    break;
                }
            }
            // Footers print before the loop below resets the group totals; the other way round
            // they would show zeros.
            if (!first) PrintGroupFooters(d, changed);
            for (std::size_t g = changed; g < d.groups.size(); ++g) {
                ResetAggregates(TScope::Group, &d.groups[g]);
                EnsureRoom(HeightOf(d.groups[g].header) + HeightOf(d.band));
                PrintBand(d.groups[g].header, ifNone, false);
                groupValues[g] = values[g];
            }
            first = false;
            ++stack_.back().line;
            Accumulate(d, false);
            if (PrintBand(d.band, ifNone, true)) Accumulate(d, true);
            for (const TDataBand& x : d.details) RunData(x);
            // Has to happen before Next: this is the row the group footers and the band's footer
            // will show.
            if (keepRows) SaveRow(stack_.back(), footersRunSubreports);
            if (isMaster) {
                ++masterDone_;
                ReportProgress();
            }
            if (src) src->Next();
            else onceDone = true;
        }
        // If no row was accepted, no header was printed and no footer follows.
        if (!first) {
            stack_.back().useSaved = keepRows;
            PrintGroupFooters(d, 0);
            if (d.footer) PrintBand(*d.footer, ifNone, false);
        }
        stack_.pop_back();
    }

    void PrintGroupFooters(const TDataBand& d, std::size_t downTo)
    {
        // By index: a sub-report in a footer pushes onto the stack, which
        // may move its entries.
        const std::size_t at = stack_.size() - 1;
        // Remembered because the group headers that follow within the loop must read the live row
        // again, while at the end of the run the kept row stays in use.
        const bool wasSaved = stack_[at].useSaved;
        stack_[at].useSaved = true;
        // Inner groups close first: with three groups and downTo 1 this prints the footers of 2
        // and then 1.
        for (std::size_t g = d.groups.size(); g-- > downTo;) {
            if (d.groups[g].footer) PrintBand(*d.groups[g].footer, ifNone, false);
        }
        stack_[at].useSaved = wasSaved;
    }

    const TReportTemplate& t_;
    TReportDataSources& sources_;
    TLayoutState* st_ = nullptr;
    int firstPage_ = 1;
    bool partStarted_ = false;
    int passIndex_ = 0, passCount_ = 1;
    rtl::TDateTime now_;
    bool compiled_ = false;
    bool compiling_ = false;
    bool inAggregateArg_ = false;
    const TDataBand* compileDefaultBand_ = nullptr;
    TScope compileScope_ = TScope::Report;
    const void* compileResetKey_ = nullptr;
    std::int32_t compileLine_ = 0;
    std::unordered_map<const void*, std::int32_t> lines_;
    std::vector<const TDataBand*> chain_;
    std::map<const TDataBand*, std::vector<const TDataBand*>> chains_;
    std::map<TExprKey, std::unique_ptr<TReportExpression>> exprs_;
    std::map<std::pair<std::string, std::pair<const void*, const void*>>, std::unique_ptr<TReportExpression>> dynamic_;
    std::map<const TReportObject*, std::vector<std::string>> segments_;
    // Compiled expressions hold indexes into this list, so entries are only ever added.
    std::vector<std::pair<IReportData*, int>> bindings_;
    std::map<std::pair<IReportData*, int>, int> bindingIndex_;
    std::vector<TAggregate> aggregates_;
    // The innermost band is last. A push may move the entries, so no pointer or reference to one
    // may be kept while a band is printed.
    std::vector<TActive> stack_;
    std::int64_t masterDone_ = 0, masterTotal_ = 0;
    int variableDepth_ = 0;
    bool titleDone_ = false;
};

TReportEngine::TReportEngine(const TReportTemplate& tmpl, TReportDataSources& sources)
    : impl_(std::make_unique<Impl>(tmpl, sources))
{
}

TReportEngine::~TReportEngine() = default;

// Names are compared without regard to case, and setting one again replaces its value, so the list
// holds each name once.
void TReportEngine::SetVariable(const std::string& name, const rtl::Variant& value)
{
    for (auto& [n, v] : impl_->callerVars_) {
        if (rtl::text::SameText(n, name)) {
            v = value;
            return;
        }
    }
    impl_->callerVars_.emplace_back(name, value);
}

void TReportEngine::AddFunction(const std::string& name, TReportFunction fn)
{
    impl_->runFunctions_.emplace_back(name, std::move(fn));
}

TReportHooks& TReportEngine::Hooks() { return impl_->hooks_; }

void TReportEngine::SetMetrics(std::shared_ptr<ITextMetrics> metrics)
{
    // A null argument leaves the shared metrics in place, so Render can use metrics_ without a
    // test.
    if (metrics) impl_->metrics_ = std::move(metrics);
}

// Lets the caller keep the sources' rows and controls still over several Prepare calls. A second
// call while held does nothing.
void TReportEngine::HoldSources()
{
    if (impl_->held_) return;
    const std::vector<IReportData*> sources = impl_->Sources();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        try {
            sources[i]->BeginRun();
        } catch (...) {
            // If one source refuses, those begun before it are ended again, and held_ stays false.
            for (std::size_t j = 0; j < i; ++j) sources[j]->EndRun();
            throw;
        }
    }
    impl_->held_ = true;
}

void TReportEngine::ReleaseSources()
{
    if (!impl_->held_) return;
    impl_->held_ = false;
    for (IReportData* s : impl_->Sources()) s->EndRun();
}

void TReportEngine::SetNow(rtl::TDateTime now) { impl_->fixedNow_ = now; }
void TReportEngine::SetControl(TLayoutControl* control) { impl_->control_ = control; }

std::unique_ptr<TPreparedReport> TReportEngine::Prepare()
{
    TReportEngine* self = this;
    return PrepareComposite(std::span<TReportEngine* const>(&self, 1));
}

std::unique_ptr<TPreparedReport> TReportEngine::PrepareComposite(std::span<TReportEngine* const> parts)
{
    bool twoPasses = false;
    for (TReportEngine* p : parts) twoPasses = twoPasses || p->impl_->NeedsTotalPages();
    // TOTALPAGES is known only after a layout. The first pass runs with 0 in its place and serves
    // to count the pages; the second prints the number. The hooks and report functions therefore
    // run in both passes.
    const int passes = twoPasses ? 2 : 1;
    int total = 0;
    std::unique_ptr<TPreparedReport> out;
    // Every source of every part is walked; each is put back afterwards.
    std::vector<IReportData*> used;
    for (TReportEngine* p : parts) {
        if (p->impl_->held_) continue;
        for (IReportData* s : p->impl_->Sources()) {
            // Parts may share a source, and it has to be begun and ended once, not once for each
            // part.
            if (std::find(used.begin(), used.end(), s) == used.end()) used.push_back(s);
        }
    }
    // Ends the runs when the function is left in whatever way, cancelling and errors included. It
    // exists before the first BeginRun, so a failure there is covered as well.
    struct TRunGuard {
        std::vector<IReportData*>& sources;
        ~TRunGuard()
        {
            for (IReportData* s : sources) s->EndRun();
        }
    } guard{used};
    for (IReportData* s : used) s->BeginRun();
    for (int pass = 0; pass < passes; ++pass) {
        // Every pass starts a fresh report, and the pages of a counting pass are dropped here.
        out = std::make_unique<TPreparedReport>();
        if (!parts.empty()) out->title = parts.front()->impl_->Title();
        TLayoutState st;
        st.out = out.get();
        st.totalPages = total;
        for (TReportEngine* p : parts) {
            p->impl_->BeginPass(st, pass, passes);
            p->impl_->RunBody();
        }
        // Parts leave their last page open for the next one to continue, so only the end of the
        // chain closes it.
        if (!parts.empty()) parts.back()->impl_->FinishPage();
        total = st.pageNo;
    }
    for (TReportEngine* p : parts) {
        // Rows refused by a filter are not counted as done, so the running figure may stop short
        // of 100; the end is set outright.
        if (p->impl_->Control()) p->impl_->Control()->percent = 100;
    }
    return out;
}

}  // namespace report
