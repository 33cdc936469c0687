/*
 * Keeps a sorted list of template names and one selected index in step with a folder, and runs the
 * create, edit, copy and delete commands on it. A command changes the disk first and Refill then
 * reads the folder again, so names_ is never patched in place. selected_ is -1 or a valid index
 * into names_, which is why SelectedName tests only for a negative value. New names pass
 * InputNewReportName before FileOf turns them into paths.
 */
#include "tools/reportstudio/template_list_logic.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/text.h"
#include "tools/reportstudio/template_files.h"

namespace tools::reportstudio {

namespace {

std::vector<std::string> ListTemplateNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return names;  // no folder yet: no templates
    const std::string ext(kTemplateExtension);
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const std::string file = it->path().filename().string();
        // The extension matches by exact case, and the size test leaves out a file called just
        // ".frf". "shift.frf" has 9 bytes, so its first 5, "shift", become the name.
        if (file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0)
            names.push_back(file.substr(0, file.size() - ext.size()));
    }
    // Names that differ only in case tie in the first comparison; the second gives them a fixed
    // order, whatever order the folder was read in.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = rtl::text::CollateRuNoCase(a, b);
        return c != 0 ? c < 0 : rtl::text::CollateRu(a, b) < 0;
    });
    return names;
}

}  // namespace

// args must come without the program name, which would be returned as the first plain word. For
// {"-DataDir", "/d", "-iev", "a.frf"} the known switch skips "/d", "-iev" skips only itself, and
// "a.frf" is returned.
std::optional<std::string> TemplateArgument(const std::vector<std::string>& args)
{
    static const char* const kValueSwitches[] = {"AppDir", "DataDir", "DbDir",          "LogsDir",
                                                 "dbp",    "ini",     "tmp_dir",        "tmp_dir_suffix",
                                                 "wsname", "ThisComputerName"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty()) continue;
        if (a.front() != '-') return a;
        const std::string name = a.substr(1);
        for (const char* s : kValueSwitches) {
            if (rtl::text::SameText(name, s)) {
                ++i;  // its value
                break;
            }
        }
    }
    return std::nullopt;
}

std::string TemplateNameFault(const std::string& name)
{
    if (name == "." || name == "..")
        return "Наименование отчета не может быть \"" + name + "\"";
    for (const char c : name) {
        if (c == '/' || c == '\\')
            return "Наименование отчета не может содержать символы \"/\" и \"\\\"";
        // Without the cast, where char is signed, the UTF-8 bytes of Cyrillic letters are negative
        // and would count as control characters.
        if (static_cast<unsigned char>(c) < 0x20)
            return "Наименование отчета не может содержать управляющие символы";
    }
    return {};
}

TTemplateListLogic::TTemplateListLogic(std::string folder, TTemplateListPorts ports)
    : folder_(std::move(folder)), ports_(std::move(ports))
{
    // An empty folder stays empty, so FileOf gives a relative path and not one in the root.
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
}

std::string TTemplateListLogic::FileOf(const std::string& name) const
{
    return folder_ + name + std::string(kTemplateExtension);
}

void TTemplateListLogic::Changed()
{
    if (onChanged)
        onChanged();
}

void TTemplateListLogic::Refill()
{
    // Taken before names_ is replaced, since the old index means nothing in the new list.
    const std::optional<std::string> remembered = SelectedName();
    names_ = ListTemplateNames(folder_);
    selected_ = -1;
    // selected_ is -1 here, so a match reports a change through Select and the call below reports
    // again: onChanged must bear two calls for one Refill.
    if (!remembered || !SelectName(*remembered))
        selected_ = names_.empty() ? -1 : 0;
    Changed();
}

void TTemplateListLogic::Select(int index)
{
    const int next = index >= 0 && index < static_cast<int>(names_.size()) ? index : -1;
    if (next == selected_)
        return;
    selected_ = next;
    Changed();
}

std::optional<std::string> TTemplateListLogic::SelectedName() const
{
    if (selected_ < 0)
        return std::nullopt;
    return names_[static_cast<std::size_t>(selected_)];
}

bool TTemplateListLogic::SelectName(const std::string& name)
{
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (rtl::text::SameText(names_[i], name)) {
            Select(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

std::optional<std::string> TTemplateListLogic::InputNewReportName(const std::string& caption)
{
    std::string name = kDefaultName;
    if (!ports_.inputName || !ports_.inputName(caption, kNamePrompt, name) || name.empty())
        return std::nullopt;
    for (const std::string& existing : names_) {
        if (rtl::text::SameText(existing, name)) {
            core::CustomDlg(core::TMsgDlgKind::Error, kNameTaken, kErrorCaption, {"OK"}, 0);
            return std::nullopt;
        }
    }
    // A name becomes a file name: it must stay a name in the folder.
    if (const std::string fault = TemplateNameFault(name); !fault.empty()) {
        core::CustomDlg(core::TMsgDlgKind::Error, fault, kErrorCaption, {"OK"}, 0);
        return std::nullopt;
    }
    return name;
}

void TTemplateListLogic::NewReport()
{
    const std::optional<std::string> name = InputNewReportName(kNewButton);
    if (!name)
        return;
    // The designer may have to make the folder of a first template.
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // A designer closed without saving returns false and leaves the list and the selection as they
    // were.
    if (ports_.openDesigner && ports_.openDesigner(FileOf(*name), true)) {
        Refill();
        SelectName(*name);
    }
}

void TTemplateListLogic::EditReport()
{
    const std::optional<std::string> name = SelectedName();
    if (!name || !ports_.openDesigner)
        return;
    ports_.openDesigner(FileOf(*name), false);
}

void TTemplateListLogic::CopyReport()
{
    const std::optional<std::string> source = SelectedName();
    if (!source)
        return;
    const std::optional<std::string> name = InputNewReportName(kCopyCaption);
    if (!name)
        return;
    try {
        CopyTemplateFile(FileOf(*source), FileOf(*name));
    } catch (const rtl::Exception& e) {
        core::CustomDlg(core::TMsgDlgKind::Error,
                        "Отчет \"" + *source + "\" не скопирован в \"" + *name + "\".\n" + e.Message(), kErrorCaption,
                        {"OK"}, 0);
    }
    // Runs after a failed copy too: if the new name is then not in the folder, SelectName changes
    // nothing and the source stays selected.
    Refill();
    SelectName(*name);
}

void TTemplateListLogic::DeleteReport()
{
    const std::optional<std::string> name = SelectedName();
    if (!name)
        return;
    const std::string question = "Вы действительно хотите удалить отчет \"" + *name + "\"?";
    if (core::CustomDlg(core::TMsgDlgKind::Warning, question, kConfirmCaption, {"Да", "Нет"}, 0) != 1)
        return;
    try {
        RemoveTemplateFile(FileOf(*name));
    } catch (const rtl::Exception& e) {
        core::CustomDlg(core::TMsgDlgKind::Error, "Отчет \"" + *name + "\" не удален.\n" + e.Message(), kErrorCaption,
                        {"OK"}, 0);
    }
    // The deleted name is gone by now, so the selection falls to the first entry, or to -1 in an
    // empty folder. After a failed removal the name is found again and stays selected.
    Refill();
}

}  // namespace tools::reportstudio
