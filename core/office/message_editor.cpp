/*
 * Holds the state behind the message editor and the template list. The editor's text and files are
 * public fields that may change at any time, so they are copied into the message object before it
 * is saved or its addressee is used for a template. A template comes back the other way, replacing
 * both fields first and then the message's copy. Failures the user must see end in a box, followed
 * by false or rtl::EAbort.
 */
#include "core/office/message_editor.h"

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/os/folders.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

constexpr const char* kConfirmCaption = "Подтвердите";

}  // namespace

TEditMessageLogic::TEditMessageLogic(std::string outboxDir, std::int32_t ownCode, std::string templateFolder)
    : outbox_(std::move(outboxDir)), ownCode_(ownCode), templateFolder_(std::move(templateFolder))
{
    // Creates the message object, which the other methods use without a null test.
    SetData();
}

void TEditMessageLogic::SetData()
{
    message_ = TRudMessage::CreateOutBox(outbox_);
    text.clear();
    files.clear();
    // The saved path belongs to the previous message, so it goes with it.
    saved_.clear();
}

void TEditMessageLogic::AddFile(const std::string& path)
{
    if (path.empty()) return;
    files.push_back(path);
    // The message gets the whole list again after each change; the text waits for GetData.
    message_->SetAttachFiles(files);
}

bool TEditMessageLogic::DeleteFile(int selected)
{
    // An empty list ends here without a box; only a bad selection in a filled list is reported.
    if (files.empty()) return false;
    if (selected < 0 || static_cast<std::size_t>(selected) >= files.size()) {
        ShowError("Выбирете файл для удаления!", "Ошибка");
        return false;
    }
    // A reference into the list: it is valid for the question, but not after the erase below.
    const std::string& file = files[static_cast<std::size_t>(selected)];
    if (!Confirm(rtl::Format("Удалить файл %s из сообщения?", {file}), kConfirmCaption)) return false;
    files.erase(files.begin() + selected);
    message_->SetAttachFiles(files);
    return true;
}

void TEditMessageLogic::OpenFile(int index)
{
    // The range is tested first, so a bad index never reaches the list and gets the same box as a
    // failed open.
    if (index < 0 || static_cast<std::size_t>(index) >= files.size() ||
        !OpenDocument(files[static_cast<std::size_t>(index)]))
        ShowError("Невозможно открыть файл!", "Ошибка");
}

void TEditMessageLogic::GetData()
{
    message_->SetText(text);
    message_->SetAttachFiles(files);
    message_->SetAdressat({TAdressat{0, 0}});
    message_->SetSender(ownCode_);
}

void TEditMessageLogic::ToSave()
{
    GetData();
    try {
        // Assigned only when SaveAt returns, so a failed save leaves the earlier value in place.
        saved_ = message_->SaveAt(rtl::Now());
    } catch (const EMsgException& e) {
        ShowError(e.Message(), "Ошибка");
        throw rtl::EAbort();
    } catch (const std::exception& e) {
        Log("MSG", std::string("Сообщение не сохранено: ") + e.what());
        ShowError("Невозможно сохранить сообщение", "Ошибка");
        throw rtl::EAbort();
    }
}

bool TEditMessageLogic::SaveTemplate()
{
    std::string name;
    if (!DialogService().InputQuery("Новый шаблон сообщения", "Наименование шаблона", name, false)) return false;
    // Trimming serves only this test; the name is stored as typed.
    if (rtl::text::Trim(name).empty()) {
        ShowError("Не введено наименование!", "Ошибка");
        return false;
    }
    // Must precede the template's setup, which takes its addressee from the message.
    GetData();
    TNRMessageTemplate t({}, templateFolder_);
    t.SetName(name);
    t.SetAdressat(message_->Adressat());
    t.SetText(text);
    t.SetAttachFiles(files);
    try {
        t.Save();
    } catch (const EMsgException& e) {
        ShowError(e.Message(), "Ошибка");
        return false;
    } catch (const rtl::EAbort&) {
        // An abort from Save is turned into false with no further box.
        return false;
    }
    return true;
}

void TEditMessageLogic::InsertTemplate(const TNRMessageTemplate& chosen)
{
    text = chosen.Text();
    // Attachments chosen before the insertion are dropped, not merged with the template's.
    files.clear();
    std::vector<std::string> missing;
    // Picks the target list per file, so both lists keep the template's order.
    for (const std::string& f : chosen.AttachFiles()) (os::FileExists(f) ? files : missing).push_back(f);
    if (!missing.empty())
        // Not through the helper boxes, which would end the last path with a full stop.
        CustomDlg(TMsgDlgKind::Warning, MissingFilesWarning(missing), "Предупреждение", {std::string(kCaptionOK)}, 0);
    GetData();
}

std::string TEditMessageLogic::MissingFilesWarning(const std::vector<std::string>& missing)
{
    std::string out = "Перечисленные файлы не были добавлены в сообщение. Проверьте их наличие по указанному пути:";
    for (const std::string& f : missing) out += "\r\n" + f;
    return out;
}

TSelectTemplateLogic::TSelectTemplateLogic(std::string folder) : folder_(std::move(folder)) {}

void TSelectTemplateLogic::LoadTemplates()
{
    templates_.clear();
    // Reset before reading, so a failed load cannot leave an index into an emptied list.
    selected_ = -1;
    try {
        // A folder that does not exist counts as having no templates, not as an error.
        if (os::DirExists(folder_)) templates_ = LoadMessageTemplates(folder_);
    } catch (const std::exception& e) {
        templates_.clear();
        Log("MSG", std::string("Шаблоны сообщений не прочитаны: ") + e.what());
        ShowError("Ошибка при чтении шаблонов!", "Ошибка");
        throw rtl::EAbort();
    }
    Select(templates_.empty() ? -1 : 0);
}

std::vector<std::string> TSelectTemplateLogic::Names() const
{
    std::vector<std::string> names;
    for (const auto& t : templates_) names.push_back(t->Name());
    return names;
}

// Keeps selected_ either -1 or a valid index, which is why the readers below test only for a
// negative value. With three templates, 2 is kept and 3 becomes -1.
void TSelectTemplateLogic::Select(int index) { selected_ = index >= 0 && index < Count() ? index : -1; }

std::string TSelectTemplateLogic::SelectedText() const
{
    return selected_ < 0 ? std::string() : templates_[static_cast<std::size_t>(selected_)]->Text();
}

std::string TSelectTemplateLogic::SelectedFiles() const
{
    std::string out;
    if (selected_ < 0) return out;
    for (const std::string& f : templates_[static_cast<std::size_t>(selected_)]->AttachFiles())
        out += (out.empty() ? "" : "\r\n") + f;
    return out;
}

void TSelectTemplateLogic::GetData(TNRMessageTemplate& target) const
{
    // Without a selection the caller's template stays as it was.
    if (selected_ < 0) return;
    const TNRMessageTemplate& t = *templates_[static_cast<std::size_t>(selected_)];
    target.SetName(t.Name());
    target.SetText(t.Text());
    target.SetAttachFiles(t.AttachFiles());
}

}  // namespace core
