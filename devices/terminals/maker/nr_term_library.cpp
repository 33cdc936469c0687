// The built-in driver entries of the maker's card terminal; see the header.
#include "devices/terminals/maker/nr_term_library.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "core/xml/xml_document.h"
#include "devices/terminals/maker/mifare_term.h"
#include "devices/terminals/mifare/mifare_card.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace terminals {

namespace {

// Reads each terminal's parameter string from an XML settings file and uses it to start terminals,
// to edit the settings and to read a presented card's identifier. Start-up and shutdown work on
// one list of running terminals guarded by LibLock. Set-up and removal work on one cached settings
// map guarded by SetupLock, which is loaded on first use and written back whole. Start-up, set-up,
// removal and card reading catch exceptions, so a failure reaches the driver manager as a return
// code, in some cases with text in its buffer.
constexpr const char* kFileName = "nrterm.cfg";

std::mutex& LibLock()
{
    static std::mutex lock;
    return lock;
}

// Owns the started terminals as raw pointers: NrTermInitTerm puts them in and NrTermFiniTerm takes
// them out and deletes them. Hold LibLock while touching the list.
std::vector<TTerm*>& Terminals()
{
    static std::vector<TTerm*> list;
    return list;
}

// An empty folder gives the bare file name, which is then looked up in the current directory. "db"
// gives "db/nrterm.cfg", while "db/" gets no second separator.
std::string Join(const std::string& folder, const char* name)
{
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// The text is converted before it is measured, so capacity counts bytes of the converted text.
// Longer text is cut and still terminated: with capacity 5, eight bytes become four and a zero.
void CopyText(char* buffer, std::int32_t capacity, const std::string& utf8)
{
    // Without this check a capacity of 0 would turn capacity - 1 into a huge unsigned length.
    if (!buffer || capacity <= 0) return;
    const std::string text = rtl::codec::FromUtf8(utf8);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// The parameter string of the terminal's item: the first item whose
// termID is the terminal's number. An id that is no number names no
// terminal (it once read as -1 and so matched terminal -1).
std::string ParamsOf(core::TXMLDocument& doc, std::int32_t termId, const std::string& path)
{
    if (!doc.GetRoot() || doc.GetRoot()->GetName() != "nrterm")
        SignalTermError(-16, "Неправильный формат файла конфигурации терминала: \"" + path + "\"");
    if (core::TXMLNode* terminals = doc.GetRoot()->GetChildByName("terminals"))
        for (std::int32_t i = 0; i < terminals->GetChildCount(); ++i) {
            core::TXMLNode* item = terminals->GetChild(i);
            if (item->GetName() != "item") continue;
            core::TXMLAttribute* id = item->GetAttributeByName("termID");
            std::int32_t itemId = 0;
            if (!id || !rtl::TryStrToInt(id->GetValue(), itemId) || itemId != termId) continue;
            core::TXMLNode* params = item->GetChildByName("params");
            core::TXMLAttribute* text = params ? params->GetAttributeByName("params") : nullptr;
            // An item without a params element or attribute gives an empty string and no error,
            // unlike a terminal that has no item.
            return text ? text->GetValue() : std::string();
        }
    SignalTermError(-16, {});
}

}  // namespace

std::string NrTermConfigFolder()
{
    const char* dir = std::getenv("NR_DB_DIR");
    return dir ? dir : "";
}

std::string ReadNrTermParams(const std::string& hostFolder, std::int32_t termId)
{
    namespace fs = std::filesystem;
    const std::string a = Join(NrTermConfigFolder(), kFileName);
    const std::string b = Join(hostFolder, kFileName);
    std::error_code ec;
    std::string path = a;
    // With the error_code overload a path that cannot be examined counts as absent and does not
    // throw.
    if (!fs::exists(a, ec)) {
        if (hostFolder.empty() || !fs::exists(b, ec))
            SignalTermError(-16, std::string("Не найден файл конфигурации терминала: \"") + kFileName + "\"");
        // The result of the copy is ignored on purpose of reading: path moves to the station's
        // file, so the parameters are read even if the database folder cannot be written.
        // skip_existing leaves a copy that appeared in the meantime untouched.
        fs::copy_file(b, a, fs::copy_options::skip_existing, ec);
        path = b;
    }
    core::TXMLDocument doc;
    if (!doc.LoadFromFile(path))
        SignalTermError(-16, "Не удалось открыть файл конфигурации терминала: \"" + path + "\"");
    return ParamsOf(doc, termId, path);
}

std::string ParseNrTermParams(std::string_view text, std::int32_t termId, const std::string& path)
{
    core::TXMLDocument doc;
    if (!doc.LoadFromString(text))
        SignalTermError(-16, "Не удалось открыть файл конфигурации терминала: \"" + path + "\"");
    return ParamsOf(doc, termId, path);
}

// Answers 0 for a null or too small record and writes nothing then; -1 means the record was
// filled.
int32_t NrTermGetCardDriverInfo(int32_t size, NrCardDriverInfo* info)
{
    if (!info || size < static_cast<int32_t>(sizeof *info)) return 0;
    const std::string name = rtl::codec::FromUtf8("Нирт");
    std::memset(info->name, 0, sizeof info->name);
    // At most size - 1 bytes are copied over the zeroed field, so the name stays terminated.
    std::memcpy(info->name, name.data(), std::min(name.size(), sizeof info->name - 1));
    info->version = 773;
    info->flags = 0x100F;
    info->initOnLoad = 0;
    return -1;
}

int32_t NrTermInitTerm(int32_t termId, NrCardInterface* term, const char* hostFolder, char* errorBuffer,
                       int32_t errorCapacity)
{
    // Held from reading the file to the end of start-up, so two terminals never start at the same
    // time and the first-time file copy is not raced.
    std::lock_guard<std::mutex> guard(LibLock());
    std::unique_ptr<TMifareTerm> t;
    try {
        const std::string params = ReadNrTermParams(hostFolder ? hostFolder : "", termId);
        // The unique_ptr owns the terminal through the next four steps, so if one of them throws,
        // the terminal is destroyed and never enters the list.
        t = std::make_unique<TMifareTerm>(term, termId);
        t->Open();
        t->SetParams(params);
        t->ApplyParams();
        t->InitPci();
        Terminals().push_back(t.release());
        return 0;
    } catch (const ETermError& e) {
        CopyText(errorBuffer, errorCapacity, e.what());
        // A terminal error keeps its own code, such as -16 for a settings problem; other
        // exceptions become -21.
        return e.ErrorCode;
    } catch (const std::exception& e) {
        CopyText(errorBuffer, errorCapacity, e.what());
        return -21;
    } catch (...) {
        return -21;
    }
}

// ---- The configurator's entries ----

namespace {

std::string Path(const std::string& folder) { return Join(folder, kFileName); }

// Separate from LibLock because NrTermSetupTerm holds it while the dialog is open, and terminals
// can still start meanwhile. It is not recursive, so the dialog must not call set-up, removal,
// SetNrTermSetupDialog or UnloadNrTermConfig.
std::mutex& SetupLock()
{
    static std::mutex lock;
    return lock;
}

TNrTermSetupDialog& SetupDialog()
{
    static TNrTermSetupDialog dialog;
    return dialog;
}

// The configurator's loaded file, kept from the first set-up or removal.
std::unique_ptr<TNrTermConfig>& SetupData()
{
    static std::unique_ptr<TNrTermConfig> data;
    return data;
}

// The host folder counts only in the call that creates the data; later calls get the same object
// until UnloadNrTermConfig drops it. Call with SetupLock held.
TNrTermConfig& LoadedSetupData(const std::string& hostFolder)
{
    auto& data = SetupData();
    if (!data) {
        data = std::make_unique<TNrTermConfig>(hostFolder);
        data->Load();  // a failed load leaves an empty map
    }
    return *data;
}

}  // namespace

TNrTermConfig::TNrTermConfig(std::string hostFolder) : hostFolder_(std::move(hostFolder)) {}

bool TNrTermConfig::Load()
{
    namespace fs = std::filesystem;
    // The old state is dropped first, so a failed reload cannot leave the previous terminals
    // visible.
    error_.clear();
    loaded_ = false;
    terms_.clear();
    const std::string a = Path(NrTermConfigFolder());
    const std::string b = Path(hostFolder_);
    std::error_code ec;
    std::string path = a;
    if (!fs::exists(a, ec)) {
        if (hostFolder_.empty() || !fs::exists(b, ec)) {
            error_ = "Не найден файл конфигурации терминала: \"" + std::string(kFileName) + "\"";
            return false;
        }
        fs::copy_file(b, a, fs::copy_options::skip_existing, ec);
        path = b;
    }
    try {
        core::TXMLDocument doc;
        if (!doc.LoadFromFile(path)) {
            error_ = "Не удалось открыть файл конфигурации терминала: \"" + path + "\"";
            return false;
        }
        if (!doc.GetRoot() || doc.GetRoot()->GetName() != "nrterm") {
            error_ = "Неправильный формат файла конфигурации терминала: \"" + path + "\"";
            return false;
        }
        if (core::TXMLNode* list = doc.GetRoot()->GetChildByName("terminals"))
            for (std::int32_t i = 0; i < list->GetChildCount(); ++i) {
                core::TXMLNode* item = list->GetChild(i);
                // Elements that are not items get a null id here and are skipped together with
                // items whose number cannot be read.
                core::TXMLAttribute* id = item->GetName() == "item" ? item->GetAttributeByName("termID") : nullptr;
                std::int32_t termId = 0;
                if (!id || !rtl::TryStrToInt(id->GetValue(), termId))
                    continue;
                core::TXMLNode* params = item->GetChildByName("params");
                core::TXMLAttribute* text = params ? params->GetAttributeByName("params") : nullptr;
                // Assignment lets a later item with the same number replace an earlier one.
                terms_[termId] = text ? text->GetValue() : std::string();
            }
    } catch (const std::exception& e) {
        // An exception may come after some items were stored; clearing keeps the map either
        // complete or empty.
        terms_.clear();
        error_ = "Ошибка открытия файла конфигурации терминала:\r\n\"" + std::string(e.what()) + "\"";
        return false;
    }
    loaded_ = true;
    return true;
}

void TNrTermConfig::Save()
{
    core::TXMLDocument doc;
    core::TXMLNode* list = doc.CreateNewRoot("nrterm")->AddChild("terminals");
    for (const auto& [termId, params] : terms_) {
        core::TXMLNode* item = list->AddChild("item");
        item->AddAttribute("typeID", std::int64_t{1});
        item->AddAttribute("termID", std::int64_t{termId});
        item->AddChild("params")->AddAttribute("params", params);
    }
    doc.SaveToFile(Path(NrTermConfigFolder()));
    // The paths are compared as text, so one file is not written twice when both folders are
    // spelled the same.
    if (!hostFolder_.empty() && Path(hostFolder_) != Path(NrTermConfigFolder()))
        doc.SaveToFile(Path(hostFolder_));
}

// Leaves params untouched when the terminal has no item.
bool TNrTermConfig::Find(std::int32_t termId, std::string& params) const
{
    const auto it = terms_.find(termId);
    if (it == terms_.end())
        return false;
    params = it->second;
    return true;
}

void SetNrTermSetupDialog(TNrTermSetupDialog dialog)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    SetupDialog() = std::move(dialog);
}

void UnloadNrTermConfig()
{
    std::lock_guard<std::mutex> guard(SetupLock());
    SetupData().reset();
}

int32_t NrTermGetDriverRemarks(int32_t, const char*, char* buffer, int32_t length)
{
    CopyText(buffer, length, "Драйвер Нирт Карт");
    return -1;
}

// Returns -1 on every path, so the result does not tell whether settings were saved.
int32_t NrTermSetupTerm(int32_t termId, const char* userTermName, const char* hostFolder, int32_t, const NrCardProductEntry*)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    try {
        TNrTermConfig& data = LoadedSetupData(hostFolder ? hostFolder : "");
        std::string params;
        // The result is not needed: a terminal without an item simply opens the dialog with an
        // empty string.
        data.Find(termId, params);
        if (!SetupDialog())
            return -1;
        // The dialog edits a local copy, so cancelling leaves the cached map as it was.
        if (!SetupDialog()(termId, userTermName ? rtl::codec::ToUtf8(userTermName) : std::string(), params))
            return -1;
        data.Set(termId, params);
        data.Save();
    } catch (...) {
        // A write that failed leaves the file as it was; the set-up is over.
    }
    return -1;
}

int32_t NrTermRemoveTerm(int32_t termId, const char* hostFolder)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    try {
        TNrTermConfig& data = LoadedSetupData(hostFolder ? hostFolder : "");
        // The files are rewritten only if an item was really removed.
        if (data.Remove(termId))
            data.Save();
    } catch (...) {
        // The file stays as it was.
    }
    return -1;
}

// Loads the file into an object of its own instead of the cached set-up data, so it sees the
// file's present content and needs no SetupLock.
std::string ReadNrTermCardUid(std::int32_t termId, const std::string& hostFolder)
{
    TNrTermConfig data(hostFolder);
    if (!data.Load())
        throw rtl::Exception("Не удалось загрузить настройки терминала: " + data.LastError());
    std::string params;
    if (!data.Find(termId, params))
        throw rtl::Exception("Терминал не настроен");
    TMifareInterface reader;
    reader.InitializeInterface(params);
    // Declared after InitializeInterface, so it closes only a reader that was opened, on return
    // and on a throw alike. Its destructor swallows errors because an exception leaving a
    // destructor would end the program.
    struct TClose {
        TMifareInterface& r;
        ~TClose()
        {
            try {
                r.FinalizeInterface();
            } catch (...) {
                // Closing a reader that failed to read changes nothing.
            }
        }
    } close{reader};
    if (!reader.IsCardPresented())
        throw rtl::Exception("Карта не предъявлена");
    return reader.PresentedCardGUID();
}

// Returns 1 with the identifier in uid, or 0 with the reason in error. The function's own lock
// lets one read run at a time.
int32_t NrTermReadCardUID(int32_t termId, int32_t, const char* hostFolder, int32_t uidLength, int32_t errorLength,
                          char* uid, char* error)
{
    static std::mutex readLock;
    std::lock_guard<std::mutex> guard(readLock);
    try {
        CopyText(uid, uidLength, ReadNrTermCardUid(termId, hostFolder ? hostFolder : ""));
        return 1;
    } catch (const std::exception& e) {
        CopyText(error, errorLength, e.what());
    } catch (...) {
        CopyText(error, errorLength, "Ошибка чтения карты");
    }
    return 0;
}

void NrTermFiniTerm(int32_t, NrCardInterface* term)
{
    std::lock_guard<std::mutex> guard(LibLock());
    TTerm* t = PciTerm(term);
    auto& list = Terminals();
    // Being in the list decides whether the terminal is deleted; one that is not found there is
    // left alone.
    const auto it = std::find(list.begin(), list.end(), t);
    if (it == list.end()) return;
    list.erase(it);
    delete t;
}

}  // namespace terminals
