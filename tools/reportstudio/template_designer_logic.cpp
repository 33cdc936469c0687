/*
 * Holds a template as XML text and derives the tree, the fault list and the preview from it.
 * Loading, starting anew, typing and property edits each replace the text and call Rebuild, which
 * parses it, runs the preview and reports through onChanged. Tree items carry paths of child
 * indexes, by which the property methods find their node in a fresh parse. When the new text
 * fails, the last good tree or preview stays and is flagged as not current.
 */
#include "tools/reportstudio/template_designer_logic.h"

#include <algorithm>

#include "core/xml/xml_document.h"
#include "data/report/report_templates.h"
#include "data/report/report_xml.h"
#include "data/reports/shift_report_layouts.h"
#include "platform/os/paths.h"
#include "platform/rtl/text.h"
#include "tools/reportstudio/template_files.h"

namespace tools::reportstudio {

namespace {

// Long texts are cut in the tree; the property table shows them whole.
constexpr std::size_t kTreeTextChars = 40;

// Line breaks become spaces so that a caption stays on one line. A text of 40 characters stays
// whole; one of 41 is cut to 40 and gets the ellipsis.
std::string ShortTreeText(const std::string& text)
{
    const std::string flat = rtl::text::ReplaceAll(rtl::text::ReplaceAll(text, "\r", " "), "\n", " ");
    if (rtl::text::Length(flat) <= kTreeTextChars)
        return flat;
    return rtl::text::Left(flat, kTreeTextChars) + "…";
}

// A missing attribute and an empty one give the same result, so the fallbacks in TreeCaption treat
// them alike.
std::string AttributeOf(const std::vector<TProperty>& attributes, const std::string& name)
{
    for (const TProperty& p : attributes)
        if (p.name == name)
            return p.value;
    return {};
}

std::vector<TProperty> AttributesOf(const core::TXMLNode& node)
{
    std::vector<TProperty> out;
    for (std::int32_t i = 0; i < node.GetAttributeCount(); ++i)
        out.push_back({node.GetAttribute(i)->GetName(), node.GetAttribute(i)->GetValue()});
    return out;
}

// Goes depth first, a parent before its children. The path is one shared vector, pushed and popped
// around each call, and each item stores a copy. The root has the path {} and depth 0; the second
// child of its first child has {0, 1} and depth 2.
void AddTreeItems(const core::TXMLNode& node, int depth, std::vector<int>& path, std::vector<TTreeItem>& out)
{
    // The node's value is passed on only for a node without children.
    out.push_back({TreeCaption(node.GetName(), AttributesOf(node), node.GetChildCount() == 0 ? node.GetValue() : ""),
                   depth, path, node.GetSourceLine()});
    for (std::int32_t i = 0; i < node.GetChildCount(); ++i) {
        path.push_back(i);
        AddTreeItems(*node.GetChild(i), depth + 1, path, out);
        path.pop_back();
    }
}

// An empty path gives the root; a path that does not fit the document gives null.
core::TXMLNode* NodeAt(core::TXMLNode* root, const std::vector<int>& path)
{
    core::TXMLNode* node = root;
    for (const int i : path) {
        if (!node || i < 0 || i >= node->GetChildCount())
            return nullptr;
        node = node->GetChild(i);
    }
    return node;
}

}  // namespace

std::string TreeCaption(const std::string& tag, const std::vector<TProperty>& attributes, const std::string& value)
{
    auto attr = [&attributes](const char* name) { return AttributeOf(attributes, name); };
    auto with = [](std::string caption, const std::string& detail) {
        return detail.empty() ? caption : caption + ": " + ShortTreeText(detail);
    };
    if (tag == report::kTemplateRoot) {
        const std::string title = attr("title").empty() ? attr("name") : attr("title");
        return with("Отчет", title);
    }
    // Width 210 and height 297 give "Страница: 210 × 297"; without a width the size is left out.
    if (tag == "page") return with("Страница", attr("width").empty() ? "" : attr("width") + " × " + attr("height"));
    if (tag == "variable") return with("Переменная", attr("name"));
    if (tag == "band") {
        static const std::pair<const char*, const char*> kKinds[] = {
            {"title", "заголовок отчета"},     {"page-header", "заголовок страницы"},
            {"page-footer", "подвал страницы"}, {"column-header", "заголовок колонок"},
            {"summary", "итоги отчета"},
        };
        const std::string kind = attr("kind");
        for (const auto& [key, caption] : kKinds)
            if (kind == key)
                return std::string("Полоса: ") + caption;
        // A kind not in the table is shown as it is written.
        return with("Полоса", kind);
    }
    if (tag == "data") return with("Данные", attr("source").empty() ? attr("name") : attr("source"));
    if (tag == "header") return "Заголовок";
    if (tag == "footer") return "Подвал";
    if (tag == "group") return with("Группа", attr("condition"));
    if (tag == "child") return "Дочерняя полоса";
    // The text attribute wins over the element's own content.
    if (tag == "text") return with("Текст", attr("text").empty() ? value : attr("text"));
    if (tag == "line") return "Линия";
    if (tag == "rect") return "Прямоугольник";
    if (tag == "image") return with("Рисунок", attr("expr"));
    if (tag == "barcode") return with("Штрих-код", attr("expr"));
    if (tag == "highlight") return with("Выделение", attr("condition"));
    // An unknown tag still gets a caption, so its node shows in the tree.
    return "<" + tag + ">";
}

TTemplateDesignerLogic::TTemplateDesignerLogic(std::string fileName, TPreviewRunner preview)
    : fileName_(std::move(fileName)), runner_(std::move(preview))
{
}

TTemplateDesignerLogic::~TTemplateDesignerLogic() = default;

void TTemplateDesignerLogic::Changed()
{
    if (onChanged)
        onChanged();
}

void TTemplateDesignerLogic::LoadFile()
{
    // If the read raises, the old text, flags and selection stay untouched.
    text_ = ReadTemplateBytes(fileName_);
    modified_ = false;
    // Cleared before Rebuild, which would otherwise carry the old path over to a different
    // template.
    selected_ = -1;
    Rebuild();
}

std::vector<std::string> TTemplateDesignerLogic::StartingPoints()
{
    // Registered here and in StartNew, so neither method relies on the other having run first.
    station::reports::RegisterShiftReportLayouts();
    std::vector<std::string> out{kEmptyTemplateChoice};
    for (const std::string& name : station::reports::BuiltinShiftLayouts())
        out.push_back(name);
    return out;
}

void TTemplateDesignerLogic::StartNew(const std::string& startingPoint)
{
    station::reports::RegisterShiftReportLayouts();
    std::optional<std::string> xml;
    if (startingPoint != kEmptyTemplateChoice)
        xml = report::BuiltinTemplateXml(startingPoint);
    // Reached for the empty choice and also for a name that has no built-in layout. The new
    // template is named after the file: "day.xml" gives "day".
    if (!xml) {
        report::TReportTemplate empty;
        const std::string file = os::ExtractFileName(fileName_);
        empty.name = file.substr(0, file.size() - os::ExtractFileExt(file).size());
        xml = report::WriteTemplateXml(empty);
    }
    text_ = std::move(*xml);
    modified_ = true;  // nothing is stored yet
    selected_ = -1;
    Rebuild();
}

void TTemplateDesignerLogic::SetText(std::string text)
{
    // Setting the same text again neither marks the template as modified nor runs the preview.
    if (text == text_)
        return;
    text_ = std::move(text);
    modified_ = true;
    Rebuild();
}

void TTemplateDesignerLogic::RebuildTree()
{
    core::TXMLDocument doc;
    // While the text does not parse, the old tree and selection stay on show, and the cleared flag
    // makes the property methods refuse to work on them.
    if (!doc.LoadFromString(text_) || !doc.GetRoot()) {
        treeCurrent_ = false;
        return;
    }
    // Copied before the tree is cleared, since the path lives in the item.
    const std::vector<int> selectedPath =
        selected_ >= 0 && selected_ < static_cast<int>(tree_.size()) ? tree_[static_cast<std::size_t>(selected_)].path
                                                                      : std::vector<int>{};
    // The root's path is empty, just like that of no selection, so the path alone cannot tell the
    // two apart.
    const bool hadSelection = selected_ >= 0;
    tree_.clear();
    std::vector<int> path;
    AddTreeItems(*doc.GetRoot(), 0, path, tree_);
    treeCurrent_ = true;
    selected_ = -1;
    if (hadSelection) {
        // The selection follows the position, not the element. With {0, 2} selected, a new element
        // inserted at {0, 1} leaves the selection on what was {0, 1} before. If the position is
        // gone, nothing is selected.
        for (std::size_t i = 0; i < tree_.size(); ++i)
            if (tree_[i].path == selectedPath)
                selected_ = static_cast<int>(i);
    }
}

void TTemplateDesignerLogic::Rebuild()
{
    faults_.clear();
    RebuildTree();
    // The tree needs only XML that parses, while this needs a valid template, so the tree can be
    // current when the preview is not.
    const report::TTemplateReadResult read = report::ReadTemplateXml(text_);
    if (read.status == report::TTemplateReadStatus::Foreign) {
        // A template of the original engine lands here too: its layout has to
        // be made again in our format (a built-in layout is a starting point).
        faults_.push_back({0, "Файл не является шаблоном отчета этой программы: в начале нет элемента <" +
                                  std::string(report::kTemplateRoot) + " version=\"1\">"});
    } else if (read.status == report::TTemplateReadStatus::Malformed) {
        std::string message = read.message;
        std::string place = "строка " + std::to_string(read.line);
        if (read.column > 0) {
            // The reader's stop names its column too; the place leads the line.
            place += ", позиция " + std::to_string(read.column);
            // Keeps the place from showing twice: "x: строка 5, позиция 12" is cut to "x" and then
            // shown as "строка 5, позиция 12: x".
            const std::string inner = ": " + place;
            if (const std::size_t at = message.find(inner); at != std::string::npos) message.erase(at, inner.size());
        }
        faults_.push_back({read.line, read.line > 0 ? place + ": " + message : message});
    } else if (runner_) {
        TPreviewRun run;
        try {
            run = runner_(read.tmpl);
        } catch (const std::exception& e) {
            // A runner that raises becomes a fault in the list, so the designer goes on working.
            run.error = e.what();
        }
        if (!run.error.empty())
            faults_.push_back({0, run.error});
        for (TTemplateFault& f : run.expressionFaults)
            if (std::find(faults_.begin(), faults_.end(), f) == faults_.end())
                faults_.push_back(std::move(f));
        // Faults without a line carry 0 and come first; the stable sort keeps faults of one line
        // in the order they were found.
        std::stable_sort(faults_.begin(), faults_.end(),
                         [](const TTemplateFault& a, const TTemplateFault& b) { return a.line < b.line; });
        // Only a run without faults replaces the preview. The early return keeps onChanged to one
        // call per rebuild.
        if (faults_.empty() && run.report) {
            preview_ = std::move(run.report);
            previewCurrent_ = true;
            Changed();
            return;
        }
    }
    // The earlier preview is kept, only marked as out of date. This is also the way out when no
    // runner is set.
    previewCurrent_ = false;
    Changed();
}

std::string TTemplateDesignerLogic::FaultText() const
{
    std::string out;
    for (const TTemplateFault& f : faults_) {
        if (!out.empty())
            out += '\n';
        out += f.message;
    }
    return out;
}

void TTemplateDesignerLogic::SelectItem(int index)
{
    // An index out of range clears the selection. An unchanged one returns before onChanged, so a
    // view that selects the same row again from that callback does not loop.
    const int next = index >= 0 && index < static_cast<int>(tree_.size()) ? index : -1;
    if (next == selected_)
        return;
    selected_ = next;
    Changed();
}

std::vector<TProperty> TTemplateDesignerLogic::Properties() const
{
    // A current tree was built from this very text, so the stored path fits the document parsed
    // below.
    if (selected_ < 0 || !treeCurrent_)
        return {};
    core::TXMLDocument doc;
    if (!doc.LoadFromString(text_))
        return {};
    const core::TXMLNode* node = NodeAt(doc.GetRoot(), tree_[static_cast<std::size_t>(selected_)].path);
    return node ? AttributesOf(*node) : std::vector<TProperty>{};
}

bool TTemplateDesignerLogic::SetProperty(const std::string& name, const std::string& value)
{
    if (selected_ < 0 || !treeCurrent_)
        return false;
    core::TXMLDocument doc;
    if (!doc.LoadFromString(text_))
        return false;
    core::TXMLNode* node = NodeAt(doc.GetRoot(), tree_[static_cast<std::size_t>(selected_)].path);
    if (!node)
        return false;
    // The edit is made on a local document, so a refused name leaves the text and the tree as they
    // were.
    try {
        if (core::TXMLAttribute* a = node->GetAttributeByName(name))
            a->SetValue(value);
        else
            node->AddAttribute(name, value);
    } catch (const rtl::Exception&) {
        return false;  // no attribute name
    }
    // The text is replaced by the whole document written out again, not patched in one place.
    doc.WriteDeclaration = true;
    doc.Encoding = "UTF-8";
    std::string text = doc.AsString();
    // Nothing changed still counts as success, but without the modified mark or a rebuild.
    if (text == text_)
        return true;
    text_ = std::move(text);
    modified_ = true;
    Rebuild();
    return true;
}

void TTemplateDesignerLogic::Save()
{
    // If the write raises, the template stays marked as modified. The text itself is unchanged by
    // saving, so no rebuild is needed.
    WriteTemplateFile(fileName_, text_);
    modified_ = false;
    Changed();
}

}  // namespace tools::reportstudio
