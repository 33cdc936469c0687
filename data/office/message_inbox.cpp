/*
 * Keeps the station's inbox of office messages as folders on disk and turns them into list lines,
 * a printed report and saved attachments. Scan reads the folders that hold a message file through
 * ReadOfficeMessage, whose read errors arrive as EOfficeMessage, so a damaged message is set aside
 * instead of ending the scan. The list in TInboxLogic is a snapshot: Delete changes disk and list
 * together, while other changes on disk show only after the next Scan.
 */
#include "data/office/message_inbox.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/office/office_messages.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "platform/rtl/format_datetime.h"

namespace station {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMessageReportName = "OfficeMessage";

// The date, the text and the attached files, each part as long as it needs.
constexpr char kMessageLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="OfficeMessage" title="Сообщение из офиса">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="80">
    <text left="0" top="0" width="1900" height="70" size="12" bold="1" text="Сообщение от [MsgDate]"/>
    <child height="60" stretch="1">
      <text left="0" top="0" width="1900" height="60" stretch="1" text="[MessageText]"/>
      <child height="120" stretch="1">
        <text left="0" top="20" width="1900" height="50" bold="1" text="Прикрепленные файлы:"/>
        <text left="0" top="70" width="1900" height="50" stretch="1" text="[FileList]"/>
      </child>
    </child>
  </band>
</nr-report>)xml";

}  // namespace

TOfficeMessage ReadOfficeMessage(const std::string& folder)
{
    try {
        const auto stored = core::TRudMessage::CreateInbox(folder);
        // This exception passes both handlers below unchanged, as neither names EOfficeMessage or
        // its base.
        if (stored->GetIsNew()) throw EOfficeMessage("Не найден каталог сообщения");
        TOfficeMessage m;
        m.folder = folder;
        m.text = stored->Text();
        m.files = stored->AttachFiles();
        // Sorting gives the attachments one order in InboxFileList, whatever order they were read
        // in.
        std::sort(m.files.begin(), m.files.end());
        return m;
    } catch (const core::EMsgException& e) {
        throw EOfficeMessage(e.Message());
    } catch (const rtl::EStreamError& e) {
        throw EOfficeMessage(e.Message());
    }
}

std::string CreateOfficeMessage(const std::string& messagesDir, const std::string& text,
                                const std::vector<std::string>& files, std::int32_t sender)
{
    fs::create_directories(messagesDir);
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    fs::path folder;
    // create_directory answers false when the folder exists, so n rises until this call has made a
    // folder of its own: with "_0" taken, "_1" is tried next. Other failures throw and end the
    // loop.
    for (int n = 0;; ++n) {
        folder = fs::path(messagesDir) / (std::to_string(stamp) + "_" + std::to_string(n));
        if (fs::create_directory(folder))
            break;
    }
    // Each copy keeps only the last part of its name, so two sources with the same name leave one
    // copy, the later. The message file is written after these copies, and until it exists Scan
    // passes over the folder.
    for (const std::string& f : files)
        fs::copy_file(f, folder / fs::path(f).filename(), fs::copy_options::overwrite_existing);
    auto message = core::TRudMessage::CreateOutBox(folder.string());
    message->SetSender(sender);
    message->SetText(text);
    std::ofstream out(folder / kMessageFileName, std::ios::binary);
    out << message->MakeMessageFileText();
    // A failed open or write shows here too, since the stream keeps its error state.
    if (!out.flush())
        throw EOfficeMessage("Не удалось записать сообщение");
    return folder.string();
}

void DeleteOfficeMessage(const TOfficeMessage& message)
{
    std::error_code ec;
    // A folder that is already gone counts as removed: remove_all reports no error for it.
    fs::remove_all(message.folder, ec);
    if (ec)
        throw EOfficeMessage("Невозможно удалить каталог сообщения!");
}

std::string InboxCaption(const std::string& text)
{
    const std::size_t br = text.find("\r\n");
    if (br == std::string::npos)
        return {};
    std::string first = text.substr(0, br);
    // 100 characters, not bytes: the text is UTF-8.
    std::size_t chars = 0, at = 0;
    while (at < first.size() && chars < 100) {
        const unsigned char c = static_cast<unsigned char>(first[at]);
        // The lead byte gives the character's length, so the cut falls between characters: 120
        // Cyrillic letters of two bytes each stop at byte 200 and gain the dots.
        at += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    if (at < first.size())
        return first.substr(0, at) + "...";
    return first;
}

std::string InboxDate(rtl::TDateTime t)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    const rtl::TimeParts tm = rtl::DecodeTime(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%.2d.%.4d %2d:%.2d", d.day, d.month, d.year, tm.hour, tm.minute);
    return buf;
}

std::vector<std::string> TInboxLogic::Scan(const std::string& messagesDir)
{
    lines_.clear();
    std::vector<std::string> damaged;
    std::error_code ec;
    std::vector<fs::path> folders;
    // A messages folder that cannot be opened only sets ec and leaves the loop without entries, so
    // the inbox comes out empty and nothing is raised.
    for (const fs::directory_entry& e : fs::directory_iterator(messagesDir, ec))
        if (e.is_directory() && fs::is_regular_file(e.path() / kMessageFileName))
            folders.push_back(e.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& f : folders) {
        try {
            TInboxLine line;
            line.message = ReadOfficeMessage(f.string());
            struct stat st {};
            line.date = stat(f.c_str(), &st) == 0 ? InboxDate(rtl::LocalFromTimeT(st.st_mtime)) : std::string();
            line.caption = InboxCaption(line.message.text);
            lines_.push_back(std::move(line));
        } catch (const EOfficeMessage&) {
            damaged.push_back(f.string());
        }
    }
    for (const std::string& f : damaged) {
        const fs::path file = fs::path(f) / kMessageFileName;
        // Without its message file the folder is skipped by the next Scan, so the damage is
        // reported once. A failed rename is ignored, and that folder is then reported again.
        fs::rename(file, fs::path(file.string() + ".bad"), ec);
    }
    return damaged;
}

int TInboxLogic::SelectAfterScan(int remembered) const
{
    if (lines_.empty())
        return -1;
    // With 3 lines, 5 becomes 2 and -1 becomes 0.
    return std::min<int>(std::max(remembered, 0), static_cast<int>(lines_.size()) - 1);
}

int TInboxLogic::Delete(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= lines_.size())
        return -1;
    // The disk goes first: if the removal throws, the line stays in the list. After the erase the
    // same index names the following line, so deleting index 1 of 3 selects the old third line,
    // and deleting index 2 selects index 1.
    DeleteOfficeMessage(lines_[static_cast<std::size_t>(index)].message);
    lines_.erase(lines_.begin() + index);
    return SelectAfterScan(index);
}


std::string InboxFileList(const TOfficeMessage& message)
{
    std::string list;
    for (const std::string& f : message.files)
        list += fs::path(f).filename().string() + "\r\n";
    return list;
}

std::unique_ptr<report::TPreparedReport> OfficeMessageReport(const std::string& date, const TOfficeMessage& message,
                                                             const std::vector<std::string>& templateFiles)
{
    // The static initialiser registers the built-in layout on the first call only, before
    // ResolveTemplate asks for it by the same name.
    static const bool registered = [] {
        report::RegisterBuiltinTemplate(kMessageReportName, kMessageLayout);
        return true;
    }();
    (void)registered;
    const report::TResolvedTemplate layout = report::ResolveTemplate(templateFiles, kMessageReportName);
    report::TReportDataSources sources;
    report::TReportEngine engine(layout.tmpl, sources);
    engine.SetVariable("MsgDate", rtl::Variant(date));
    engine.SetVariable("FileList", rtl::Variant(InboxFileList(message)));
    engine.SetVariable("MessageText", rtl::Variant(message.text));
    return engine.Prepare();
}

void SaveAttachmentAs(const TOfficeMessage& message, const std::string& file, const std::string& target)
{
    // The name must equal an entry of files exactly, folder included. The tests below stop at the
    // first failure, so nothing is copied for an unknown file or an empty target.
    const bool ours = std::find(message.files.begin(), message.files.end(), file) != message.files.end();
    std::error_code ec;
    if (!ours || target.empty() || !fs::is_regular_file(file, ec) ||
        !fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec) || ec)
        throw EOfficeMessage("Ошибка при сохранении файла!");
}

}  // namespace station
