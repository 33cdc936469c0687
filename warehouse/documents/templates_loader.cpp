#include "warehouse/documents/templates_loader.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "core/base/runtime/main_thread_calls.h"
#include "core/xml/xml_document.h"
#include "data/tradedocs/trade_doc_xml.h"
#include "data/tradedocs/transfer_doc.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/datetime.h"

namespace warehouse {
namespace {

constexpr const char* kTransferSignature = "RUD Ware Move Invoice";
constexpr const char* kRequestSignature = "RUD Ware Request Signature";
constexpr const char* kWithdrawalSignature = "RUD Delete Doc";
constexpr const char* kTransferDocType = "1";

enum class TRoot { TradeDoc, Transfer, Request, Withdrawal };

// A file the first pass kept, with what its reader found. The reader runs
// as soon as the file is parsed, so that a round holds one parsed document
// at a time, however many files the folders hold.
struct TKeptFile {
    std::string fileName;
    TRoot root;
    rtl::TDateTime moment;
    bool refused = false;  // its reader refused it: the file is passed over
    std::int32_t templateKind = -1;
    TAddressedFile addressed;
    TWithdrawalFile withdrawal;
};

void ReadKept(TKeptFile& file, const core::TXMLDocument& document, const TLoaderReaders& readers)
{
    try {
        switch (file.root) {
        case TRoot::TradeDoc: file.templateKind = readers.templateKind(document); break;
        case TRoot::Transfer: file.addressed = readers.readTransfer(document, file.fileName); break;
        case TRoot::Request: file.addressed = readers.readRequest(document, file.fileName); break;
        case TRoot::Withdrawal: file.withdrawal = readers.readWithdrawal(document, file.fileName); break;
        }
    } catch (const std::exception&) {
        // The others of the round are still announced.
        file.refused = true;
    }
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The name ends in "." and the extension, letters in any case as the
// exchange folders' old file systems match them.
bool HasExtension(const std::string& name, const std::string& extension)
{
    if (name.size() <= extension.size() + 1 || name[name.size() - extension.size() - 1] != '.')
        return false;
    const std::size_t start = name.size() - extension.size();
    for (std::size_t i = 0; i < extension.size(); ++i)
        if (Lower(name[start + i]) != Lower(extension[i]))
            return false;
    return true;
}

// The files (no folders, no subfolders) of one folder with each of the
// extensions, full names in name order, an extension's files after the one
// before it. The folder is listed once for all of them: a round lists
// every exchange folder.
void ListFolder(const std::string& folder, const std::vector<std::string>& extensions, std::vector<std::string>& files)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(os::NativePath(folder.empty() ? std::string("./") : folder), error);
    if (error)
        return;
    std::vector<std::vector<std::string>> names(extensions.size());
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const std::string name = it->path().filename().string();
        for (std::size_t e = 0; e < extensions.size(); ++e)
            if (HasExtension(name, extensions[e]))
                names[e].push_back(name);
    }
    for (std::vector<std::string>& some : names) {
        std::sort(some.begin(), some.end());
        for (const std::string& name : some)
            files.push_back(folder + name);
    }
}

std::vector<std::string> CollectFiles(const TLoaderSnapshot& snapshot)
{
    std::vector<std::string> files;
    if (!snapshot.draftsFolder.empty())
        ListFolder(snapshot.draftsFolder, {"tpl"}, files);
    const std::vector<std::string> extensions{std::to_string(snapshot.ownObject), "tpl"};
    for (const std::string& folder : snapshot.folders)
        ListFolder(folder, extensions, files);
    return files;
}

// The moment of a "tradeDoc" date-time text, none when it does not read.
std::optional<rtl::TDateTime> TradeDocMoment(const std::string& text)
{
    try {
        return data::ParseXMLDateTime(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string ChildText(const core::TXMLNode& node, const char* name)
{
    const core::TXMLNode* child = node.GetChildByName(name);
    return child ? child->GetValue() : std::string();
}

// The integer of a text, none when it is not wholly one.
std::optional<std::int64_t> IntegerOf(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0')
        return std::nullopt;
    return value;
}

// The template mark of a "tradeDoc" when it was not made here: the
// template element without a creator code counts as made elsewhere.
bool TemplateFromElsewhere(const core::TXMLNode& hat, std::int32_t ownObject)
{
    const core::TXMLNode* mark = hat.GetChildByName("template");
    if (!mark)
        return false;
    const core::TXMLAttribute* creator = mark->GetAttributeByName("creatorCode");
    if (!creator)
        return true;
    const std::optional<std::int64_t> code = IntegerOf(creator->GetValue());
    return !code || *code != ownObject;
}

// A transfer or request file from another object to this one, and its moment.
std::optional<rtl::TDateTime> AddressedHere(const core::TXMLNode& root, const char* signature,
                                            std::int32_t ownObject)
{
    if (ChildText(root, "signature") != signature)
        return std::nullopt;
    const core::TXMLNode* created = root.GetChildByName("createdAt");
    rtl::TDateTime moment;
    try {
        if (!created || !created->ExtractDateTime(moment))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto codeOf = [&root](const char* party) -> std::optional<std::int64_t> {
        const core::TXMLNode* node = root.GetChildByName(party);
        const core::TXMLAttribute* code = node ? node->GetAttributeByName("code") : nullptr;
        return code ? IntegerOf(code->GetValue()) : std::nullopt;
    };
    const std::optional<std::int64_t> sender = codeOf("sender"), receiver = codeOf("receiver");
    if (!sender || *sender == ownObject || !receiver || *receiver != ownObject)
        return std::nullopt;
    return moment;
}

// The first pass: the files that count, in collection order, each read.
// False when a file could not be opened at all (the round ends).
bool PickFiles(const std::vector<std::string>& files, std::int32_t ownObject, const TLoaderReaders& readers,
               std::vector<TKeptFile>& kept, TRefusedFiles* refused)
{
    rtl::TDateTime lastMoment;
    // One document serves every file of the round, its memory with it.
    core::TXMLDocument document;
    for (const std::string& file : files) {
        // One look at the file tells whether it is there, its size and its
        // time: a round looks at every file of every folder.
        os::FileInfo info;
        if (!os::GetFileInfo(file, info) || info.isDir)
            continue;
        // A file larger than any the readers accept is not read at all.
        const auto size = static_cast<std::uintmax_t>(info.size);
        if (size > static_cast<std::uintmax_t>(data::kMaxTransferFileSize))
            continue;
        const std::int64_t time = info.lastWriteTime;
        if (refused && refused->Unchanged(file, size, time))
            continue;
        try {
            if (!document.LoadFromFile(os::NativePath(file))) {
                if (refused)
                    refused->Add(file, size, time);
                continue;
            }
        } catch (const std::exception&) {
            return false;
        }
        const core::TXMLNode* root = document.GetRoot();
        if (!root)
            continue;
        std::optional<rtl::TDateTime> moment;
        TRoot kind;
        if (root->GetName() == "tradeDoc") {
            kind = TRoot::TradeDoc;
            const core::TXMLNode* hat = root->GetChildByName("hat");
            const core::TXMLNode* created = hat ? hat->GetChildByName("createdAt") : nullptr;
            if (!created || !TemplateFromElsewhere(*hat, ownObject))
                continue;
            // A moment that does not read still counts the file: its
            // reader decides and is refused in the second pass.
            moment = TradeDocMoment(created->GetValue()).value_or(rtl::TDateTime());
        } else if (root->GetName() == "exportDoc") {
            kind = TRoot::Transfer;
            moment = AddressedHere(*root, kTransferSignature, ownObject);
        } else if (root->GetName() == "requestDoc") {
            kind = TRoot::Request;
            moment = AddressedHere(*root, kRequestSignature, ownObject);
        } else if (root->GetName() == "DeleteDoc") {
            kind = TRoot::Withdrawal;
            // A withdrawal carries no moment: it stands with the file
            // examined before it.
            if (ChildText(*root, "signature") == kWithdrawalSignature)
                moment = lastMoment;
        } else {
            continue;
        }
        if (!moment)
            continue;
        lastMoment = *moment;
        TKeptFile& entry = kept.emplace_back();
        entry.fileName = file;
        entry.root = kind;
        entry.moment = *moment;
        ReadKept(entry, document, readers);
    }
    return true;
}

// A document id names only a file in the folder it is joined to: an id
// from outside that holds a separator names nothing of ours.
bool IsPlainName(const std::string& id)
{
    return !id.empty() && id.find_first_of("/\\") == std::string::npos && id.find('\0') == std::string::npos;
}

// The transfer file named by a withdrawal, deleted from the drafts folder
// and every exchange folder that holds it.
void DeleteWithdrawnTransfer(const TLoaderSnapshot& snapshot, const std::string& docId)
{
    const std::string name = docId + "." + std::to_string(snapshot.ownObject);
    std::vector<std::string> folders{snapshot.draftsFolder};
    folders.insert(folders.end(), snapshot.folders.begin(), snapshot.folders.end());
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        const std::string file = os::JoinPath(folder, name);
        if (os::FileExists(file))
            os::DeleteFile(file);
    }
}

// The notice of one kept file, none when it is not announced.
std::optional<TTemplateNotice> NoticeOf(const TKeptFile& file, const TLoaderSnapshot& snapshot)
{
    if (file.refused)
        return std::nullopt;
    TTemplateNotice notice;
    notice.fileName = file.fileName;
    switch (file.root) {
    case TRoot::TradeDoc: {
        const std::int32_t kind = file.templateKind;
        if (kind != kNoticeRevaluation && kind != kNoticeIntComingTemplate && kind != kNoticeInventory &&
            kind != kNoticeExtIncome)
            return std::nullopt;
        notice.kind = kind;
        return notice;
    }
    case TRoot::Transfer: {
        const TAddressedFile& read = file.addressed;
        if (read.receiver != snapshot.ownObject)
            return std::nullopt;
        notice.kind = kNoticeTransfer;
        notice.docId = read.docId;
        return notice;
    }
    case TRoot::Request: {
        const TAddressedFile& read = file.addressed;
        if (read.receiver != snapshot.ownObject)
            return std::nullopt;
        notice.kind = kNoticeRequest;
        notice.docId = read.docId;
        return notice;
    }
    case TRoot::Withdrawal: {
        const TWithdrawalFile& read = file.withdrawal;
        if (read.receiver != snapshot.ownObject || read.docType != kTransferDocType || !IsPlainName(read.docId))
            return std::nullopt;
        DeleteWithdrawnTransfer(snapshot, read.docId);
        notice.kind = kNoticeWithdrawal;
        notice.docId = read.docId;
        return notice;
    }
    }
    return std::nullopt;
}

}  // namespace

bool TRefusedFiles::Unchanged(const std::string& file, std::uintmax_t size, std::int64_t time) const
{
    const auto it = files_.find(file);
    return it != files_.end() && it->second == std::make_pair(size, time);
}

void TRefusedFiles::Add(const std::string& file, std::uintmax_t size, std::int64_t time)
{
    files_[file] = {size, time};
}

void ScanDocumentFiles(const TLoaderSnapshot& snapshot, const TLoaderReaders& readers,
                       const std::function<bool(TTemplateNotice& notice)>& notify, TRefusedFiles* refused)
{
    std::vector<TKeptFile> kept;
    if (!PickFiles(CollectFiles(snapshot), snapshot.ownObject, readers, kept, refused))
        return;
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TKeptFile& a, const TKeptFile& b) { return a.moment < b.moment; });
    for (const TKeptFile& file : kept) {
        std::optional<TTemplateNotice> notice;
        try {
            notice = NoticeOf(file, snapshot);
        } catch (const std::exception&) {
            // A withdrawn transfer that cannot be deleted: the others of
            // the round are still announced.
            continue;
        }
        if (notice && notify && notify(*notice))
            return;
    }
}

TTemplatesLoader::TTemplatesLoader(TFolderSource folderSource, TLoaderReaders readers, bool staySuspended)
    : folderSource_(folderSource ? std::move(folderSource) : [](std::int32_t) { return DocScanPaths(); }),
      readers_(std::move(readers))
{
    if (!staySuspended)
        Start();
}

TTemplatesLoader::~TTemplatesLoader() { Terminate(); }

void TTemplatesLoader::Setup(const TTemplatesLoaderSetup& setup)
{
    Setup(setup.draftsPath, setup.tradeObject, folderSource_(setup.tradeObject), setup.notify);
}

void TTemplatesLoader::Setup(const std::string& draftsFolder, std::int32_t ownObject, const TSearchPathArr& folders,
                             std::function<void(TTemplateNotice&)> notify)
{
    std::lock_guard<std::mutex> guard(lock_);
    draftsFolder_ = draftsFolder.empty() ? std::string() : os::IncludeTrailingSlash(draftsFolder);
    ownObject_ = ownObject;
    folders_.clear();
    for (const TSearchPath& path : folders)
        folders_.push_back(path.folder);
    notify_ = std::move(notify);
}

void TTemplatesLoader::Start()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (thread_.Joinable() || terminated_)
        return;
    thread_.Start([this] { Execute(); });
}

void TTemplatesLoader::Wake()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        woken_ = true;
    }
    wakeEvent_.notify_one();
}

void TTemplatesLoader::Terminate()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        terminated_ = true;
        woken_ = true;
    }
    wakeEvent_.notify_one();
    // A loader waiting for the main thread is served there meanwhile, or
    // the two would wait for each other.
    thread_.Join();
}

bool TTemplatesLoader::FireNotify(const std::function<void(TTemplateNotice&)>& notify, TTemplateNotice& notice)
{
    if (!notify)
        return false;
    return core::DoInUI([&]() -> bool {
        // A loader being ended announces nothing more.
        if (terminated_)
            return true;
        notify(notice);
        return notice.stop;
    });
}

void TTemplatesLoader::Execute()
{
    while (!terminated_) {
        TLoaderSnapshot snapshot;
        std::function<void(TTemplateNotice&)> notify;
        {
            std::lock_guard<std::mutex> guard(lock_);
            snapshot.draftsFolder = draftsFolder_;
            snapshot.ownObject = ownObject_;
            snapshot.folders = folders_;
            notify = notify_;
        }
        try {
            ScanDocumentFiles(
                snapshot, readers_, [&](TTemplateNotice& notice) { return terminated_ || FireNotify(notify, notice); },
                &refused_);
        } catch (...) {
            // The window's handler failed or the main thread went away: the
            // next round tries again.
        }
        std::unique_lock<std::mutex> guard(lock_);
        wakeEvent_.wait_for(guard, std::chrono::milliseconds(kRoundPauseMs), [this] { return woken_; });
        woken_ = false;
    }
}

}  // namespace warehouse
