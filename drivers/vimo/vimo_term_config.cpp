#include "drivers/vimo/vimo_term_config.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/xml/xml_document.h"
#include "core/xml/xml_node_path.h"
#include "platform/rtl/format.h"

namespace vimo {

namespace {

constexpr const char* kTermPath = "%s\\%s.%s=%d";

}  // namespace

std::string TermXmlDataSetErrorStr(std::int32_t code)
{
    switch (code) {
    case kXmlNoFileName: return "Не задано имя файла";
    case kXmlNoHeader: return "На задан заголовок файла";
    case kXmlNoVersion: return "Не задана версия файла";
    case kXmlCannotOpen: return "Не удалось открыть файл";
    case kXmlNotFound: return "Файл не найден";
    case kXmlEmpty: return "Файл пуст";
    case kXmlDamaged: return "Файл поврежден";
    case kXmlWrongHeader: return "Неправильный заголовок файла";
    case kXmlVersionMissing: return "Не уазана версия файла";
    default: return "Ошибка " + std::to_string(code);
    }
}

ETermXmlDataSetError::ETermXmlDataSetError(std::int32_t code)
    : rtl::Exception(TermXmlDataSetErrorStr(code)), Code(code), OsError(errno)
{
}

// The file held open and locked for one operation, with its parsed document.
class TTermXmlDataSet::TOpenFile {
public:
    TOpenFile(TTermXmlDataSet& owner, bool create) : owner_(owner)
    {
        if (owner.fileName_.empty()) throw ETermXmlDataSetError(kXmlNoFileName);
        if (owner.header_.empty()) throw ETermXmlDataSetError(kXmlNoHeader);
        OpenLocked(create);
        try {
            Load(create);
        } catch (...) {
            Close();
            throw;
        }
    }
    ~TOpenFile() { Close(); }
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;

    core::TXMLNode* Root() const { return doc_.GetRoot(); }

    void Update()
    {
        std::string text;
        doc_.SaveToString(text);
        if (::ftruncate(fd_, 0) != 0) throw ETermXmlDataSetError(kXmlCannotOpen);
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw ETermXmlDataSetError(kXmlCannotOpen);
            done += static_cast<std::size_t>(n);
        }
        ::fsync(fd_);
    }

private:
    // Opens and locks, retrying every 5 ms while another holder keeps it;
    // a missing file is not waited for.
    void OpenLocked(bool create)
    {
        const auto start = std::chrono::steady_clock::now();
        const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
        for (;;) {
            int fd = ::open(owner_.fileName_.c_str(), flags, 0644);
            if (fd >= 0) {
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    fd_ = fd;
                    return;
                }
                const int e = errno;
                ::close(fd);
                errno = e;
            }
            const int error = errno;
            const bool missing = fd < 0 && error == ENOENT;
            const auto waited = std::chrono::steady_clock::now() - start;
            if (missing || waited >= std::chrono::milliseconds(owner_.OpenTimeoutMs)) {
                struct stat st;
                const bool exists = ::stat(owner_.fileName_.c_str(), &st) == 0;
                errno = error;
                throw ETermXmlDataSetError(exists ? kXmlCannotOpen : kXmlNotFound);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void Load(bool create)
    {
        std::string text;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(text.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw ETermXmlDataSetError(kXmlCannotOpen);
            if (n == 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        if (create && text.empty()) {
            core::TXMLNode* root = doc_.CreateNewRoot(owner_.header_);
            core::TXMLNode* common = root->AddChild("common");
            core::SetNodeAsInt(common, "version", owner_.version_);
            common->AddChild("params");
            root->AddChild("terminals");
            Update();
            return;
        }
        if (!doc_.LoadFromString(text)) throw ETermXmlDataSetError(text.empty() ? kXmlEmpty : kXmlDamaged);
        core::TXMLNode* root = doc_.GetRoot();
        if (root == nullptr || root->GetName() != owner_.header_) throw ETermXmlDataSetError(kXmlWrongHeader);
        core::TXMLNode* version = core::FindXmlNode(root, "common\\version");
        if (version == nullptr) throw ETermXmlDataSetError(kXmlVersionMissing);
        std::int32_t v = 0;
        if (rtl::TryStrToInt(version->GetValue(), v)) owner_.version_ = v;
    }

    void Close()
    {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
        fd_ = -1;
    }

    TTermXmlDataSet& owner_;
    int fd_ = -1;
    core::TXMLDocument doc_;
};

TTermXmlDataSet::TTermXmlDataSet(std::string fileName, std::int32_t version, std::string header)
    : fileName_(std::move(fileName)), version_(version), header_(std::move(header))
{
}

TTermXmlDataSet::~TTermXmlDataSet() = default;

bool TTermXmlDataSet::GetTermConfig(std::int32_t termId, TTermConfig& config)
{
    std::lock_guard<std::mutex> guard(lock_);
    TOpenFile file(*this, false);
    core::TXMLNode* node = core::OpenXmlNodeFmt(file.Root(), kTermPath, {"terminals", "terminal", "id", termId}, false);
    if (node == nullptr) return false;
    config.LoadFromXml(node);
    return true;
}

bool TTermXmlDataSet::FindTermConfig(std::int32_t termId, TTermConfig& config)
{
    try {
        return GetTermConfig(termId, config);
    } catch (...) {
        return false;
    }
}

void TTermXmlDataSet::SetTermConfig(std::int32_t termId, const TTermConfig& config)
{
    std::lock_guard<std::mutex> guard(lock_);
    TOpenFile file(*this, true);
    core::TXMLNode* node = core::OpenXmlNodeFmt(file.Root(), kTermPath, {"terminals", "terminal", "id", termId}, true);
    config.SaveToXml(node);
    file.Update();
}

void TTermXmlDataSet::DelTermConfig(std::int32_t termId)
{
    std::lock_guard<std::mutex> guard(lock_);
    TOpenFile file(*this, false);
    core::RemoveXmlNodeFmt(file.Root(), kTermPath, {"terminals", "terminal", "id", termId});
    file.Update();
}

void TVimoTermConfig::Clear()
{
    Port = -1;
    IP.clear();
    Channel = -1;
    Address = -1;
    Settings = TVimoConfig();
}

void TVimoTermConfig::SaveToXml(core::TXMLNode* node) const
{
    while (node->GetChildCount() > 0) node->RemoveChild(0);
    core::SetNodeAsInt(node, "Port", Port);
    core::SetNodeAsStr(node, "IP", IP);
    core::SetNodeAsInt(node, "Channel", Channel);
    core::SetNodeAsInt(node, "Address", Address);
    Settings.SaveToXml(node->AddChild("KeyMap"));
}

void TVimoTermConfig::LoadFromXml(core::TXMLNode* node)
{
    Clear();
    if (node == nullptr) return;
    Port = core::NodeAsIntDef(node, "Port", -1);
    IP = core::NodeAsStrDef(node, "IP", "");
    Channel = core::NodeAsIntDef(node, "Channel", -1);
    Address = core::NodeAsIntDef(node, "Address", -1);
    Settings.LoadFromXml(core::OpenXmlNode(node, "KeyMap", true));
}

std::string VimoXmlPath(const std::string& hostDir)
{
    std::string path = hostDir;
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '/';
    return path + "Vimo.xml";
}

std::unique_ptr<TTermXmlDataSet> CreateVimoDataSet(const std::string& hostDir)
{
    return std::make_unique<TTermXmlDataSet>(VimoXmlPath(hostDir), 1, "Vimo");
}

}  // namespace vimo
