/*
 * Runs Firebird backup and restore jobs through the server's service manager. Execute drives a
 * job: it attaches with the user name and password, starts the action with the parameter block
 * built by the derived class's CreateStartSPB, reads output lines while a log handler is set, and
 * detaches. The steps share the service handle, where zero means not attached, and the status
 * array, which CheckErr turns into an exception. TFirebirdBackupService wraps a backup for callers
 * that hold only a general object.
 */
#include "data/firebird/ib_service.h"

#include <cstring>

#include "data/firebird/ib_api.h"
#include "data/firebird/ib_database.h"

namespace data {
namespace {

// The length goes low byte first: a 300-byte text is preceded by 0x2C, 0x01. Two bytes hold at
// most 65535, hence the limit.
void AppendLen16(std::string& spb, std::uint8_t item, const std::string& text)
{
    if (text.size() > 65535)
        throw EDatabaseError("Слишком длинное имя для службы Firebird: " + text.substr(0, 64) + "…");
    spb += static_cast<char>(item);
    spb += static_cast<char>(text.size() & 0xFF);
    spb += static_cast<char>((text.size() >> 8) & 0xFF);
    spb += text;
}

// Low byte first: 4096 is written as 00 10 00 00 after the item byte.
void Append32(std::string& spb, std::uint8_t item, std::uint32_t value)
{
    spb += static_cast<char>(item);
    for (int i = 0; i < 4; ++i)
        spb += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The start call takes the block length as an unsigned short, so a longer block would be passed
// with a truncated length.
void CheckLength(const std::string& block)
{
    if (block.size() > 65535)
        throw EDatabaseError("Блок параметров службы Firebird длиннее 65535 байт");
}

void Wipe(std::string& s)
{
    std::fill(s.begin(), s.end(), '\0');
}

}  // namespace

// Uses a local status array and ignores the result, since a destructor must not throw.
TibcService::~TibcService()
{
    if (handle_ != 0) {
        ISC_STATUS_ARRAY ignored;
        Ib().isc_service_detach(ignored, &handle_);
    }
}

// Reads status_ as the last API call left it, so it must run before another call reuses the array.
void TibcService::CheckErr(ISC_STATUS code)
{
    if (code != 0)
        EInterbaseError::Signal(status_, static_cast<std::int32_t>(code));
}

std::string TibcService::DatabaseFileName() const
{
    return DataBase ? DataBase->ConnectParams().DatabaseFileName() : std::string();
}

std::string TibcService::ServiceName() const
{
    return (DataBase ? DataBase->ConnectParams().ServerNameWithProtocolSpec() : std::string()) + "service_mgr";
}

// Lengths here take one byte, unlike the start block's two, hence the 255 limit. Empty values are
// omitted. DataBase must be set; ServiceAttach checks that first.
std::string TibcService::CreateAttachSPB() const
{
    std::string spb;
    spb += static_cast<char>(isc_spb_version);
    spb += static_cast<char>(isc_spb_current_version);
    auto add = [&](std::uint8_t item, const std::string& value) {
        if (value.empty())
            return;
        if (value.size() > 255)
            throw EDatabaseError("Имя пользователя или пароль длиннее 255 байт");
        spb += static_cast<char>(item);
        spb += static_cast<char>(value.size());
        spb += value;
    };
    add(isc_spb_user_name, DataBase->ConnectParams().Username());
    add(isc_spb_password, DataBase->ConnectParams().Password());
    return spb;
}

void TibcService::ServiceAttach()
{
    if (!DataBase)
        throw rtl::Exception("TibcService.ServiceAttach: Database not assigned");
    const std::string name = ServiceName();
    std::string spb = CreateAttachSPB();
    const ISC_STATUS rc = Ib().isc_service_attach(status_, static_cast<unsigned short>(name.size()), name.c_str(),
                                                  &handle_, static_cast<unsigned short>(spb.size()), spb.data());
    // Wiped before CheckErr, which may throw, so the password bytes are cleared from this buffer
    // on failure too.
    Wipe(spb);
    if (rc != 0)
        handle_ = 0;
    CheckErr(rc);
}

void TibcService::ServiceStart()
{
    if (!DataBase)
        return;
    std::string spb = CreateStartSPB();
    CheckLength(spb);
    CheckErr(Ib().isc_service_start(status_, &handle_, nullptr, static_cast<unsigned short>(spb.size()), spb.data()));
}

void TibcService::ServiceDetach()
{
    if (!DataBase || handle_ == 0)
        return;
    const ISC_STATUS rc = Ib().isc_service_detach(status_, &handle_);
    // Zeroed before CheckErr so that a failed detach is not tried again by the destructor.
    handle_ = 0;
    CheckErr(rc);
}

// The size of answer on entry is the buffer capacity given to the server; the string is not
// resized, so the caller must size it beforehand.
void TibcService::ServiceQuery(const std::string& send, const std::string& request, std::string& answer)
{
    if (!DataBase)
        return;
    CheckErr(Ib().isc_service_query(status_, &handle_, nullptr, static_cast<unsigned short>(send.size()), send.data(),
                                    static_cast<unsigned short>(request.size()), request.data(),
                                    static_cast<unsigned short>(answer.size()), answer.data()));
}

// Expects the item byte, a two-byte length with the low byte first, then the text: a length of 05
// 00 followed by "hello" gives "hello" and true. Zero length returns false, which ends the loop in
// Execute.
bool ReadServiceOutputLine(std::string_view answer, std::string& line)
{
    line.clear();
    if (answer.size() < 3 || answer[0] != static_cast<char>(isc_info_svc_line))
        throw rtl::Exception("Unexpected error.");
    const size_t len = static_cast<unsigned char>(answer[1]) | (static_cast<unsigned char>(answer[2]) << 8);
    if (len == 0)
        return false;
    // A line longer than the answer is cut at the buffer's end.
    const std::string text(answer.substr(3, std::min(len, answer.size() - 3)));
    line = rtl::codec::IsValidUtf8(text) ? text : rtl::codec::ToUtf8(text);
    return true;
}

void TibcService::Execute()
{
    // Outside the try block: a failed attach leaves no handle to detach.
    ServiceAttach();
    try {
        ServiceStart();
        if (OnLogWriteEvent) {
            const std::string request(1, static_cast<char>(isc_info_svc_line));
            std::string answer(1024, '\0');
            std::string line;
            while (true) {
                // Clears the previous line, so leftovers of a longer one cannot be taken for part
                // of the new answer.
                std::fill(answer.begin(), answer.end(), '\0');
                ServiceQuery({}, request, answer);
                if (!ReadServiceOutputLine(answer, line))
                    break;
                OnLogWriteEvent(*this, line);
            }
        }
    } catch (...) {
        try {
            ServiceDetach();
        } catch (...) {
            // The first failure is the one worth reporting.
        }
        throw;
    }
    ServiceDetach();
}

std::string TibcBackup::CreateStartSPB()
{
    std::string spb(1, static_cast<char>(isc_action_svc_backup));
    AppendLen16(spb, isc_spb_dbname, DatabaseFileName());
    // An entry is a name or name=length: "a.fbk=1000000" adds the file and its length. A length
    // that is missing, unparsable or not positive is left out, and an entry with an empty name is
    // skipped.
    for (const auto& line : BackupFiles) {
        const auto eq = line.find('=');
        const std::string name = eq == std::string::npos ? line : line.substr(0, eq);
        if (name.empty())
            continue;
        AppendLen16(spb, isc_spb_bkp_file, name);
        if (eq != std::string::npos) {
            long long n = 0;
            try {
                n = std::stoll(line.substr(eq + 1));
            } catch (...) {
                n = 0;
            }
            if (n > 0) {
                if (n > 0xFFFFFFFFLL)
                    throw EDatabaseError("Размер файла копии больше 4 ГБ: " + line);
                Append32(spb, isc_spb_bkp_length, static_cast<std::uint32_t>(n));
            }
        }
    }
    // Verbose output is requested only when Execute will read it.
    if (OnLogWriteEvent)
        spb += static_cast<char>(isc_spb_verbose);
    if (Options != 0)
        Append32(spb, isc_spb_options, Options);
    return spb;
}

std::string TibcRestore::CreateStartSPB()
{
    std::string spb(1, static_cast<char>(isc_action_svc_restore));
    // Entries are taken whole here, so an "=" stays part of the file name.
    for (const auto& line : BackupFiles) {
        if (!line.empty())
            AppendLen16(spb, isc_spb_bkp_file, line);
    }
    AppendLen16(spb, isc_spb_dbname, DatabaseFileName());
    if (OnLogWriteEvent)
        spb += static_cast<char>(isc_spb_verbose);
    if (Options != 0)
        Append32(spb, isc_spb_options, Options);
    if (PageSize != 0)
        Append32(spb, isc_spb_res_page_size, PageSize);
    return spb;
}

void TFirebirdBackupService::Backup(rtl::TObject& database, std::string_view backupFile, const LogLine& onLogWrite)
{
    auto* connection = dynamic_cast<TibcDatabase*>(&database);
    if (!connection)
        throw EDatabaseError("Резервное копирование: объект " + database.ClassName() +
                             " не является подключением к базе данных Firebird");
    TibcBackup backup;
    backup.DataBase = connection;
    backup.BackupFiles.emplace_back(backupFile);
    // Capturing by reference works because Execute finishes before this method returns. An empty
    // callback leaves the event unset, so no output is requested.
    if (onLogWrite)
        backup.OnLogWriteEvent = [&onLogWrite](TibcService&, const std::string& line) { onLogWrite(line); };
    backup.Execute();
}

void RegisterFirebirdServices()
{
    // Static, so the registered pointer stays valid after this function returns.
    static TFirebirdBackupService service;
    core::SetFirebirdBackupService(&service);
}

}  // namespace data
