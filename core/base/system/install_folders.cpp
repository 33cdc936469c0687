// Finding the station, data, database, logs and temporary folders. The order
// of resolution and the rules callers rely on are in install_folders.h.
#include "core/base/system/install_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/base/system/base_paths.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/crash_trace.h"
#include "core/base/system/file_utils.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/log_file.h"
#include "core/checksums/gost28147.h"
#include "platform/os/environment.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/hex_digit.h"

namespace core {

namespace {

constexpr const char* kPathIniName = "afspath.ini";
// The mere presence of this file marks a folder as a station database; IsValidDbDir does not open
// it or look at its contents.
constexpr const char* kDbMarkerFile = "afscfg.db";
constexpr const char* kTradeIniName = "trade.ini";
constexpr std::int64_t kDefaultNetworkWaitSeconds = 300;
constexpr const char* kPathsKey = "Software\\Nirtek Systems\\Paths";
// The key text of stored share credentials unless the workstation's
// settings name another (value "CredentialKeyText" of kPathsKey, HKLM).
constexpr const char* kDefaultCredentialKeyText = "Nirtek station share credentials";

// What InitRudPath resolved, kept for the whole process. InitRudPath starts from a fresh State but
// carries over waiter and tempBaseName, because programs set those beforehand; a new field that is
// set before InitRudPath needs the same carrying over.
struct State {
    bool initialized = false;
    std::string rudPath;
    std::string dataDir;
    std::string dbDir;
    std::string tempDir;
    std::string tempBaseName = "Tmp";
    std::vector<std::string> localIni;
    std::vector<std::string> mainIni;
    bool ignoreEnvVars = false;
    // Tells "not decided yet" from a decision of false, so the switches are looked up once per
    // State.
    bool ignoreEnvVarsDecided = false;
    NetworkWaiter waiter;
};

// Not recursive. Code that runs inside InitRudPath or RudTempDir reads the State directly and must
// not call RudPath, RudDbDir or another function that takes this lock, or it would wait for
// itself.
std::mutex g_lock;

State& S()
{
    static State state;
    return state;
}

// Raises the type that InitRudPath passes on unchanged. A plain rtl::Exception thrown during its
// steps gets the "Ошибка при инициализации: " prefix instead, so the choice between the two
// decides the text the user sees.
[[noreturn]] void Halt(std::string message)
{
    throw EInstallFolderError(std::move(message));
}

std::string Slash(std::string_view path)
{
    return os::IncludeTrailingSlash(path);
}

// The environment variable unless IgnoreEnvVars holds.
std::string EnvFolder(std::string_view name)
{
    if (IgnoreEnvVars())
        return {};
    // An unset variable and an empty one both come back as "", which the callers take as "try the
    // next source".
    return os::GetEnv(name).value_or(std::string());
}

void Export(std::string_view name, std::string_view value, bool noEnvExport)
{
    if (!noEnvExport)
        os::SetEnv(name, value);
}

// The file's lines, converted from 1251; false when it cannot be read.
bool LoadIniLines(const std::string& fileName, std::vector<std::string>& lines)
{
    // A file of this kind is a few lines: a bigger one is not read.
    std::optional<std::string> bytes;
    try {
        bytes = sysutil::ReadSmallFile(fileName, os::fmShareDenyNone, kIniLinesFileMaxBytes);
    } catch (const rtl::Exception&) {
        return false;
    }
    if (!bytes)
        return false;
    // Assigned only on success: after false the caller's vector still holds what it held before,
    // so callers that need it empty clear it themselves.
    lines = SplitIniLines(*bytes);
    return true;
}

bool SameComputer(std::string_view a, std::string_view b)
{
    return rtl::text::SameText(a, b);
}

// "." and ".." and empty parts dropped, "\" read as "/".
std::string ConfinedSubPath(std::string_view value)
{
    std::string out;
    std::string part;
    // The added "/" ends the last part, so the loop needs no separate step for it. "..\a/./b"
    // becomes "a/b"; a value made of nothing but dots and separators becomes "", which the callers
    // must expect.
    const std::string text = os::ToSlashes(value) + "/";
    for (char c : text) {
        if (c != '/') {
            part += c;
            continue;
        }
        if (!part.empty() && part != "." && part != "..")
            out += (out.empty() ? "" : "/") + part;
        part.clear();
    }
    return out;
}

// Both EncryptWNetStr and DecryptWNetStr take their key from here, so a credential reads back only
// while the setting is the one it was stored under. After a change of the registry value, Login
// and Pwd have to be stored anew.
std::string CredentialKeyText()
{
    try {
        os::TRegistry reg(os::RegRoot::LocalMachine);
        if (reg.OpenKeyReadOnly(kPathsKey) && reg.ValueExists("CredentialKeyText")) {
            std::string text = reg.ReadString("CredentialKeyText");
            if (!text.empty())
                return text;
        }
    } catch (const rtl::Exception&) {
        // A value of another type is no setting.
    }
    static std::once_flag warned;
    std::call_once(warned, [] {
        Log(kLogLevelDefault, "PATH", "Используется встроенный ключ учётных данных сетевого пути");
    });
    return kDefaultCredentialKeyText;
}

// Deciphers only to find out whether the stored values are well formed; the results are dropped.
// With an empty login nothing is tested, not even the password.
void CheckPathAccess(const std::string& path, const std::string& login, const std::string& password)
{
    if (login.empty())
        return;
    try {
        DecryptWNetStr(login);
        DecryptWNetStr(password);
    } catch (const rtl::Exception&) {
        Halt("Неверные параметры подключения к " + path + "\r\nПроверьте имя пользователя и пароль.");
    }
    // The share itself is mounted by the administrator (see the header).
}

std::string ReadRudPath(const std::string& fileName, State& s)
{
    // An unreadable file counts as one without lines. The path is then empty and InitRudPath goes
    // on to look for the station folder by its database.
    if (!LoadIniLines(fileName, s.localIni))
        s.localIni.clear();
    std::string path = IniLinesValue(s.localIni, "RudPath");
    const std::string login = rtl::text::Trim(IniLinesValue(s.localIni, "Login"));
    const std::string password = rtl::text::Trim(IniLinesValue(s.localIni, "Pwd"));
    CheckPathAccess(path, login, password);
    // Empty is passed back as it is, because InitRudPath tests for an empty text to see that no
    // path was set.
    return path.empty() ? path : Slash(path);
}

// ready is asked before the time is looked at, so a limit of 0 still gives one test. The steady
// clock keeps the wait independent of changes to the system time.
void DefaultWaiter(const std::string& /*text*/, const std::function<bool()>& ready, std::int64_t limitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}

// Reads the station folder's own afspath.ini and demands that its RudPath names the same folder
// this computer uses. A return means agreement; each mismatch ends in Halt. InitRudPath calls it
// only when a local afspath.ini was found, otherwise mainIni stays empty.
void LoadMainRudPathIni(const std::string& rudPath, State& s)
{
    const std::string mainFile = rudPath + kPathIniName;
    // Only a share is waited for: a local folder without the file goes straight to the error
    // below.
    if (IsUNCFileName(rudPath) && !os::FileExists(mainFile)) {
        std::int64_t seconds = kDefaultNetworkWaitSeconds;
        const std::string value = GetParamStrValue("nwwt", "");
        if (!value.empty()) {
            try {
                // stoll reads leading digits, so "60s" gives 60. Text without a number, or one out
                // of range, gives the default, and zero or a negative number becomes a limit of 0
                // ms in the call below.
                seconds = std::stoll(value);
            } catch (const std::exception&) {
                seconds = kDefaultNetworkWaitSeconds;
            }
        }
        // The waiter runs while InitRudPath holds g_lock, so a wait window must not ask for
        // RudPath or call SetNetworkWaiter from inside it.
        const NetworkWaiter waiter = s.waiter ? s.waiter : NetworkWaiter(DefaultWaiter);
        waiter("Ожидание активации сети...", [&] { return os::FileExists(mainFile); },
               seconds > 0 ? seconds * 1000 : 0);
    }
    // The waiter does not say how the wait ended, so the file is looked for again here.
    if (!os::FileExists(mainFile) || !LoadIniLines(mainFile, s.mainIni))
        Halt("Не найден файл " + mainFile);
    std::string mainPath = rtl::text::Trim(IniLinesValue(s.mainIni, "RudPath"));
    if (!mainPath.empty())
        mainPath = Slash(mainPath);
    // Compared as texts, ignoring case and the kind of slash. Two different spellings of one
    // folder, such as a mount point and its UNC name, do not agree.
    if (!mainPath.empty() && rtl::text::SameText(os::ToSlashes(mainPath), os::ToSlashes(rudPath)))
        return;
    if (mainPath.empty())
        Halt("На основном компьютере не установлен путь к ПО Нирт. Запустите программу установки пути к ПО");
    Halt(rtl::Format("Неправильно установлен путь к ПО Нирт.\r\nПуть, установленный на главном компьютере (%s) не "
                     "совпадает с путем, установленным на этом компьютере (%s).",
                     {mainPath, rudPath}));
}

// Needs rudPath and mainIni, so it runs after LoadMainRudPathIni. With rudPath "/st/" and an
// existing "/st/data/db/afscfg.db", and no switch, variable or DataDir line, the result is
// "/st/data/"; without that file it is "/st/".
void InitDataDir(State& s, bool noEnvExport)
{
    std::string dir = GetParamStrValue("DataDir", "");
    if (dir.empty())
        dir = EnvFolder("NR_DATA_DIR");
    if (dir.empty())
        dir = IniLinesValue(s.mainIni, "DataDir");
    if (dir.empty() && IsValidDbDir(s.rudPath + "data/" + DbDirBaseName("db")))
        dir = s.rudPath + "data";
    if (dir.empty())
        dir = s.rudPath;
    s.dataDir = Slash(dir);
    Export("NR_DATA_DIR", s.dataDir, noEnvExport);
}

void InitDbDir(State& s, bool checkDb, bool noEnvExport)
{
    std::string dir = GetParamStrValue("DbDir", "");
    if (dir.empty())
        dir = EnvFolder("NR_DB_DIR");
    if (dir.empty())
        dir = IniLinesValue(s.mainIni, "dbpath");
    if (dir.empty())
        dir = s.dataDir + DbDirBaseName("db");
    // Stored before the checks because EnsureDbIsWritable takes the folder from the State. The
    // export comes after them, so a refused folder is not handed to child programs.
    s.dbDir = Slash(dir);
    if (checkDb) {
        if (!IsValidDbDir(s.dbDir))
            throw rtl::Exception("Неправильный каталог базы данных: " + s.dbDir);
        EnsureDbIsWritable();
    }
    Export("NR_DB_DIR", s.dbDir, noEnvExport);
}

// Needs dataDir. With the root "/st/data/logs", the switch aux and the computer name set to WS2 by
// switch, the folder becomes "/st/data/logs/aws/WS2".
void InitLogDir(State& s, bool noEnvExport)
{
    std::string root = GetParamStrValue("LogsDir", "");
    if (root.empty())
        root = EnvFolder("NR_LOGS_ROOT_FOLDER");
    if (root.empty())
        root = s.dataDir + "logs";
    if (IsUNCFileName(root))
        root = basepath::GetFullLocalPath(root, false);
    // A folder given by the variable is used as it stands. A parent program exports a folder that
    // already has its "aws" and computer parts, and adding them again would nest the logs one
    // level deeper with each program started.
    std::string folder = EnvFolder("NR_LOGS_FOLDER");
    if (folder.empty()) {
        folder = os::ExcludeTrailingSlash(root);
        if (HasParamStr("aux"))
            folder = os::JoinPath(folder, "aws");
        if (IsUNCFileName(root) || !SameComputer(ThisComputerName(), RealThisComputerName()))
            folder = os::JoinPath(folder, ThisComputerName());
    }
    if (!os::ForceFolders(folder))
        throw rtl::Exception("Не удалось создать каталог " + folder + ": " + os::SysErrorMessage(os::GetLastError()));
    SetLogDirectory(folder, noEnvExport);
    SetRootLogDirectory(root, noEnvExport);
    SetTraceLogDirectory(folder);
}

// Wipes the folder and makes it again; 0 or the OS error.
int PrepareTempDir(const std::string& dir)
{
    // The callers read 0 as success, so a failure for which the system left no error number is
    // reported as EACCES.
    if (os::DirExists(dir) && !os::RemoveTree(dir))
        return os::GetLastError() != 0 ? os::GetLastError() : EACCES;
    if (!os::ForceFolders(dir))
        return os::GetLastError() != 0 ? os::GetLastError() : EACCES;
    int code = 0;
    return DirectoryIsWritable(dir, code) ? 0 : code;
}

// The part of the temporary path that keeps programs of one workstation apart. MakeTempDir wipes
// the folder it leads to, so two programs running at once must not get the same one. Base "CTmp"
// with the switches aux, 1 and wsname "ws/../3" gives "CTmpa_1/ws/3".
std::string TempSuffix(const State& s)
{
    std::string suffix = s.tempBaseName;
    std::string value;
    // This switch replaces the other parts: aux, 1, 2 and wsname no longer count. If nothing is
    // left of its value after confining, the base name alone is used.
    if (InternalGetParamStrValue("tmp_dir_suffix", value)) {
        const std::string confined = ConfinedSubPath(value);
        return confined.empty() ? suffix : suffix + "/" + confined;
    }
    if (HasParamStr("aux"))
        suffix += "a";
    if (HasParamStr("1"))
        suffix += "_1";
    else if (HasParamStr("2") || HasParamStr("SharedBDE"))
        suffix += "_2";
    const std::string wsName = ConfinedSubPath(GetParamStrValue("wsname", ""));
    if (!wsName.empty())
        suffix += "/" + wsName;
    if (!SameComputer(ThisComputerName(), RealThisComputerName()))
        suffix += "/" + ConfinedSubPath(ThisComputerName());
    return suffix;
}

// Tries "tmp" below the data folder when that is local; for data on a share, "tmp" beside the
// program if that is local and writable; else DefTempDir. The result has been wiped and tested for
// writing.
std::string MakeTempDir(State& s)
{
    const std::string suffix = TempSuffix(s);
    std::string base;
    const std::string local = basepath::GetFullLocalPath(s.dataDir, false);
    if (IsUNCFileName(local)) {
        const std::string programFolder = os::ExtractFilePath(ExeFileName());
        if (!IsUNCFileName(programFolder)) {
            base = os::JoinPath(programFolder, "tmp");
            int code = 0;
            if (!os::ForceFolders(base) || !DirectoryIsWritable(base, code))
                base.clear();
        }
    } else {
        base = os::JoinPath(local, "tmp");
    }
    if (base.empty())
        base = os::ExcludeTrailingSlash(DefTempDir());
    // The computer part goes into the base as well as into the suffix: a tmp_dir_suffix leaves it
    // out of the suffix, while the fallback folder below is built without this base.
    if (!SameComputer(ThisComputerName(), RealThisComputerName()))
        base = os::JoinPath(base, ConfinedSubPath(ThisComputerName()));
    std::string dir = os::JoinPath(base, suffix);
    int code = PrepareTempDir(dir);
    if (code != 0) {
        const std::string fallback = os::JoinPath(os::ExcludeTrailingSlash(DefTempDir()), suffix);
        const int fallbackCode = PrepareTempDir(fallback);
        if (fallbackCode != 0)
            Halt("Не удалось проинициализировать временный каталог " + dir + "\r\nОшибка Windows " +
                 std::to_string(fallbackCode) + ": " + os::SysErrorMessage(fallbackCode));
        dir = fallback;
    }
    return Slash(dir);
}

void RequireInitialized(const State& s)
{
    if (!s.initialized)
        throw rtl::Exception("RudPath is not initialized yet");
}

}  // namespace

// Converts first and splits afterwards. "a=1\r\nb=2\n" gives "a=1" and "b=2": a final line end
// adds no empty line, but blank lines in between are kept, so that JoinIniLines can write them
// back.
std::vector<std::string> SplitIniLines(std::string_view bytes)
{
    const std::string text = rtl::codec::ToUtf8(bytes);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        // For a last line without a line end this goes one past the size, which ends the loop.
        start = end + 1;
    }
    return lines;
}

// The first line of that name wins. The name must fill everything before the first "=", blanks
// included, and the value is the rest untrimmed: "x=a=b" gives "a=b". A missing line and an empty
// value look the same to the caller.
std::string IniLinesValue(const std::vector<std::string>& lines, std::string_view name)
{
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && rtl::text::SameText(std::string_view(line).substr(0, eq), name))
            return line.substr(eq + 1);
    }
    return {};
}

// Keeps the spelling of the name already in the file. The value must not hold a line break, since
// JoinIniLines would write it as a further line of the file.
void SetIniLinesValue(std::vector<std::string>& lines, std::string_view name, std::string_view value)
{
    for (std::string& line : lines) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && rtl::text::SameText(std::string_view(line).substr(0, eq), name)) {
            line = line.substr(0, eq + 1) + std::string(value);
            return;
        }
    }
    lines.push_back(std::string(name) + "=" + std::string(value));
}

std::string JoinIniLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return rtl::codec::FromUtf8(text);
}

bool ReadIniLinesFile(const std::string& fileName, std::vector<std::string>& lines)
{
    lines.clear();
    return os::FileExists(fileName) && LoadIniLines(fileName, lines);
}

void WriteIniLinesFile(const std::string& fileName, const std::vector<std::string>& lines, unsigned mode,
                       bool keepMode)
{
    // Read before anything is written, because the rename at the end replaces the file and its
    // mode with it.
    struct stat st {};
    if (keepMode && ::stat(fileName.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    // In the same folder, so that the rename stays within one file system, where it replaces the
    // old file in a single step.
    const std::string temp = fileName + ".new";
    const std::string bytes = JoinIniLines(lines);
    // Takes the error number as an argument, so the caller's errno is read before unlink can
    // change it. It throws and does not return to the code after the call.
    auto fail = [&](int error) {
        ::unlink(temp.c_str());
        throw rtl::Exception("Не удалось записать файл " + fileName + ": " + os::SysErrorMessage(error));
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(errno);
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done. A result of 0 is
    // treated as an I/O error, as the loop would otherwise not advance.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved before close, which may set errno itself.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            fail(error);
        }
        done += static_cast<size_t>(n);
    }
    // The mode is set on the descriptor, not through the umask, so a file
    // that holds credentials never exists with wider rights.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error);
    }
    if (::close(fd) != 0)
        fail(errno);
    // Comes after fsync and close have succeeded, so the name is not moved to contents that failed
    // to reach the disk.
    if (::rename(temp.c_str(), fileName.c_str()) != 0)
        fail(errno);
}

// "admin" takes 5 bytes, is padded to 8 and gives 16 hex digits. A text of exactly 8 bytes grows
// to 16 and gives 32 digits, because the ending zero needs a block of its own; an empty text gives
// one block.
std::string EncryptWNetStr(std::string_view plainText)
{
    std::string bytes = rtl::codec::FromUtf8(plainText);
    // At least one zero byte ends the text, as every stored value has it.
    bytes.resize((bytes.size() / 8 + 1) * 8, '\0');
    // One cipher object for the whole text: in CBC each block depends on the one before, so the
    // blocks go through it in order, here and in DecryptWNetStr.
    TGostCipherCBC cipher;
    cipher.SetKey(CredentialKeyText());
    std::string sealed(bytes.size(), '\0');
    for (size_t i = 0; i < bytes.size(); i += 8)
        cipher.EncryptBlock(bytes.data() + i, sealed.data() + i);
    cipher.Burn();
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(sealed.size() * 2);
    // unsigned char keeps the shifted value within 0 to 15; a signed one could index before the
    // digits.
    for (unsigned char c : sealed) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// DontIgnoreEnvVars cancels the effect of 2 and aux but not of iev: aux alone gives true, aux with
// DontIgnoreEnvVars false, iev with it still true. Takes no lock, because EnvFolder calls it while
// InitRudPath holds g_lock.
bool IgnoreEnvVars()
{
    State& s = S();
    if (!s.ignoreEnvVarsDecided) {
        s.ignoreEnvVars = HasParamStr("iev") || HasParamStr("IgnoreEnvVars") ||
                          ((HasParamStr("2") || HasParamStr("aux")) && !HasParamStr("DontIgnoreEnvVars"));
        s.ignoreEnvVarsDecided = true;
    }
    return s.ignoreEnvVars;
}

// Runs the steps in the order of their needs: station folder, main afspath.ini, data folder, then
// logs and database folder, which both build on the data folder. It may be called again and then
// resolves everything anew.
bool InitRudPath(bool checkDb, bool noEnvExport)
{
    std::lock_guard<std::mutex> lock(g_lock);
    State& s = S();
    const NetworkWaiter waiter = s.waiter;
    const std::string tempBaseName = s.tempBaseName;
    s = State{};
    s.waiter = waiter;
    s.tempBaseName = tempBaseName;
    // The computer name must be settled before the steps below, since the logs and temporary
    // folders depend on it.
    InitThisComputerName();
    IgnoreEnvVars();
    try {
        std::string appDir = GetParamStrValue("AppDir", "");
        appDir = Slash(appDir.empty() ? os::ExtractFilePath(ExeFileName()) : appDir);
        std::string iniFile = appDir + kPathIniName;
        if (!os::FileExists(iniFile)) {
            iniFile = os::ExpandPath(appDir + "../" + kPathIniName);
            if (!os::FileExists(iniFile))
                iniFile.clear();
        }
        if (!iniFile.empty())
            s.rudPath = ReadRudPath(iniFile, s);
        // No path came from an afspath.ini, so the database marker decides: the program's folder,
        // then its parent. When neither holds one, the program's folder is taken all the same, and
        // the return value tells the caller.
        if (s.rudPath.empty()) {
            if (IsValidRudPath(appDir))
                s.rudPath = appDir;
            else if (IsValidRudPath(os::ExpandPath(appDir + "../")))
                s.rudPath = os::ExpandPath(appDir + "../");
            else
                s.rudPath = appDir;
            s.rudPath = Slash(s.rudPath);
        }
        if (!iniFile.empty())
            LoadMainRudPathIni(s.rudPath, s);
        s.initialized = true;
        InitDataDir(s, noEnvExport);
        InitLogDir(s, noEnvExport);
        InitDbDir(s, checkDb, noEnvExport);
    } catch (const EInstallFolderError&) {
        // Passed on first, so that texts raised by Halt reach the user without the prefix added
        // below.
        throw;
    } catch (const std::exception& e) {
        throw EInstallFolderError(std::string("Ошибка при инициализации: ") + e.what());
    }
    // With noEnvExport the temporary folder is left alone until RudTempDir asks for it. Otherwise
    // it is wiped and made here, again on each further call.
    if (!noEnvExport) {
        s.tempDir = MakeTempDir(s);
        os::SetEnv("NR_TMP_DIR", s.tempDir);
    }
    return IsValidDbDir(s.dbDir);
}

// Also returns the temporary base name to "Tmp"; the waiter alone survives. Folders on disk and
// exported variables are left as they are.
void FinalizeInstallFolders()
{
    std::lock_guard<std::mutex> lock(g_lock);
    State& s = S();
    const NetworkWaiter waiter = s.waiter;
    s = State{};
    s.waiter = waiter;
}

// Like the other folder getters, returns a copy made under the lock, so a later InitRudPath does
// not change a text the caller already holds.
std::string RudPath()
{
    std::lock_guard<std::mutex> lock(g_lock);
    RequireInitialized(S());
    return S().rudPath;
}

std::string RudDataDir()
{
    std::lock_guard<std::mutex> lock(g_lock);
    RequireInitialized(S());
    return S().dataDir;
}

std::string RudDbDir()
{
    std::lock_guard<std::mutex> lock(g_lock);
    RequireInitialized(S());
    return S().dbDir;
}

std::string RudTempDir()
{
    std::lock_guard<std::mutex> lock(g_lock);
    State& s = S();
    RequireInitialized(s);
    // An empty tempDir means not made in this State, and making it wipes old contents. A folder
    // that was made and has since disappeared is just created again.
    if (s.tempDir.empty())
        s.tempDir = MakeTempDir(s);
    else if (!os::DirExists(s.tempDir))
        os::ForceFolders(s.tempDir);
    return s.tempDir;
}

// Has no effect on a temporary folder already made. InitRudPath makes it when it exports
// variables, so in that case the name must be set before InitRudPath.
void SetTempDirBaseName(std::string name)
{
    std::lock_guard<std::mutex> lock(g_lock);
    S().tempBaseName = name.empty() ? std::string("Tmp") : std::move(name);
}

std::string ExeFileName()
{
    return os::ExecutablePath();
}

bool IsValidDbDir(std::string_view dir)
{
    return !dir.empty() && os::FileExists(os::JoinPath(dir, kDbMarkerFile));
}

// The second folder is returned without a test, so the result may not be a database folder;
// IsValidRudPath adds that check.
std::string RudPathDbDir(std::string_view dir)
{
    const std::string inData = Slash(os::JoinPath(os::JoinPath(dir, "data"), DbDirBaseName("db")));
    if (IsValidDbDir(inData))
        return inData;
    return Slash(os::JoinPath(dir, DbDirBaseName("db")));
}

bool IsValidRudPath(std::string_view dir)
{
    return IsValidDbDir(RudPathDbDir(dir));
}

std::string LogsFolderBesideDb(std::string_view dbFolder)
{
    // The trailing slash goes first, so that the last part is the database folder itself:
    // "/st/data/db/" leads to "/st/data", and that to "/st/data/logs".
    const std::string logs = os::JoinPath(os::ExtractFileDir(os::ExcludeTrailingSlash(dbFolder)), "logs");
    return os::DirExists(logs) ? logs : std::string();
}

// Works without InitRudPath, from the given folder alone. The variable is read directly, so
// IgnoreEnvVars does not apply here.
bool TraceIntoStationLogs(std::string_view stationFolder)
{
    if (os::GetEnv("NR_LOGS_FOLDER").value_or("") != "" || !IsValidRudPath(stationFolder))
        return false;
    const std::string logs = LogsFolderBesideDb(RudPathDbDir(stationFolder));
    if (logs.empty())
        return false;
    SetTraceLogDirectory(logs);
    return true;
}

bool IsDbDirValid()
{
    return IsValidDbDir(RudDbDir());
}

std::string DbDirBaseName(std::string_view defaultName)
{
    return GetParamStrValue("dbp", defaultName);
}

bool DirectoryIsWritable(std::string_view dir, int& errorCode)
{
    errorCode = 0;
    // Computer name and process number keep probes apart when several programs test one shared
    // folder. With O_EXCL and O_NOFOLLOW the open creates a new file or fails, so an existing file
    // or link is not written to.
    const std::string probe = os::NativePath(os::JoinPath(
        dir, "wt-" + ConfinedSubPath(ThisComputerName()) + "-" + std::to_string(static_cast<long>(::getpid()))));
    ::unlink(probe.c_str());
    const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        errorCode = os::CaptureErrno();
        return false;
    }
    // A byte is written because creating a file can succeed where storing data fails, as on a full
    // disk.
    const char byte = 0;
    ssize_t written = 0;
    do {
        written = ::write(fd, &byte, 1);
    } while (written < 0 && errno == EINTR);
    // The error is taken before close and unlink, which could overwrite errno.
    if (written != 1)
        errorCode = written < 0 ? os::CaptureErrno() : EIO;
    ::close(fd);
    ::unlink(probe.c_str());
    return errorCode == 0;
}

void EnsureDbIsWritable()
{
    int code = 0;
    // Reads the State instead of calling RudDbDir, because InitDbDir comes here with g_lock
    // already held.
    const std::string dir = S().dbDir;
    if (!DirectoryIsWritable(dir, code))
        throw rtl::Exception("Каталог базы данных закрыт от модификации: " + os::SysErrorMessage(code));
}

std::string FirebirdParamsIniFileName()
{
    std::string value;
    // A path from the switch is returned before RudPath is asked, so with it this works without
    // InitRudPath.
    if (InternalGetParamStrValue("ini", value) && !value.empty())
        return value;
    return RudPath() + kTradeIniName;
}

bool FirebirdParamsIniExists()
{
    return os::FileExists(FirebirdParamsIniFileName());
}

std::string GetFirebirdDBParams(bool mustExist)
{
    const std::string file = FirebirdParamsIniFileName();
    std::vector<std::string> lines;
    if (!os::FileExists(file) || !LoadIniLines(file, lines)) {
        if (mustExist)
            throw rtl::Exception("Файл настроек " + file + " не найден");
        return {};
    }
    const std::string path = IniLinesValue(lines, "DBPath");
    if (path.empty())
        throw rtl::Exception("В файле настроек " + file + " не задан путь к БД firebird" +
                             "\r\nВоспользуйтесь утилитой dbsetup");
    // The rule gets the text as written in the file. If it were converted first, a NetBEUI path
    // would look like a TCP one and escape the full-path test made for that form.
    const std::string refusal = FirebirdDbPathRefusal(file, path, ThisComputerName());
    if (!refusal.empty())
        throw rtl::Exception(refusal + "\r\nВоспользуйтесь утилитой dbsetup");
    return FirebirdDbPathConnectionText(path);
}

namespace {

// An empty thisComputer matches no host, so a blank name does not make a blank host local.
bool IsThisComputersServer(std::string_view host, std::string_view thisComputer)
{
    const std::string name = rtl::text::Trim(host);
    return rtl::text::SameText(name, "localhost") || name == "127.0.0.1" ||
           (!thisComputer.empty() && rtl::text::SameText(name, thisComputer));
}

}  // namespace

// "\\srv\/data/trade.fdb" becomes "srv:/data/trade.fdb". Without a backslash after the server the
// text comes back unchanged, still starting with "\\", which is how ParseFirebirdDbPath recognizes
// and refuses it.
std::string FirebirdDbPathConnectionText(std::string_view dbPath)
{
    const std::string text = rtl::text::Trim(dbPath);
    if (text.rfind("\\\\", 0) != 0)
        return text;
    const std::string rest = text.substr(2);
    const std::size_t slash = rest.find('\\');
    if (slash == std::string::npos)
        return text;
    return rest.substr(0, slash) + ":" + rest.substr(slash + 1);
}

std::optional<TFirebirdDbPathTarget> ParseFirebirdDbPath(std::string_view dbPath, std::string_view thisComputer)
{
    const std::string given = rtl::text::Trim(dbPath);
    const bool netBeui = given.rfind("\\\\", 0) == 0;
    const std::string text = FirebirdDbPathConnectionText(given);
    // A network path (a share's file, "//server/…") is no server's path;
    // the NetBEUI form names its server's full path like the TCP form.
    if (text.empty() || text.rfind("\\\\", 0) == 0 || text.rfind("//", 0) == 0)
        return std::nullopt;
    // Tells a server's full path from a share: "\\srv\share\t.fdb" has become "srv:share\t.fdb",
    // with no "/" after the colon, and is refused whichever computer srv is.
    if (netBeui) {
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos || colon + 1 >= text.size() || text[colon + 1] != '/')
            return std::nullopt;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        if (text.front() != '/')
            return std::nullopt;
        return TFirebirdDbPathTarget{text, false};
    }
    // For "localhost/3051:/d/t.fdb" the server part is "localhost/3051", the host "localhost" and
    // the path "/d/t.fdb", giving that file with portGiven true.
    const std::string server = text.substr(0, colon);
    const std::string path = text.substr(colon + 1);
    const std::size_t slash = server.find('/');
    const std::string host = server.substr(0, slash);
    if (rtl::text::Trim(host).empty() || path.empty())
        return std::nullopt;
    // Another server's path is its own affair: it need not be a full one, and file stays empty to
    // show that the database is not on this computer.
    if (!IsThisComputersServer(host, thisComputer))
        return TFirebirdDbPathTarget{{}, slash != std::string::npos};
    if (path.front() != '/')
        return std::nullopt;
    return TFirebirdDbPathTarget{path, slash != std::string::npos};
}

std::string FirebirdDbPathRefusal(const std::string& settingsFile, std::string_view dbPath,
                                  std::string_view thisComputer)
{
    if (ParseFirebirdDbPath(dbPath, thisComputer))
        return {};
    return "В файле настроек " + settingsFile +
           " путь к БД Firebird должен быть полным путём к файлу этого компьютера: " + rtl::text::Trim(dbPath);
}

std::string GetMainComputerName()
{
    std::string name = ThisComputerName();
    const std::string rud = RudPath();
    std::string server, share, rest;
    if (os::SplitUncPath(rud, server, share, rest))
        name = server;
    else
        name = RealThisComputerName();
    // name is the real computer name for a local station folder, so a name set by switch makes the
    // two differ and lets mcn count there too. The switch main blocks mcn unless aux is given.
    if (HasParamStr("aux") || (!HasParamStr("main") && !SameComputer(name, ThisComputerName()))) {
        const std::string mcn = GetParamStrValue("mcn", "");
        if (!mcn.empty())
            name = mcn;
    }
    return name;
}

// Local lines go before shared ones, the reverse of InstallationSetting, so one workstation can
// reach the main computer by an address of its own.
std::string MainComputerHost(const std::vector<std::string>& localLines, const std::vector<std::string>& sharedLines)
{
    const std::string local = rtl::text::Trim(IniLinesValue(localLines, "MainComputer"));
    return local.empty() ? rtl::text::Trim(IniLinesValue(sharedLines, "MainComputer")) : local;
}

std::string MainComputerConnectHost(std::string_view name)
{
    const std::string host = MainComputerHost(LocalRudPathIniContent(), MainRudPathIniContent());
    return host.empty() ? std::string(name) : host;
}

std::string DefTempDir()
{
    std::string dir = GetParamStrValue("tmp_dir", "");
    // The user number keeps users of one computer in separate folders: for user 1000 and a system
    // folder "/tmp" the result is "/tmp/_nr-1000/".
    if (dir.empty())
        dir = os::TempFolder() + "/_nr-" + std::to_string(static_cast<unsigned long>(::getuid()));
    os::ForceFolders(dir);
    return Slash(dir);
}

std::string InstallationSetting(std::string_view name)
{
    const std::string main = IniLinesValue(MainRudPathIniContent(), name);
    return main.empty() ? IniLinesValue(LocalRudPathIniContent(), name) : main;
}

// A reference into the State, not a copy: InitRudPath and FinalizeInstallFolders replace these
// lines, so copy what must outlast them. Before InitRudPath the list is empty and nothing is
// raised. The same holds for MainRudPathIniContent.
const std::vector<std::string>& LocalRudPathIniContent()
{
    return S().localIni;
}

const std::vector<std::string>& MainRudPathIniContent()
{
    return S().mainIni;
}

std::string DecryptWNetStr(std::string_view hexText)
{
    // A block is 8 bytes or 16 hex digits, so 16 and 32 digits pass while 18 do not. An empty text
    // passes and gives "", which lets CheckPathAccess accept a login without a password.
    if (hexText.size() % 2 != 0 || (hexText.size() / 2) % 8 != 0)
        throw EDecryptError("invalid input length");
    std::string bytes;
    bytes.reserve(hexText.size() / 2);
    auto nibble = [](char c) -> int {
        return rtl::HexDigitValue(c);
    };
    for (size_t i = 0; i < hexText.size(); i += 2) {
        const int hi = nibble(hexText[i]);
        const int lo = nibble(hexText[i + 1]);
        if (hi < 0 || lo < 0)
            throw EDecryptError("invalid hex text");
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    TGostCipherCBC cipher;
    cipher.SetKey(CredentialKeyText());
    std::string plain(bytes.size(), '\0');
    for (size_t i = 0; i < bytes.size(); i += 8)
        cipher.DecryptBlock(bytes.data() + i, plain.data() + i);
    cipher.Burn();
    // Removes the padding EncryptWNetStr added. A text without a zero byte is kept whole.
    const size_t zero = plain.find('\0');
    if (zero != std::string::npos)
        plain.resize(zero);
    return rtl::codec::ToUtf8(plain);
}

// The previous waiter is handed back so that a window can restore it when it closes. An empty
// waiter stands for DefaultWaiter, which LoadMainRudPathIni then puts in.
NetworkWaiter SetNetworkWaiter(NetworkWaiter waiter)
{
    std::lock_guard<std::mutex> lock(g_lock);
    NetworkWaiter previous = std::move(S().waiter);
    S().waiter = std::move(waiter);
    return previous;
}

}  // namespace core
