// Our template designer: the XML of one template in an editor, checked by
// the report layer's own reader on every edit, an object tree of its bands
// and objects, a property table of the selected element and a live preview
// of the template laid out on the station's data.
//
// The text is the one truth. The tree and the property table are made
// from it after each edit; a property changed in the table is written
// into the element and the text is printed again from the tree, so the
// edit shows in the editor, is checked and laid out like a typed one.
//
// Faults: a text that does not read gives one fault with the line of the
// element at fault (or where the XML reader stopped) and what was found
// there; a template that reads is laid out, and every expression that does
// not compile or fails while it runs gives a fault with its element's
// line. While there are faults the preview shows the last template that
// had none, so a half-typed element never blanks it.
//
// Saving writes through a temporary file renamed into place
// (template_files.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/report/page_model.h"
#include "data/report/report_model.h"

namespace tools::reportstudio {

inline constexpr const char* kDesignerCaption = "Шаблон отчета";
// The starting point of a new template that is no built-in layout.
inline constexpr const char* kEmptyTemplateChoice = "Пустой шаблон";

struct TTemplateFault {
    std::int32_t line = 0;  // 0: no place in the text
    std::string message;    // Russian, with the line when known

    bool operator==(const TTemplateFault&) const = default;
};

// What a layout of the template gave: the pages, or the run's error (a
// data source it names is missing, ...), and the expressions that failed.
struct TPreviewRun {
    std::unique_ptr<report::TPreparedReport> report;
    std::string error;
    std::vector<TTemplateFault> expressionFaults;
};
using TPreviewRunner = std::function<TPreviewRun(const report::TReportTemplate& tmpl)>;

struct TTreeItem {
    std::string caption;
    int depth = 0;                 // 0 for the root element
    std::vector<int> path;         // child indexes from the root
    std::int32_t line = 0;         // of its start tag
};

struct TProperty {
    std::string name;
    std::string value;
};

class TTemplateDesignerLogic {
public:
    TTemplateDesignerLogic(std::string fileName, TPreviewRunner preview);
    ~TTemplateDesignerLogic();

    const std::string& FileName() const { return fileName_; }

    // The file's text; a file that is not ours (a template of the original
    // engine) is shown as it is, with its fault. Raises ETemplateFileError
    // when it cannot be read.
    void LoadFile();
    // A new template: the built-in layout of the name as a starting point,
    // or an empty template for kEmptyTemplateChoice or an unknown name.
    void StartNew(const std::string& startingPoint);
    // kEmptyTemplateChoice and the built-in layouts' names.
    static std::vector<std::string> StartingPoints();

    // An edit of the text (checked, laid out, tree and table made again).
    void SetText(std::string text);
    const std::string& Text() const { return text_; }
    bool Modified() const { return modified_; }

    const std::vector<TTemplateFault>& Faults() const { return faults_; }
    // The faults as the window lists them, one a line.
    std::string FaultText() const;

    // The tree of the last text that was well-formed XML.
    const std::vector<TTreeItem>& Tree() const { return tree_; }
    // Whether the tree is the current text's (properties can be written).
    bool TreeIsCurrent() const { return treeCurrent_; }
    int SelectedItem() const { return selected_; }
    void SelectItem(int index);
    // The attributes of the selected element, in their order.
    std::vector<TProperty> Properties() const;
    // Sets (or adds) an attribute of the selected element and prints the
    // text again; false when the tree is not the current text's, nothing
    // is selected or the name is no attribute name.
    bool SetProperty(const std::string& name, const std::string& value);

    // The last preview without faults (null before the first).
    const report::TPreparedReport* Preview() const { return preview_.get(); }
    // Whether the preview is of the current text.
    bool PreviewIsCurrent() const { return previewCurrent_; }

    // Writes the text to the file; raises ETemplateFileError.
    void Save();

    std::function<void()> onChanged;

private:
    void Rebuild();
    void RebuildTree();
    void Changed();

    std::string fileName_;
    TPreviewRunner runner_;
    std::string text_;
    bool modified_ = false;
    std::vector<TTemplateFault> faults_;
    std::vector<TTreeItem> tree_;
    bool treeCurrent_ = false;
    int selected_ = -1;
    std::unique_ptr<report::TPreparedReport> preview_;
    bool previewCurrent_ = false;
};

// The caption of an element in the object tree.
std::string TreeCaption(const std::string& tag, const std::vector<TProperty>& attributes, const std::string& value);

}  // namespace tools::reportstudio
