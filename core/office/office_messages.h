// Office messages: free text with attached files, carried between the office
// and the station (or the warehouse) as small zip archives through the
// office link's message folders.
//
// An outgoing message is one archive "yyyy-mm-dd-hh-nn-ss.zip" in the
// outgoing-messages folder: the entry "Message.msg" first (deflated, dated
// midnight of its day), then one entry per attached file under its bare
// name. The archive keeps the office's own form (names in code page 1251,
// version 14, no UTF-8 flag), and so does "Message.msg":
//
//   ADRESSANT=<sender's object code>CR LF
//   <the text, unchanged, to the end>
//
// A received archive is unpacked into a folder of the "messages" folder
// named "<archive name> yyyy-m-d-h-n" from the time of unpacking; every
// file of that folder but "Message.msg" is an attachment. An archive that
// cannot be unpacked is renamed ".bad" beside the others and logged, so the
// office's message is kept for a look instead of being lost; a second
// archive of the same name in the same minute gets a folder of its own.
//
// Templates are text files "<name>.mtmpl" in the program folder's
// "MSGTemplate": "TEMPL_NAME:", the name, "AFSIDS:", the addressee codes
// separated by commas, "TEXT:", the text's lines, "FILES:", one attached
// path a line. Empty lines are not written, so a text's blank lines do not
// come back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/streams/zip.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"

namespace core {

NR_DECLARE_EXCEPTION(EMsgException, rtl::Exception);

inline constexpr const char* kMessageFile = "Message.msg";
inline constexpr const char* kMessageTemplateFolder = "MSGTemplate";
inline constexpr const char* kMessageTemplateExt = ".mtmpl";
// "Message.msg" read from a folder or an archive may hold at most this many
// bytes: the office's text never comes near it, and an archive built to
// unpack into gigabytes must not fill the memory.
inline constexpr std::int64_t kMessageFileLimit = 1 << 20;

struct TAdressat {
    std::int32_t code = 0;
    std::uint8_t flag = 0;
    bool operator==(const TAdressat&) const = default;
};
using TAdressatArray = std::vector<TAdressat>;

// Opens a file with the desktop's default application (never a shell
// command line); true when it was handed over. Windowed programs set it
// at start-up; until then opening fails.
using TDocumentOpener = std::function<bool(const std::string& file)>;
TDocumentOpener SetDocumentOpener(TDocumentOpener opener);
bool OpenDocument(const std::string& file);

class TNRMessageBase {
public:
    virtual ~TNRMessageBase() = default;
    virtual bool GetIsNew() const = 0;
    virtual void Load() = 0;
    // "Нет текста сообщения!" when the text is empty after trimming.
    virtual void Save();

    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    const TAdressatArray& Adressat() const { return adressat_; }
    // A new message takes the list as it is; an existing one takes the new
    // list, each code already there keeping its flag.
    void SetAdressat(const TAdressatArray& list);
    // The codes joined with ",".
    std::string GetAdressatWithSeparator() const;

protected:
    std::string text_;
    TAdressatArray adressat_;
};

class TNRMessage : public TNRMessageBase {
public:
    std::int32_t Sender() const { return sender_; }
    void SetSender(std::int32_t code) { sender_ = code; }
    bool Inbox() const { return inbox_; }
    // The checks of the base, then: a new outgoing message needs
    // addressees, a received one its sender.
    void Save() override;
    virtual void ExtractAttach(const std::string& archive) = 0;
    virtual void CompressAttach(const std::string& archive) = 0;

protected:
    std::int32_t sender_ = -1;
    bool inbox_ = false;
};

class TRudMessage final : public TNRMessage {
public:
    // A new outgoing message for the folder, addressed to one record
    // (code -1, flag 0), without attachments.
    static std::unique_ptr<TRudMessage> CreateOutBox(const std::string& folder);
    // A received message kept in the folder, loaded when the folder exists.
    static std::unique_ptr<TRudMessage> CreateInbox(const std::string& folder);

    // Received: whether its folder does not exist yet; outgoing: always.
    bool GetIsNew() const override;
    // Reads "Message.msg" of the folder and lists the folder's other files.
    void Load() override;
    // The checks; an outgoing message then writes its archive into its
    // folder under the current time's name.
    void Save() override;
    // The same at a given time; the archive's full name. A name already
    // taken moves on by a second, so a message never replaces another.
    std::string SaveAt(rtl::TDateTime now);

    void SaveToZip(const std::string& archive, rtl::TDateTime created);
    // A new message only: the text from the archive, the checks, then every
    // entry unpacked into the message folder.
    void LoadFromZip(const std::string& archive);
    void ExtractAttach(const std::string& archive) override;
    void CompressAttach(const std::string& archive) override;

    // "Message.msg" as stored (code page 1251).
    std::string MakeMessageFileText() const;
    // Reads the stored form: sender and text.
    void ParsingMessageFileText(std::string_view stored);

    // Removes the message folder with everything in it.
    void Delete();
    // Opens attachment number index with the desktop's default application.
    void OpenFile(int index) const;

    const std::string& MsgDir() const { return dir_; }
    // Kept with a trailing "/".
    void SetMsgDir(std::string folder);
    const std::vector<std::string>& AttachFiles() const { return files_; }
    void SetAttachFiles(std::vector<std::string> files) { files_ = std::move(files); }

private:
    TRudMessage() = default;
    std::string dir_;
    std::vector<std::string> files_;
};

class TNRMessageTemplate final : public TNRMessageBase {
public:
    // Empty, or read from the file; the folder templates are saved to
    // (the program folder's "MSGTemplate" when empty).
    explicit TNRMessageTemplate(const std::string& fileName = {}, std::string folder = {});
    bool GetIsNew() const override { return true; }
    void Load() override;
    // The checks, then the template file; a failure shows "Невозможно
    // сохранить шаблон сообщения!" and aborts. The file's full name.
    void Save() override;
    std::string SavedFile() const { return saved_; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::vector<std::string>& AttachFiles() const { return files_; }
    void SetAttachFiles(std::vector<std::string> files) { files_ = std::move(files); }
    const std::vector<std::string>& Lines() const { return lines_; }
    // Reads the template file's text (UTF-8).
    void ParseTemplateText(std::string_view text);
    // The file's text (UTF-8) with its empty lines removed.
    std::string MakeTemplateText() const;
    std::string Folder() const;

private:
    std::string file_;
    std::string folder_;
    std::string saved_;
    std::string name_;
    std::vector<std::string> lines_;
    std::vector<std::string> files_;
};

// The template name as a file name: characters a file name may not hold
// become "_".
std::string TemplateFileName(std::string_view name);
// Every "*.mtmpl" of the folder read, in name order.
std::vector<std::unique_ptr<TNRMessageTemplate>> LoadMessageTemplates(const std::string& folder);

// The message archive.
class TMsgZip : public TZip {
public:
    TMsgZip() : TZip(TZipNames::Cp1251) {}
    // A new empty archive (create) or an existing one to read and add to.
    void Open(const std::string& archive, bool create);
    // The text of the entry named exactly "Message.msg", as stored; empty
    // without one.
    std::string GetMessage();
    void SetMesage(std::string_view stored, rtl::TDateTime time);
};

class TMessagesArchiver {
public:
    virtual ~TMessagesArchiver() = default;
    void SetInboxDir(std::string folder);
    const std::string& InboxDir() const { return inbox_; }
    // Counts once, then answers from the count.
    bool GetExistsReceivedMessage();
    // The "*.zip" files of the incoming folder; -1 when asked with the flag.
    virtual int GetMesageCount(bool flag);
    virtual void DoBeforeToSendAction() {}
    virtual void DoAfterReceiptAction(const std::string& archive) = 0;
    virtual void DoAfterSendAction() {}
    // Every archive of the incoming folder through DoAfterReceiptAction,
    // then taken out of the folder: deleted when it was unpacked, renamed
    // ".bad" and logged when not. The texts of the failures.
    std::vector<std::string> AfterReceipt();

protected:
    std::string inbox_;
    int count_ = -1;
};

class TRudMessagesArchiver final : public TMessagesArchiver {
public:
    TRudMessagesArchiver(std::string inboxDir, std::string messagesDir);
    void SetMessagesDir(std::string folder);
    const std::string& MessagesDir() const { return messages_; }
    // The received message in a folder of its own below the messages folder.
    void DoAfterReceiptAction(const std::string& archive) override;
    // Replaceable for tests: the time the folder name is made from.
    std::function<rtl::TDateTime()> now = [] { return rtl::Now(); };

private:
    std::string messages_;
};

// The received folder's name for an archive unpacked at the time.
std::string ReceivedMessageFolderName(std::string_view archive, rtl::TDateTime at);
// The outgoing archive's name for a message made at the time.
std::string MessageArchiveName(rtl::TDateTime at);

// The inbox window's new-message check: the office link's incoming
// messages unpacked into the messages folder. Whether there were any, and
// the error text to show ("Ошибка при сохранении нового сообщение из
// офиса!" and the failure) when one failed.
struct TMessageReceipt {
    bool received = false;
    std::string error;
};
TMessageReceipt ReceiveOfficeMessages(const std::string& inboxDir, const std::string& messagesDir);

}  // namespace core
