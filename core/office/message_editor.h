// What the message editor and the template chooser decide, without a
// window: the attachment list, the deletion question, saving the message
// and templates, inserting a template and the warning about its missing
// files. Every box goes through the core's dialog service, so tests answer
// them and the windows of core/ui only show controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/office/office_messages.h"

namespace core {

class TEditMessageLogic {
public:
    // Outgoing messages go to outboxDir, sent as from ownCode (the object
    // code of the station or warehouse); templates live in templateFolder
    // (the program folder's "MSGTemplate" when empty).
    TEditMessageLogic(std::string outboxDir, std::int32_t ownCode, std::string templateFolder = {});

    // A new outgoing message; the memo and the list emptied.
    void SetData();
    // The memo's text and the list's paths, as the controls hold them.
    std::string text;
    std::vector<std::string> files;

    static bool CanDeleteFile(int selected) { return selected >= 0; }
    void AddFile(const std::string& path);
    // "Удалить файл": with files and none selected the error box; else the
    // question, and on yes the file leaves the list. Whether one left.
    bool DeleteFile(int selected);
    // Opens the file with the desktop's default application; the error box
    // when that fails.
    void OpenFile(int index);
    // Memo and list into the message: the text, the files, one addressee
    // (code 0), this object as the sender.
    void GetData();
    // GetData, then the message saved (its archive written); a message
    // error shows its text, any other "Невозможно сохранить сообщение";
    // both raise EAbort, which keeps the editor open.
    void ToSave();
    // "Сохранить шаблон": the name asked; an empty one is refused. Whether
    // a template was saved.
    bool SaveTemplate();
    // The chosen template's text into the memo and its files that exist
    // into the list; the others are listed in a warning box. Then GetData.
    void InsertTemplate(const TNRMessageTemplate& chosen);
    static std::string MissingFilesWarning(const std::vector<std::string>& missing);

    TRudMessage& Message() { return *message_; }
    const std::string& SavedArchive() const { return saved_; }
    const std::string& TemplateFolder() const { return templateFolder_; }

private:
    std::string outbox_;
    std::int32_t ownCode_;
    std::string templateFolder_;
    std::unique_ptr<TRudMessage> message_;
    std::string saved_;
};

class TSelectTemplateLogic {
public:
    explicit TSelectTemplateLogic(std::string folder);
    // Every "*.mtmpl" of the folder; a read error shows "Ошибка при чтении
    // шаблонов!" and raises EAbort.
    void LoadTemplates();
    int Count() const { return static_cast<int>(templates_.size()); }
    std::vector<std::string> Names() const;
    // On show the first template is selected (-1 without any).
    void Select(int index);
    int Selected() const { return selected_; }
    // What the two memos show for the selection.
    std::string SelectedText() const;
    std::string SelectedFiles() const;
    // The selected template's text and files into the caller's template.
    void GetData(TNRMessageTemplate& target) const;

private:
    std::string folder_;
    std::vector<std::unique_ptr<TNRMessageTemplate>> templates_;
    int selected_ = -1;
};

}  // namespace core
