// Office messages kept at the station: every message is a folder under the
// data folder's "messages", unpacked there from the office's archive
// (core/office/office_messages), with the file "Message.msg" in the
// office's form and the attached files beside it. A folder whose
// "Message.msg" cannot be read is damaged; the inbox renames that file with
// the further extension ".bad".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"

namespace report {
struct TPreparedReport;
}

namespace station {

inline constexpr const char* kMessageFileName = "Message.msg";

class EOfficeMessage : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

struct TOfficeMessage {
    std::string folder;
    std::string text;
    std::vector<std::string> files;  // full names
};

// Reads the message of a folder: its text, and every other file of the
// folder as an attachment; raises EOfficeMessage.
TOfficeMessage ReadOfficeMessage(const std::string& folder);
// A message folder below the messages folder as a received archive leaves
// it: the text from the sender and copies of the files; its folder.
std::string CreateOfficeMessage(const std::string& messagesDir, const std::string& text,
                                const std::vector<std::string>& files, std::int32_t sender = 0);
// Removes the message's folder; "Невозможно удалить каталог сообщения!".
void DeleteOfficeMessage(const TOfficeMessage& message);

// The inbox list's caption of a message: the text before its first line
// break (empty without one), cut to 100 characters and "..." when longer.
std::string InboxCaption(const std::string& text);
// "d.mm.yyyy hh:nn" of the folder's local write time.
std::string InboxDate(rtl::TDateTime localTime);

// The attached files' names without folders, each followed by CR LF.
std::string InboxFileList(const TOfficeMessage& message);
// The printed message: the report variables MsgDate, FileList and
// MessageText over the layout "OfficeMessage" (the first of the template
// files that reads, else the built-in one).
std::unique_ptr<report::TPreparedReport> OfficeMessageReport(const std::string& date, const TOfficeMessage& message,
                                                             const std::vector<std::string>& templateFiles = {});
// "Сохранить как...": the attached file copied over the target; raises
// EOfficeMessage "Ошибка при сохранении файла!" when it cannot be. Only a
// file of the message itself is copied.
void SaveAttachmentAs(const TOfficeMessage& message, const std::string& file, const std::string& target);

struct TInboxLine {
    std::string date;
    std::string caption;
    TOfficeMessage message;
};

class TInboxLogic {
public:
    // Fills the list from the messages folder (folders in name order; those
    // without "Message.msg" skipped). Answers the damaged folders, whose
    // message files are renamed ".bad" (the window warns first).
    std::vector<std::string> Scan(const std::string& messagesDir);
    const std::vector<TInboxLine>& Lines() const { return lines_; }
    // The line selected after a scan: the remembered one, the last when past
    // the end, none (-1) when empty.
    int SelectAfterScan(int remembered) const;
    // Deletes the line's message; the line to select next.
    int Delete(int index);
    static bool CanDelete(bool selected, bool dontDeleteMessage, bool admin)
    {
        return selected && (!dontDeleteMessage || admin);
    }

private:
    std::vector<TInboxLine> lines_;
};

}  // namespace station
