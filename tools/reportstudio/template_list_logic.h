// The list window of reportstudio: the shift report templates of one
// folder (every "<name>.frf" there, listed by name), the four operations
// on them and which buttons they leave enabled.
//
// The folder is the one the station reads its templates from
// (report_manager.h: ReportTemplates in the program folder), so a template
// made here is the one the workstation prints. Names are compared without
// regard to letter case, as the station's look-up of a name does on the
// station's own file system.
//
// What the window shows comes from here: Names(), Selected() and the
// Can...() answers; the windows it opens (the name prompt, the designer)
// and the messages it shows come through the ports and core's message
// dialogs, so tests drive every operation without a display.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools::reportstudio {

inline constexpr const char* kStudioTitle = "Редактор сменных отчетов";
inline constexpr const char* kListCaption = "Дизайнер отчетов";
inline constexpr const char* kEditButton = "Изменить отчет";
inline constexpr const char* kNewButton = "Новый отчет";
inline constexpr const char* kCopyButton = "Копировать отчет";
inline constexpr const char* kDeleteButton = "Удалить отчет";
inline constexpr const char* kNamePrompt = "Введите наименование отчета";
inline constexpr const char* kDefaultName = "НовыйОтчет";
inline constexpr const char* kCopyCaption = "Копирование отчета";
inline constexpr const char* kNameTaken = "Отчет с таким именем уже есть";
inline constexpr const char* kErrorCaption = "Ошибка";
inline constexpr const char* kConfirmCaption = "Подтвердите";

struct TTemplateListPorts {
    // The name prompt with its caption, prompt and the default text (value
    // in and out); false when it is cancelled.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> inputName;
    // Opens the designer on the file and returns when it closes: true when
    // it closed with the template saved. isNew: there is no file yet.
    std::function<bool(const std::string& fileName, bool isNew)> openDesigner;
};

class TTemplateListLogic {
public:
    TTemplateListLogic(std::string folder, TTemplateListPorts ports);

    // The folder, ending with "/".
    const std::string& Folder() const { return folder_; }
    // The file of a name in the folder.
    std::string FileOf(const std::string& name) const;

    // Reads the folder again and selects the name selected before (or the
    // first entry when it is gone); see SelectName.
    void Refill();
    const std::vector<std::string>& Names() const { return names_; }
    // -1 when nothing is selected.
    int Selected() const { return selected_; }
    void Select(int index);
    std::optional<std::string> SelectedName() const;
    // Selects the first entry equal to the name ignoring case, searching
    // from the top; false (selection kept) when there is none.
    bool SelectName(const std::string& name);

    bool CanEdit() const { return selected_ >= 0; }
    bool CanCopy() const { return selected_ >= 0; }
    bool CanDelete() const { return selected_ >= 0; }
    bool CanCreate() const { return true; }

    // The operations of the four buttons; each does nothing when its
    // button would be disabled.
    void NewReport();
    void EditReport();
    void CopyReport();
    void DeleteReport();

    // After every change of the list or the selection.
    std::function<void()> onChanged;

private:
    // The prompt for a new name under the operation's caption: the name,
    // or nothing when the operation ends (cancelled, empty, refused).
    std::optional<std::string> InputNewReportName(const std::string& caption);
    void Changed();

    std::string folder_;
    TTemplateListPorts ports_;
    std::vector<std::string> names_;
    int selected_ = -1;
};

// The template file given on the command line: the first argument that is
// no "-switch" and no value of the switches that name the station's folders
// and the workstation (-AppDir, -DataDir, -DbDir, -LogsDir, -dbp, -ini,
// -tmp_dir, -tmp_dir_suffix, -wsname, -ThisComputerName), so reportstudio
// takes the same folder switches as the station's programs.
std::optional<std::string> TemplateArgument(const std::vector<std::string>& args);

// Why a typed name cannot name a template file of the folder (a path
// separator, a control character, "." or ".."); empty when it can.
std::string TemplateNameFault(const std::string& name);

}  // namespace tools::reportstudio
