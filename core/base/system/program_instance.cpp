// Instance mutex, test-build warning, program checksum, notifications and
// the final-free list (see program_instance.h).
#include "core/base/system/program_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "core/base/convert/base_helpers.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/cmdline.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/base/system/version_info.h"
#include "platform/os/instance_lock.h"
#include "platform/os/last_error.h"
#include "platform/os/process.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// ---- Final-free list ----

struct FinalEntry {
    // The object's type is erased here, so destroy must be a function that fits the object it is
    // stored with.
    void* object;
    void (*destroy)(void*);
};

// Constructed when the library loads, so destroyed after everything that
// loaded later (see the header's note 3).
class FinalFreeList {
public:
    ~FinalFreeList() { FreeAll(); }

    void Add(FinalEntry entry)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        entries_.push_back(entry);
    }
    void FreeAll()
    {
        // An object's destructor may register more; those go next round.
        for (;;) {
            // The batch is taken out under the lock but destroyed outside it. A destructor that
            // registers another object locks mutex_ again, which would deadlock if it were still
            // held. Within a batch, objects go in the order they were registered.
            std::vector<FinalEntry> batch;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                batch.swap(entries_);
            }
            if (batch.empty())
                return;
            for (const FinalEntry& e : batch)
                e.destroy(e.object);
        }
    }
    std::size_t Count() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return entries_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<FinalEntry> entries_;
};

FinalFreeList gFinalFree;

// ---- Registered message numbers ----

class MessageRegistry {
public:
    // Names differing only in letter case share one number. The first new name gets 0xC000, the
    // next 0xC001, and asking again for the first gives 0xC000 again.
    std::uint32_t Register(std::string_view name)
    {
        const std::string key = rtl::text::Upper(name);
        std::lock_guard<std::mutex> guard(mutex_);
        // try_emplace leaves an existing entry as it is, and next_ moves only for a new name, so
        // repeats use up no numbers.
        auto [it, added] = numbers_.try_emplace(key, next_);
        if (added)
            ++next_;
        return it->second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::uint32_t> numbers_;
    std::uint32_t next_ = 0xC000;
};

MessageRegistry& Messages()
{
    // A local static, because gNotifyMessages registers its names during static initialisation and
    // needs the registry to exist by then.
    static MessageRegistry registry;
    return registry;
}

// Braced initialisers run left to right, so these three get consecutive numbers, starting at
// 0xC000 if nothing was registered earlier. The numbers belong to this process's registry and
// depend on the order of registration.
const TNotifyMessages gNotifyMessages{
    RegisterWindowMessage("WM_NR_POWER_NOTIFY"),
    RegisterWindowMessage("WM_NR_IBUTTON_NOTIFY"),
    RegisterWindowMessage("WM_NR_TEMPERATURE_NOTIFY"),
};

// ---- The process's mutex ----

std::mutex gMuxFileLock;
// Read and written under gMuxFileLock.
std::string gMuxFile(kForecourtMuxFile);

// Destroyed at program end, which gives the lock up as CloseMux would.
TInstanceMutex& ProcessMutex()
{
    // The name is passed as a function and worked out when the lock is opened, so a SetMuxFileName
    // made before the first OpenMux still counts.
    static TInstanceMutex mutex([] { return MuxName(); });
    return mutex;
}

// ---- Memory manager ----

void* HeapGetMem(std::intptr_t size) { return size > 0 ? std::malloc(static_cast<std::size_t>(size)) : nullptr; }

int HeapFreeMem(void* block)
{
    std::free(block);
    return 0;
}

void* HeapReallocMem(void* block, std::intptr_t size)
{
    // Handled here because what realloc does with size 0 varies between implementations. For a
    // positive size, a null block is simply allocated, and on failure null comes back while the
    // old block stays valid.
    if (size <= 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, static_cast<std::size_t>(size));
}

}  // namespace

// ---- Instance mutex ----

std::string MakeMuxName(std::string_view programFolder, std::string_view muxFile, std::string_view wsName,
                        std::string_view thisComputer, std::string_view realComputer)
{
    // Separators become '|', so folder "/opt/app/" with file "x" gives "|opt|app|x". A workstation
    // name "2" then adds "-2", which lets differently named workstations run from one folder side
    // by side.
    std::string name = std::string(programFolder) + std::string(muxFile);
    for (char& c : name)
        if (c == '\\' || c == '/')
            c = '|';
    if (!wsName.empty())
        name += "-" + std::string(wsName);
    // The computer's name is added only when it differs from the real one, so the usual case keeps
    // the short name.
    if (!rtl::text::SameText(thisComputer, realComputer))
        name += "-" + std::string(thisComputer);
    return name;
}

void SetMuxFileName(std::string_view muxFile)
{
    std::lock_guard<std::mutex> guard(gMuxFileLock);
    gMuxFile = std::string(muxFile);
}

std::string MuxName()
{
    std::string file;
    {
        // The lock covers only the copy; the folder, parameter and computer names are looked up
        // after it is released.
        std::lock_guard<std::mutex> guard(gMuxFileLock);
        file = gMuxFile;
    }
    return MakeMuxName(GetApplicationDirectory(), file, GetParamStrValue("wsname", ""), ThisComputerName(),
                       RealThisComputerName());
}

TInstanceMutex::TInstanceMutex(std::function<std::string()> name, std::string lockFolder)
    : name_(std::move(name)), folder_(std::move(lockFolder))
{
}

TInstanceMutex::~TInstanceMutex() = default;

// True means that another copy holds the lock or that it could not be taken. Only the first open
// tries; further ones repeat its answer until the count is back at 0. The count rises even when
// the answer is true, so each Open needs its Close.
bool TInstanceMutex::Open()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (count_ == 0) {
        // name_ is called with mutex_ held, so it must not call back into this object.
        lock_ = std::make_unique<os::InstanceLock>(name_(), folder_);
        error_.clear();
        switch (lock_->TryAcquire()) {
        case os::InstanceLock::Status::Acquired:
            answer_ = false;
            break;
        case os::InstanceLock::Status::HeldElsewhere:
            answer_ = true;
            break;
        default:
            // Fail closed: a lock we cannot take must not let a copy run.
            answer_ = true;
            error_ = "Не удалось взять блокировку копии программы \"" + lock_->LockName() +
                     "\": " + os::SysErrorMessage(lock_->ErrorCode());
            break;
        }
    }
    ++count_;
    return answer_;
}

void TInstanceMutex::Close()
{
    std::lock_guard<std::mutex> guard(mutex_);
    --count_;
    // An extra Close is held at 0. A negative count would make the next Open skip taking the lock
    // and repeat an old answer.
    if (count_ <= 0) {
        count_ = 0;
        lock_.reset();
    }
}

int TInstanceMutex::OpenCount() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return count_;
}

bool TInstanceMutex::Holds() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    // False both before any Open and after one that found the lock held elsewhere.
    return lock_ && lock_->Owns();
}

std::string TInstanceMutex::ErrorText() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return error_;
}

bool OpenMux()
{
    return ProcessMutex().Open();
}

void CloseMux() { ProcessMutex().Close(); }

std::string MuxErrorText() { return ProcessMutex().ErrorText(); }

void ExitIfAlreadyRunning()
{
    // When no other copy runs, the function returns with the lock held and counted once, and it
    // stays held until CloseMux or program end.
    if (!OpenMux())
        return;
    // A non-empty text means the lock itself failed. The user sees the same message either way, so
    // the log is where the two cases differ.
    if (const std::string why = MuxErrorText(); !why.empty())
        Log("program_instance", why);
    ShowError(kAlreadyRunningText, "Ошибка");
    CloseMux();
    std::exit(1);
}

// ---- Test-build warning ----

std::string DebugVersionWarning(const TAppVersionFacts& facts)
{
    // Either flag alone marks a test build, and a program without version facts is treated as one
    // too, its warning then carrying no version number.
    if (facts.present && (facts.fileFlags & (kFileFlagDebug | kFileFlagPreRelease)) == 0)
        return {};
    std::string text = "Тестовая версия";
    if (facts.present)
        text += " " + facts.text;
    text += "\r\nИспользовать только в тестовых и ознакомительных целях";
    return text;
}

bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    }
    // Without a readable status file or that line, the answer is that no debugger is attached.
    return false;
}

void CheckDebugAppVersion(const TAppVersionFacts& facts, bool underDebugger)
{
    if (underDebugger)
        return;
    const std::string warning = DebugVersionWarning(facts);
    if (!warning.empty())
        WWarn(warning, "Предупреждение");
}

void CheckDebugAppVersion()
{
    // Tested before the version information is read, so a debugged run skips that work; false is
    // passed on below because the question is already settled.
    if (IsDebuggerAttached())
        return;
    TVersionInfo info;
    TAppVersionFacts facts;
    facts.present = info.Valid();
    if (facts.present) {
        facts.text = info.FileVersion();
        facts.fileFlags = info.FileFlags();
    }
    CheckDebugAppVersion(facts, false);
}

// ---- Program file checksum ----

std::uint32_t ModuleCrc32()
{
    // Worked out on the first call and kept for the life of the process, so later callers pay
    // nothing.
    static const std::uint32_t crc = TVersionInfo().GetCrc32();
    return crc;
}

std::string ProgramInfoText(std::string_view version, std::uint32_t crc)
{
    // The checksum is padded to eight digits here, while BuildStampText prints it bare: 0x1F
    // appears as 0000001F in one and 1f in the other.
    return "Версия программы: " + std::string(version) + ", crc: " + rtl::IntToHex(crc, 8);
}

std::string BuildStampText(rtl::TDateTime t, std::uint64_t size, std::uint32_t crc)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    const rtl::TimeParts tm = rtl::DecodeTime(t);
    char buf[160];
    // Day, month, minute and second are padded to two digits, but the hour is not: 5 March at
    // seven reads 05.03 and 7:00:00.
    std::snprintf(buf, sizeof buf, "от %.2d.%.2d.%d %d:%.2d:%.2d (размер файла: %llu, crc: %x)", d.day, d.month,
                  d.year, tm.hour, tm.minute, tm.second, static_cast<unsigned long long>(size), crc);
    return buf;
}

std::string ProgramBuildStampText()
{
    struct stat st {};
    // When the program file cannot be examined the text is empty, and no checksum is asked for.
    if (stat(MainAppFileName().c_str(), &st) != 0)
        return {};
    return BuildStampText(rtl::LocalFromTimeT(st.st_mtime), static_cast<std::uint64_t>(st.st_size), ModuleCrc32());
}

// ---- Developers' computers ----

bool IsDevMachine(std::string_view markerFile)
{
    // Copied because access needs a terminated string, which a string_view does not promise. F_OK
    // asks only whether the file exists, not whether it can be read.
    const std::string p(markerFile);
    return access(p.c_str(), F_OK) == 0;
}

bool IsForeignOfficeAddress(std::string_view address)
{
    if (rtl::text::Trim(address).empty())
        return false;
    const std::string upper = rtl::text::Upper(address);
    // The local marks are looked for anywhere in the text, so a port or prefix around the address
    // does not matter. Whatever contains none of them counts as foreign, while a blank address
    // does not.
    for (std::string_view local : {"LOCALHOST", "192.168.", "127.0.0.1"})
        if (upper.find(local) != std::string::npos)
            return false;
    return true;
}

bool OfferToEraseForeignOfficeAddress(std::string& address, std::string_view markerFile)
{
    // Both tests come before the question, so nobody is asked on a computer without the marker
    // file. True is returned only once the address has been cleared, which tells the caller that
    // its string changed.
    if (!IsDevMachine(markerFile) || !IsForeignOfficeAddress(address))
        return false;
    if (!Confirm(kForeignOfficeAddressQuestion, "Подтвердите"))
        return false;
    address.clear();
    return true;
}

// ---- Notifications ----

std::uint32_t RegisterWindowMessage(std::string_view name) { return Messages().Register(name); }

const TNotifyMessages& NotifyMessages() { return gNotifyMessages; }

std::uint8_t SplitMsgParam(std::uintptr_t param, std::uint8_t& errorCode)
{
    // The low byte is the result and the next one the error code: 0x0305 returns 5 with errorCode
    // 3. Higher bits are ignored.
    errorCode = static_cast<std::uint8_t>((param >> 8) & 0xFF);
    return static_cast<std::uint8_t>(param & 0xFF);
}

// ---- Final-free list ----

void detail::RegisterFinalFree(void* object, void (*destroy)(void*))
{
    // A null object is not registered, so destroy functions never receive one from the list.
    if (object)
        gFinalFree.Add({object, destroy});
}

// May run before program end: the list is left empty, so its destructor frees only what was
// registered afterwards.
void FreeFinalObjects() { gFinalFree.FreeAll(); }

std::size_t FinalFreeCount() { return gFinalFree.Count(); }

}  // namespace core

// The three functions belong together: blocks come from malloc, so a block obtained through GetMem
// has to go back through this FreeMem or ReallocMem. A null manager is ignored.
extern "C" void GetDelphiMemoryManager(TNrMemoryManager* manager)
{
    if (!manager)
        return;
    manager->GetMem = &core::HeapGetMem;
    manager->FreeMem = &core::HeapFreeMem;
    manager->ReallocMem = &core::HeapReallocMem;
}
