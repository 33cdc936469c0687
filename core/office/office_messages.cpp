/*
 * Writes office messages into zip archives, unpacks received ones into folders, and keeps message
 * templates as text files. An outgoing message is checked, gets a free archive name, and is
 * written in two passes: the text entry first, then the attachments into the reopened archive. A
 * received one goes from ReceiveOfficeMessages through the archiver to LoadFromZip, which parses
 * and checks the text before a folder is created. Whether a received message is new depends on its
 * folder being absent from the disk, so the order of these steps matters. The document opener is
 * state shared by the whole process and guarded by a mutex.
 */
#include "core/office/office_messages.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/install_folders.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// ParsingMessageFileText cuts the sender's number at character 10, the length of this key; the two
// must change together.
constexpr std::string_view kSenderKey = "ADRESSANT=";
constexpr std::string_view kCrLf = "\r\n";

// A static inside a function is built on first use, so the lock and the opener work even when
// called while other globals are still being initialised.
std::mutex& OpenerLock()
{
    static std::mutex m;
    return m;
}

TDocumentOpener& Opener()
{
    static TDocumentOpener opener;
    return opener;
}

std::string ReadTextFile(const std::string& file, std::int64_t limit)
{
    os::TFileStream f(file, os::fmOpenRead | os::fmShareDenyNone);
    const std::int64_t size = f.Size();
    // The size is tested before the buffer is allocated. A limit of 0 or less turns the test off;
    // a file of exactly the limit passes.
    if (limit > 0 && size > limit) throw EMsgException("Слишком большой файл сообщения");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    f.ReadBuffer(bytes.data(), size);
    return bytes;
}

void WriteTextFile(const std::string& file, std::string_view bytes)
{
    os::TFileStream f(file, os::fmCreate);
    f.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Drops the last extension only: "a.b.zip" gives "a.b".
std::string WithoutExt(std::string_view name)
{
    const std::string ext = os::ExtractFileExt(name);
    return std::string(name.substr(0, name.size() - ext.size()));
}

// The text's lines split at CR LF, LF or CR.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            // The LF of a CR LF pair is skipped, so the pair ends one line, while two breaks in a
            // row still give an empty line between them.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // A break at the very end adds no empty line: "a" and "a" with CR LF both give one line, and
    // an empty text gives none.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::string Join(const std::vector<std::string>& lines, std::string_view sep)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += sep;
        out += lines[i];
    }
    return out;
}

}  // namespace

TDocumentOpener SetDocumentOpener(TDocumentOpener opener)
{
    std::lock_guard lock(OpenerLock());
    TDocumentOpener previous = std::move(Opener());
    Opener() = std::move(opener);
    // The previous opener goes back to the caller, who can set it again later.
    return previous;
}

bool OpenDocument(const std::string& file)
{
    TDocumentOpener opener;
    {
        // The opener is copied under the lock and called outside it: an opener that called
        // SetDocumentOpener would otherwise block on this non-recursive mutex, and a slow one
        // would hold up other threads.
        std::lock_guard lock(OpenerLock());
        opener = Opener();
    }
    return opener && os::FileExists(file) && opener(file);
}

// ---- TNRMessageBase ----

void TNRMessageBase::Save()
{
    if (rtl::text::Trim(text_).empty()) throw EMsgException("Нет текста сообщения!");
}

void TNRMessageBase::SetAdressat(const TAdressatArray& list)
{
    if (GetIsNew()) {
        adressat_ = list;
        return;
    }
    // The new list decides which codes remain and in what order; the old one supplies flags only.
    // Old {5 flag 1, 7 flag 1} with new {9, 5} gives {9 with its own flag, 5 flag 1}, and 7 is
    // gone.
    TAdressatArray merged = list;
    for (TAdressat& a : merged)
        for (const TAdressat& old : adressat_)
            if (old.code == a.code) {
                a.flag = old.flag;
                break;
            }
    adressat_ = std::move(merged);
}

std::string TNRMessageBase::GetAdressatWithSeparator() const
{
    std::string out;
    for (std::size_t i = 0; i < adressat_.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(adressat_[i].code);
    }
    return out;
}

// ---- TNRMessage ----

void TNRMessage::Save()
{
    TNRMessageBase::Save();
    if (!inbox_ && GetIsNew() && adressat_.empty()) throw EMsgException("Не указаны получатели сообщения!");
    // -1 stands for no sender. It stops a received message only; an outgoing one may be written
    // with it.
    if (inbox_ && sender_ == -1) throw EMsgException("Не указан отправитель сообщения!");
}

// ---- TRudMessage ----

std::unique_ptr<TRudMessage> TRudMessage::CreateOutBox(const std::string& folder)
{
    std::unique_ptr<TRudMessage> m(new TRudMessage);
    m->inbox_ = false;
    m->SetMsgDir(folder);
    // This one entry also satisfies the addressee check of TNRMessage::Save when SetAdressat is
    // never called.
    m->adressat_ = {TAdressat{-1, 0}};
    return m;
}

std::unique_ptr<TRudMessage> TRudMessage::CreateInbox(const std::string& folder)
{
    std::unique_ptr<TRudMessage> m(new TRudMessage);
    m->inbox_ = true;
    m->sender_ = -1;
    m->SetMsgDir(folder);
    // Without the folder the message stays empty and new, which is the state LoadFromZip requires.
    if (!m->GetIsNew()) m->Load();
    return m;
}

void TRudMessage::SetMsgDir(std::string folder)
{
    // An empty folder stays an empty string, because Delete tests for exactly that.
    dir_ = folder.empty() ? std::string() : os::IncludeTrailingSlash(folder);
}

// The disk is asked at each call, so a received message stops being new as soon as ExtractAttach
// creates its folder.
bool TRudMessage::GetIsNew() const { return !inbox_ || !os::DirExists(dir_); }

void TRudMessage::Load()
{
    const std::string file = dir_ + kMessageFile;
    if (!os::FileExists(file)) throw EMsgException("Не найден файл сообщения Message.msg");
    ParsingMessageFileText(ReadTextFile(file, kMessageFileLimit));
    files_.clear();
    // Subfolders are not attachments, and the message file is left out whatever the case of its
    // name.
    for (const os::FileInfo& e : os::ListFolder(dir_, "*"))
        if (!e.isDir && !rtl::text::SameText(e.name, kMessageFile)) files_.push_back(dir_ + e.name);
}

void TRudMessage::Save()
{
    TNRMessage::Save();
    // A received message is only checked here; its files are written by ExtractAttach.
    if (!inbox_) SaveAt(rtl::Now());
}

std::string TRudMessage::SaveAt(rtl::TDateTime now)
{
    // The qualified call runs the checks without virtual dispatch; a plain Save() would come back
    // into SaveAt for an outgoing message and never end.
    TNRMessage::Save();
    if (inbox_) return {};
    if (!os::ForceFolders(dir_)) throw EMsgException("Невозможно создать каталог сообщения!");
    // The name is the time to the second: a second message of that second
    // takes the next free second rather than replacing the first.
    std::string archive = dir_ + MessageArchiveName(now);
    // Each try counts from the original time: now + 1 s, now + 2 s and so on. The step is added to
    // the time value, not to the name, so 23-59-59 moves on to 00-00-00 of the next day.
    for (int step = 1; os::FileExists(archive); ++step)
        archive = dir_ + MessageArchiveName(rtl::TDateTime(now.Value() + step / rtl::kSecsPerDay));
    SaveToZip(archive, now);
    return archive;
}

void TRudMessage::SaveToZip(const std::string& archive, rtl::TDateTime created)
{
    if (rtl::text::Trim(text_).empty()) throw EMsgException("Не задан текст сообщения!");
    const std::string folder = os::ExtractFileDir(archive);
    if (!folder.empty() && !os::ForceFolders(folder)) throw EMsgException("Невозможно создать каталог сообщения!");
    {
        // The block ends the archive's first use before CompressAttach opens the same file again
        // to add to it.
        TMsgZip zip;
        zip.Open(archive, true);
        zip.SetMesage(MakeMessageFileText(), rtl::DateOf(created));
        zip.Close();
    }
    try {
        // If an attachment fails, the archive already on disk holds the text alone; it is deleted
        // so that a message without its files is not left in the outgoing folder.
        CompressAttach(archive);
    } catch (...) {
        os::DeleteFile(archive);
        throw;
    }
}

void TRudMessage::CompressAttach(const std::string& archive)
{
    if (files_.empty()) return;
    TMsgZip zip;
    zip.Open(archive, false);
    for (const std::string& file : files_) {
        try {
            // Entries carry the bare file name, so the sender's folders do not travel with the
            // message. A library failure is raised again with the file's full path in the text.
            zip.AddFile(file, os::ExtractFileName(file), zlDefault, {});
        } catch (const rtl::Exception&) {
            throw EMsgException(rtl::Format("Невозможно добавить в архив файл %s!", {file}));
        }
    }
    zip.Close();
}

void TRudMessage::LoadFromZip(const std::string& archive)
{
    // Unpacking into an existing folder would mix two messages, so a received message whose folder
    // exists is refused.
    if (!GetIsNew()) throw EMsgException("Невозможно загрузка из архива в не новое сообщение");
    std::string stored;
    {
        TMsgZip zip;
        zip.Open(archive, false);
        stored = zip.GetMessage();
    }
    if (rtl::text::Trim(stored).empty()) throw EMsgException("В архиве отсутсвует текст сообщения!");
    ParsingMessageFileText(stored);
    // For a received message this runs the checks alone, and before any folder is made: a blank
    // text, or a first line "ADRESSANT=-1", stops here and leaves nothing on disk.
    Save();
    ExtractAttach(archive);
}

void TRudMessage::ExtractAttach(const std::string& archive)
{
    // Outside the try block, so a folder that could not be created is not followed by RemoveTree.
    if (!os::ForceFolders(dir_)) throw EMsgException("Невозможно создать каталог сообщения!");
    try {
        TMsgZip zip;
        zip.Open(archive, false);
        // Message.msg is unpacked with the rest, so a later CreateInbox on this folder can load
        // the message.
        zip.ExtractAllToDirectory(dir_, true);
    } catch (...) {
        // Nothing half-unpacked stays behind as a message.
        os::RemoveTree(dir_);
        throw;
    }
    files_.clear();
    // Attachments are listed again from the disk, so files_ holds the full paths of the unpacked
    // files, which OpenFile needs.
    for (const os::FileInfo& e : os::ListFolder(dir_, "*"))
        if (!e.isDir && !rtl::text::SameText(e.name, kMessageFile)) files_.push_back(dir_ + e.name);
}

std::string TRudMessage::MakeMessageFileText() const
{
    return rtl::codec::FromUtf8(std::string(kSenderKey) + std::to_string(sender_) + std::string(kCrLf) + text_);
}

void TRudMessage::ParsingMessageFileText(std::string_view stored)
{
    const std::string text = rtl::codec::ToUtf8(stored);
    // For "ADRESSANT=15", CR LF, "Hi" the break is at 12, the code is "15" and the text starts at
    // 14. Without a break the whole string is the head and the text is empty.
    const std::size_t br = text.find(kCrLf);
    const std::string head = text.substr(0, br);
    // This looks for the key anywhere in the line, the test below for the key at its start: "
    // ADRESSANT=7" passes here and fails there, with the other message.
    if (head.find(kSenderKey) == std::string::npos)
        throw EMsgException("Не найдена строка с информацией об отправителе!");
    // The first ten characters are dropped whatever they are: the key must
    // open the line for the rest to be the number.
    const std::string code = rtl::text::Mid(head, 10);
    // Parsed into a local first, so a bad number leaves the message's sender and text unchanged.
    std::int32_t sender = 0;
    if (!rtl::text::StartsWith(head, kSenderKey) || !rtl::TryStrToInt(code, sender))
        throw EMsgException("Неверно указан ID отправителя!");
    sender_ = sender;
    text_ = br == std::string::npos ? std::string() : text.substr(br + kCrLf.size());
}

void TRudMessage::Delete()
{
    // The empty test comes first, so RemoveTree is never called with an empty path.
    if (dir_.empty() || !os::RemoveTree(dir_)) throw EMsgException("Невозможно удалить каталог сообщения!");
}

void TRudMessage::OpenFile(int index) const
{
    // The range is tested before the element is read: valid indexes run from 0 to size - 1. A bad
    // index, a missing file and an unset opener all raise the same error.
    if (index < 0 || static_cast<std::size_t>(index) >= files_.size() ||
        !OpenDocument(files_[static_cast<std::size_t>(index)]))
        throw EMsgException("Невозможно открыть файл!");
}

// ---- Templates ----

std::string TemplateFileName(std::string_view name)
{
    std::string out;
    // The cast to unsigned matters: where char is signed, the bytes of Cyrillic letters in UTF-8
    // are negative and would pass for control characters. "a/b:c" becomes "a_b_c".
    for (const char c : name)
        out +=
            (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
                ? '_'
                : c;
    // These two hold no forbidden character but name directories, so their dots are replaced too.
    if (out == "." || out == "..") out.assign(out.size(), '_');
    return out;
}

TNRMessageTemplate::TNRMessageTemplate(const std::string& fileName, std::string folder)
    : file_(fileName), folder_(std::move(folder))
{
    // With a file name the template is read during construction, so a failed read throws from the
    // constructor.
    if (!file_.empty()) Load();
}

std::string TNRMessageTemplate::Folder() const
{
    return folder_.empty() ? RudPath() + kMessageTemplateFolder : folder_;
}

void TNRMessageTemplate::Load() { ParseTemplateText(rtl::codec::ToUtf8(ReadTextFile(file_, kMessageFileLimit))); }

void TNRMessageTemplate::ParseTemplateText(std::string_view text)
{
    lines_ = SplitLines(text);
    // The file is read by its key lines: empty lines are never written, so
    // a template without addressees has no line for them and the lines
    // after it are not where a count of lines would look.
    const auto isKey = [](const std::string& l) {
        return l == "TEMPL_NAME:" || l == "AFSIDS:" || l == "TEXT:" || l == "FILES:";
    };
    // A key standing directly before another key had an empty value when written. With "AFSIDS:"
    // followed by "TEXT:" the answer is empty, not "TEXT:". A key on the last line has no value
    // either.
    const auto valueAfter = [&](std::string_view key) {
        for (std::size_t i = 0; i + 1 < lines_.size(); ++i)
            if (lines_[i] == key) return isKey(lines_[i + 1]) ? std::string() : lines_[i + 1];
        return std::string();
    };
    name_ = valueAfter("TEMPL_NAME:");
    // The set sorts the codes and drops repeats, and items that are not numbers are skipped: "7,
    // 3,x,7" gives 3 and 7.
    std::set<std::int32_t> codes;
    for (const std::string& item : rtl::text::Split(valueAfter("AFSIDS:"), ',')) {
        std::int32_t code = 0;
        if (rtl::TryStrToInt(rtl::text::Trim(item), code)) codes.insert(code);
    }
    adressat_.clear();
    for (const std::int32_t c : codes) adressat_.push_back(TAdressat{c, 0});
    // Without a "TEXT:" line this stays at the end, so the loop below does nothing and both text
    // and files come out empty.
    std::size_t first = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i] == "TEXT:") {
            first = i + 1;
            break;
        }
    std::vector<std::string> body;
    files_.clear();
    bool inFiles = false;
    for (std::size_t i = first; i < lines_.size(); ++i) {
        // The first "FILES:" after the text switches the target; from then on each line is a path.
        if (!inFiles && lines_[i] == "FILES:") {
            inFiles = true;
            continue;
        }
        (inFiles ? files_ : body).push_back(lines_[i]);
    }
    // Lines are joined with CR LF whatever breaks the file had, with none after the last.
    text_ = Join(body, kCrLf);
}

std::string TNRMessageTemplate::MakeTemplateText() const
{
    // Keys and values are laid out in a fixed order, and the loop below drops the empty ones. Name
    // "A", no addressees and text "x", blank line, "y" give: TEMPL_NAME:, A, AFSIDS:, TEXT:, x, y,
    // FILES:.
    std::vector<std::string> lines{"TEMPL_NAME:", name_, "AFSIDS:", GetAdressatWithSeparator(), "TEXT:"};
    for (std::string& l : SplitLines(text_)) lines.push_back(std::move(l));
    lines.push_back("FILES:");
    lines.insert(lines.end(), files_.begin(), files_.end());
    std::string out;
    for (const std::string& l : lines)
        if (!l.empty()) out += l + std::string(kCrLf);
    return out;
}

void TNRMessageTemplate::Save()
{
    // Outside the try block: an empty text reaches the caller as EMsgException, while a failure to
    // write is logged, shown and turned into EAbort.
    TNRMessageBase::Save();
    try {
        const std::string folder = Folder();
        if (!os::ForceFolders(folder)) throw EMsgException("folder");
        const std::string file = os::JoinPath(folder, TemplateFileName(name_) + kMessageTemplateExt);
        WriteTextFile(file, rtl::codec::FromUtf8(MakeTemplateText()));
        // Lines() then matches the file just written, without its empty lines.
        lines_ = SplitLines(MakeTemplateText());
        saved_ = file;
    } catch (const rtl::Exception& e) {
        Log("MSG", "Шаблон сообщения не сохранен: " + e.Message());
        ShowError("Невозможно сохранить шаблон сообщения!", "Ошибка");
        throw rtl::EAbort();
    }
}

std::vector<std::unique_ptr<TNRMessageTemplate>> LoadMessageTemplates(const std::string& folder)
{
    std::vector<std::unique_ptr<TNRMessageTemplate>> out;
    // Each template gets the folder it was read from, so its Save writes there and not to the
    // default one.
    for (const os::FileInfo& e : os::ListFolder(folder, std::string("*") + kMessageTemplateExt))
        if (!e.isDir) out.push_back(std::make_unique<TNRMessageTemplate>(os::JoinPath(folder, e.name), folder));
    return out;
}

// ---- TMsgZip ----

void TMsgZip::Open(const std::string& archive, bool create)
{
    if (create)
        OpenEmpty(archive);
    else
        OpenReadWrite(archive, false);
}

std::string TMsgZip::GetMessage()
{
    for (int i = 0; i < Count(); ++i) {
        const TZipEntry& e = Entry(i);
        // The comparison is exact, so an entry "message.msg" is not taken for the text. The
        // entry's size is tested before it is unpacked into memory.
        if (e.name != kMessageFile) continue;
        if (e.size > kMessageFileLimit) throw EMsgException("Слишком большой файл сообщения");
        rtl::TMemoryStream text;
        Extract(i, text);
        return text.TakeData();
    }
    return {};
}

void TMsgZip::SetMesage(std::string_view stored, rtl::TDateTime time)
{
    rtl::TMemoryStream text{stored};
    AddStream(text, kMessageFile, time, zlDefault, {});
}

// ---- Archivers ----

void TMessagesArchiver::SetInboxDir(std::string folder)
{
    inbox_ = folder.empty() ? std::string() : os::IncludeTrailingSlash(folder);
    // The count belonged to the previous folder; -1 makes the next question count again.
    count_ = -1;
}

bool TMessagesArchiver::GetExistsReceivedMessage()
{
    if (count_ < 0) count_ = GetMesageCount(false);
    return count_ > 0;
}

int TMessagesArchiver::GetMesageCount(bool flag)
{
    if (flag) return -1;
    int n = 0;
    for (const os::FileInfo& e : os::ListFolder(inbox_, "*.zip"))
        if (!e.isDir) ++n;
    return n;
}

std::vector<std::string> TMessagesArchiver::AfterReceipt()
{
    std::vector<std::string> failures;
    for (const os::FileInfo& e : os::ListFolder(inbox_, "*.zip")) {
        if (e.isDir) continue;
        const std::string archive = inbox_ + e.name;
        try {
            // The archive is deleted only after the action has returned; an exception skips the
            // deletion and leads to the renaming below.
            DoAfterReceiptAction(archive);
            os::DeleteFile(archive);
        } catch (const std::exception& ex) {
            // Kept aside for a look rather than deleted: it is the office's
            // message and may be read by hand.
            const std::string aside = archive + ".bad";
            const bool moved = std::rename(archive.c_str(), aside.c_str()) == 0;
            Log("MSG", rtl::Format("Сообщение из офиса %s не распаковано: %s%s",
                                   {e.name, std::string(ex.what()),
                                    moved ? std::string(", отложено как .bad") : std::string()}));
            // When renaming fails the archive is deleted, and the loop goes on to the next one
            // either way.
            if (!moved) os::DeleteFile(archive);
            failures.push_back(ex.what());
        }
    }
    count_ = -1;
    return failures;
}

TRudMessagesArchiver::TRudMessagesArchiver(std::string inboxDir, std::string messagesDir)
{
    SetInboxDir(std::move(inboxDir));
    SetMessagesDir(std::move(messagesDir));
}

void TRudMessagesArchiver::SetMessagesDir(std::string folder)
{
    messages_ = folder.empty() ? std::string() : os::IncludeTrailingSlash(folder);
}

void TRudMessagesArchiver::DoAfterReceiptAction(const std::string& archive)
{
    const std::string base = messages_ + ReceivedMessageFolderName(os::ExtractFileName(archive), now());
    // Two archives of one name within a minute keep two folders.
    std::string folder = base;
    // A plain file of that name counts as taken too. The tries run: base, "base (2)", "base (3)".
    // The folder found does not exist, so CreateInbox loads nothing and LoadFromZip accepts the
    // message.
    for (int n = 2; os::DirExists(folder) || os::FileExists(folder); ++n)
        folder = base + " (" + std::to_string(n) + ")";
    auto message = TRudMessage::CreateInbox(folder);
    message->LoadFromZip(archive);
}

std::string ReceivedMessageFolderName(std::string_view archive, rtl::TDateTime at)
{
    const rtl::DateParts d = rtl::DecodeDate(at);
    const rtl::TimeParts t = rtl::DecodeTime(at);
    char tail[64];
    // Numbers are not padded: "msg.zip" unpacked on 5 March 2024 at 09:07 gives "msg
    // 2024-3-5-9-7".
    std::snprintf(tail, sizeof tail, " %4d-%d-%d-%d-%d", d.year, d.month, d.day, t.hour, t.minute);
    return WithoutExt(archive) + tail;
}

std::string MessageArchiveName(rtl::TDateTime at)
{
    const rtl::DateParts d = rtl::DecodeDate(at);
    const rtl::TimeParts t = rtl::DecodeTime(at);
    char name[64];
    // Here month to second are padded to two digits, so names sort in order of time: 5 March 2024,
    // 09:07:02 gives "2024-03-05-09-07-02.zip".
    std::snprintf(name, sizeof name, "%d-%.2d-%.2d-%.2d-%.2d-%.2d.zip", d.year, d.month, d.day, t.hour, t.minute,
                  t.second);
    return name;
}

TMessageReceipt ReceiveOfficeMessages(const std::string& inboxDir, const std::string& messagesDir)
{
    TMessageReceipt r;
    try {
        TRudMessagesArchiver archiver(inboxDir, messagesDir);
        // Asked before AfterReceipt, which takes the archives out of the folder; afterwards the
        // answer would be no.
        r.received = archiver.GetExistsReceivedMessage();
        const std::vector<std::string> failures = archiver.AfterReceipt();
        // The window shows the first failure only; AfterReceipt has logged each of them.
        if (!failures.empty()) r.error = "Ошибка при сохранении нового сообщение из офиса!\r\n" + failures.front();
    } catch (const std::exception& e) {
        r.error = std::string("Ошибка при сохранении нового сообщение из офиса!\r\n") + e.what();
    }
    return r;
}

}  // namespace core
