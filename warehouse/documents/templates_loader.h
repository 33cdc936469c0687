// The templates loader: a thread that every few seconds, or at once when
// woken, looks through the drafts folder and the exchange folders for
// document files addressed to this trade object and announces each one to
// the main window. The announcement runs on the main thread while the
// loader waits, so the window may ask the user and open editors; when the
// window takes a file it sets the stop flag and the round ends, the next
// round starting again from the first file.
//
// The loader never alters a file: only the transfer files a withdrawal of
// this object names are deleted. A file that is no XML, foreign or broken
// is passed over without a word, and the files of one round are announced
// in the order of the moments they were made.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/served_thread.h"
#include "warehouse/documents/search_paths.h"
#include "warehouse/shell/templates_loader_seam.h"

namespace core {
class TXMLDocument;
}

namespace warehouse {

// The kinds of the notices (TTemplateNotice::kind).
enum TLoaderNoticeKind : std::int32_t {
    kNoticeRevaluation = 0,
    kNoticeTransfer = 1,
    kNoticeIntComingTemplate = 2,
    kNoticeInventory = 3,
    kNoticeWithdrawal = 4,
    kNoticeRequest = 5,
    kNoticeExtIncome = 6,
};

// What the readers of the exchange formats tell the loader.
struct TAddressedFile {
    std::string docId;
    std::int32_t sender = 0;
    std::int32_t receiver = 0;
};
struct TWithdrawalFile {
    std::string docId;
    std::int32_t sender = 0;
    std::int32_t receiver = 0;
    std::string docType;
};

// The readers of the kept files, each run as soon as its file is parsed;
// each raises when its file is refused.
struct TLoaderReaders {
    // The notice kind of the document a "tradeDoc" template builds, -1 for
    // a kind that is not announced.
    std::function<std::int32_t(const core::TXMLDocument& document)> templateKind;
    // Each file as the first pass parsed it: a round reads a file once.
    std::function<TAddressedFile(const core::TXMLDocument& document, const std::string& fileName)> readTransfer;
    std::function<TAddressedFile(const core::TXMLDocument& document, const std::string& fileName)> readRequest;
    std::function<TWithdrawalFile(const core::TXMLDocument& document, const std::string& fileName)> readWithdrawal;
};
// The readers of the trade documents library.
TLoaderReaders DocumentReaders();

// What one round works with.
struct TLoaderSnapshot {
    std::string draftsFolder;  // empty or ending with a separator
    std::int32_t ownObject = -1;
    std::vector<std::string> folders;  // the exchange folders, in order
};

// The files a round found to be no XML (a plain-text request, a note), by
// name with their size and time: while such a file stays as it was, the
// next rounds pass it over without reading it again, so its refusal is
// logged once, not every round.
class TRefusedFiles {
public:
    bool Unchanged(const std::string& file, std::uintmax_t size, std::int64_t time) const;
    void Add(const std::string& file, std::uintmax_t size, std::int64_t time);
    std::size_t Count() const { return files_.size(); }

private:
    std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> files_;
};

// One round: collects the files, keeps those that count, orders them by
// their moment and announces them; notify returns the stop flag. A file
// that cannot be opened at all ends the round (the next one tries again).
// refused, when given, carries the files that are no XML across rounds.
void ScanDocumentFiles(const TLoaderSnapshot& snapshot, const TLoaderReaders& readers,
                       const std::function<bool(TTemplateNotice& notice)>& notify, TRefusedFiles* refused = nullptr);

class TTemplatesLoader final : public ITemplatesLoader {
public:
    // The folders Setup of the main window's kind takes for the own trade
    // object (by default the prepared DocScanPaths).
    using TFolderSource = std::function<TSearchPathArr(std::int32_t ownObject)>;

    static constexpr std::int32_t kRoundPauseMs = 6000;

    explicit TTemplatesLoader(TFolderSource folderSource = {}, TLoaderReaders readers = DocumentReaders(),
                              bool staySuspended = false);
    ~TTemplatesLoader() override;

    // The drafts folder, the own code and the callback of the main window,
    // with the folders from the folder source.
    void Setup(const TTemplatesLoaderSetup& setup) override;
    void Setup(const std::string& draftsFolder, std::int32_t ownObject, const TSearchPathArr& folders,
               std::function<void(TTemplateNotice&)> notify);
    // Starts a loader made to stay suspended; nothing once started.
    void Start();
    void Wake() override;
    // Ends the thread and waits for it. From the main thread it serves the
    // main thread's calls meanwhile, so a loader waiting there for an
    // announcement is released (the announcement is dropped unrun).
    void Terminate() override;

private:
    void Execute();
    bool FireNotify(const std::function<void(TTemplateNotice&)>& notify, TTemplateNotice& notice);

    TFolderSource folderSource_;
    TLoaderReaders readers_;
    std::mutex lock_;
    std::condition_variable wakeEvent_;
    bool woken_ = false;  // the auto-reset event's state, under lock_
    std::string draftsFolder_;
    std::int32_t ownObject_ = -1;
    std::vector<std::string> folders_;
    std::function<void(TTemplateNotice&)> notify_;
    TRefusedFiles refused_;  // the thread's own
    std::atomic<bool> terminated_{false};
    rtl::TServedThread thread_;
};

// The main window's loader from now on: a TTemplatesLoader whose folders
// are prepared afresh from the trade database and the settings file of dbm
// at each Setup.
void RegisterTemplatesLoader(data::TWarehouseDbm& dbm);

}  // namespace warehouse
