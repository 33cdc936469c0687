/*
 * Manages one attachment to a Firebird database, from building its parameter block to detaching.
 * Open runs the login step, makes sure a server is there, attaches and then tells the event
 * alerters; Close takes everything down in the reverse spirit, with dependents released before the
 * handle. Connection settings are kept as name=value lines and can change only while disconnected.
 * A lost connection goes through ConnectionLost, which reuses Close with lostConnection_ set and
 * then raises the error that was reported first. Internal queries and GenID share one internal
 * transaction, kept open by a nesting count.
 */
#include "data/firebird/ib_database.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>

#include "data/firebird/fb_local_server.h"
#include "data/firebird/ib_api.h"
#include "data/firebird/ib_event_alerter.h"
#include "data/firebird/ib_login.h"
#include "data/firebird/ib_metadata.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "platform/rtl/text.h"

namespace data {
namespace {

// A refusal by whatever answers on the station's local server's port when
// that is not the station's own server: the reason in Russian (the port is
// taken, the setting that chooses another) before the server's answer,
// the codes kept.
void RaiseIfForeignServer(const ISC_STATUS* status, ISC_STATUS code, const std::string& path)
{
    // A broken connection is no refusal by a server, so the caller reports it in its own way.
    if (IsConnectionLossCode(static_cast<std::int32_t>(code)))
        return;
    const std::string notice = ForeignServerNotice(path);
    if (notice.empty())
        return;
    const EInterbaseError answer(status);
    throw EInterbaseError(notice + " (ответ сервера: " + answer.Message() + ")", answer.SQLCode(), answer.ErrorCodes());
}

// Declared early because GeneratorSqlName uses it ahead of its definition; both unnamed namespace
// blocks are the same namespace within one source file.
bool IsPlainIdentifier(const std::string& name);

// Counts the whole block, version byte included, and keeps its size within the short that
// isc_attach_database takes.
constexpr size_t kDpbCapacity = 1024;
// The longest database name the engine takes: the system's own path limit
// (with the terminating zero), which it reaches embedded and through a
// server alike; a station in a deep folder opens its trade database.
constexpr size_t kPathCapacity = PATH_MAX;

std::mutex& RegistryMutex()
{
    // A local static is built on first use, so a TibcDatabase that is itself a static object can
    // register before main starts.
    static std::mutex m;
    return m;
}
std::set<const TibcDatabase*>& Registry()
{
    static std::set<const TibcDatabase*> r;
    return r;
}
// Ids are taken by pre-increment, so the first connection gets 1 and 0 stays free to mean no
// connection.
std::atomic<std::int32_t> g_connectionCounter{0};

// The published isc_dpb_ names, codes 1 to 66.
constexpr const char* kDpbNames[] = {
    "cdd_pathname", "allocation", "journal", "page_size", "num_buffers", "buffer_length", "debug",
    "garbage_collect", "verify", "sweep", "enable_journal", "disable_journal", "dbkey_scope", "number_of_users",
    "trace", "no_garbage_collect", "damaged", "license", "sys_user_name", "encrypt_key", "activate_shadow",
    "sweep_interval", "delete_shadow", "force_write", "begin_log", "quit_log", "no_reserve", "user_name",
    "password", "password_enc", "sys_user_name_enc", "interp", "online_dump", "old_file_size", "old_num_files",
    "old_file", "old_start_page", "old_start_seqno", "old_start_file", "drop_walfile", "old_dump_id",
    "wal_backup_dir", "wal_chkptlen", "wal_numbufs", "wal_bufsize", "wal_grp_cmt_wait", "lc_messages",
    "lc_ctype", "cache_manager", "shutdown", "online", "shutdown_delay", "reserved", "overwrite", "sec_attach",
    "disable_wal", "connect_timeout", "dummy_packet_interval", "gbak_attach", "sql_role_name", "set_page_buffers",
    "working_directory", "sql_dialect", "set_db_readonly", "set_db_sql_dialect", "gfix_attach"};
// The position in the table is the code minus one: "user_name" is entry 27 and has code 28. The
// lookups below use the literal 66, so a change of the table's length has to stop the build here.
static_assert(sizeof(kDpbNames) / sizeof(kDpbNames[0]) == 66);

bool AllDigits(const std::string& s)
{
    // Nine digits give at most 999999999, which fits the four-byte form in BuildDPB. A longer run
    // of digits is sent as text.
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const char* kNotConnected = "Database is not connected";

}  // namespace

int DpbItemCode(const std::string& name)
{
    // The comparison is exact and the table is in lower case, so BuildDPBFromParam lowers the name
    // first. The result 0 stands for an unknown name.
    for (int i = 0; i < 66; ++i) {
        if (name == kDpbNames[i])
            return i + 1;
    }
    return 0;
}

// --- connect parameters -----------------------------------------------------

void TibcConnectParams::SetPath(const std::string& path)
{
    // Setting the same path again is accepted even while connected; only a real change needs a
    // closed database.
    if (path == path_)
        return;
    owner_.CheckInactive();
    path_ = path;
}

// These accessors keep no copies of their own. They read and write the owner's parameter lines, so
// SetParams replaces their values too, and each setter throws while the database is connected.
std::string TibcConnectParams::Password() const { return owner_.ParamValue("password"); }
void TibcConnectParams::SetPassword(const std::string& v) { owner_.SetParamValue("password", v); }
std::string TibcConnectParams::Username() const { return owner_.ParamValue("user_name"); }
void TibcConnectParams::SetUsername(const std::string& v) { owner_.SetParamValue("user_name", v); }
std::string TibcConnectParams::CharacterSet() const { return owner_.ParamValue("lc_ctype"); }
void TibcConnectParams::SetCharacterSet(const std::string& v) { owner_.SetParamValue("lc_ctype", v); }
std::string TibcConnectParams::RoleName() const { return owner_.ParamValue("sql_role_name"); }
void TibcConnectParams::SetRoleName(const std::string& v) { owner_.SetParamValue("sql_role_name", v); }

void TibcConnectParams::SetDialect(std::uint16_t dialect)
{
    owner_.CheckInactive();
    if (dialect == 0 || dialect > 3)
        throw EDatabaseError("Invalid database dialect");
    dialect_ = dialect;
}

std::string TibcConnectParams::GetStrParam(int itemCode) const
{
    // Codes run from 1 to 66. Outside that range the getter gives an empty string and the setter
    // does nothing.
    return itemCode >= 1 && itemCode <= 66 ? owner_.ParamValue(kDpbNames[itemCode - 1]) : std::string();
}

void TibcConnectParams::SetStrParam(int itemCode, const std::string& value)
{
    if (itemCode >= 1 && itemCode <= 66)
        owner_.SetParamValue(kDpbNames[itemCode - 1], value);
}

TibcConnectParams::ServerAndFile TibcConnectParams::ExtractServerNameAndFileName() const
{
    ServerAndFile r;
    const std::string& p = path_;
    // Network form: \\srv\data\a.fdb gives server srv, file data\a.fdb and prefix \\srv\. Without
    // a backslash after the server there is no file part, and the path is rejected.
    if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
        const std::string rest = p.substr(2);
        const auto slash = rest.find('\\');
        if (slash == std::string::npos)
            throw rtl::Exception("invalid database path");
        r.server = rest.substr(0, slash);
        r.fileName = rest.substr(slash + 1);
        r.serverWithProtocol = "\\\\" + r.server + "\\";
        return r;
    }
    const auto colon = p.find(':');
    if (colon != std::string::npos) {
        const std::string server = p.substr(0, colon);
        // One letter before the colon is a drive only when a backslash follows: C:\a.fdb is a
        // local file, while h:/a.fdb names server h and file /a.fdb.
        const bool drive = server.size() == 1 && p.size() >= 4 && p[2] == '\\';
        if (!drive) {
            r.server = server;
            r.fileName = p.substr(colon + 1);
            r.serverWithProtocol = server + ":";
            return r;
        }
    }
    r.fileName = p;
    return r;
}

// --- database ---------------------------------------------------------------

TibcDatabase::TibcDatabase() : params_(*this), internalTransaction_(std::make_unique<TibcTransaction>())
{
    // The internal transaction holds a pointer back to this database, so the destructor releases
    // it explicitly at its end, after Close has finished it.
    internalTransaction_->SetDatabase(0, this);
    internalTransaction_->SetInternal(true);
    internalTransaction_->AutoStart = true;
    internalTransaction_->FinishAction = TTransactionFinishAction::faCommit;
    std::lock_guard lock(RegistryMutex());
    Registry().insert(this);
}

TibcDatabase::~TibcDatabase()
{
    // Set before Close so that BeforeDisconnect and AfterDisconnect handlers are not called with
    // an object that is going away.
    destroying_ = true;
    try {
        Close();
    } catch (...) {
        // A failing detach while being destroyed has nobody to report to.
    }
    {
        std::lock_guard lock(RegistryMutex());
        Registry().erase(this);
    }
    // A copy is walked because an alerter may call RemoveEventAlerter from the callback, which
    // would invalidate iterators into alerters_.
    for (auto* alerter : std::vector<TibcEventAlerter*>(alerters_))
        alerter->DatabaseRemoved(this);
    // The queries go before the transaction, since InitInternalQuery gave them a plain pointer to
    // it.
    for (auto& q : internalQueries_)
        q.reset();
    internalTransaction_.reset();
}

void TibcDatabase::SetParams(std::vector<std::string> lines)
{
    CheckInactive();
    paramLines_ = std::move(lines);
}

std::string TibcDatabase::ParamValue(const std::string& name) const
{
    // With duplicate names the first line wins. The name is matched without regard to case or
    // surrounding spaces, but the value is returned exactly as written after the equals sign.
    for (const auto& line : paramLines_) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && rtl::text::SameText(rtl::text::Trim(line.substr(0, eq)), name))
            return line.substr(eq + 1);
    }
    return {};
}

void TibcDatabase::SetParamValue(const std::string& name, const std::string& value)
{
    CheckInactive();
    // Only the first matching line is rewritten, the same one ParamValue reads; without a match a
    // new line is added at the end.
    for (auto& line : paramLines_) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && rtl::text::SameText(rtl::text::Trim(line.substr(0, eq)), name)) {
            line = name + "=" + value;
            return;
        }
    }
    paramLines_.push_back(name + "=" + value);
}

void TibcDatabase::SetReadOnly(bool value)
{
    CheckInactive();
    readOnly_ = value;
}

void TibcDatabase::SetDBKeySessionScope(bool value)
{
    CheckInactive();
    dbKeySessionScope_ = value;
}

void TibcDatabase::EnsureActive() const
{
    if (!Connected())
        throw EDatabaseError(kNotConnected);
}

void TibcDatabase::CheckInactive() const
{
    if (Connected())
        throw EDatabaseError("Database should be disconnected");
}

std::int32_t TibcDatabase::ConnectionIDOf(const TibcDatabase* database)
{
    // The pointer is looked up before it is followed, so one that is not registered yields 0
    // without being touched. The lock covers the read as well: the destructor has to take it to
    // unregister, so the object cannot vanish in between.
    std::lock_guard lock(RegistryMutex());
    return database && Registry().count(database) ? database->connectionId_ : 0;
}

void TibcDatabase::InitDPB()
{
    // The version byte has to come first; the items that BuildDPB appends are read after it.
    dpb_.assign(1, static_cast<char>(isc_dpb_version1));
}

void TibcDatabase::BuildDPB(std::uint8_t code, const std::string& value, bool numeric)
{
    // An empty value adds no item at all, so an unset user name or role leaves the server's
    // default in force.
    if (value.empty())
        return;
    // An item is the code byte, a length byte and the value. With numeric set, 3 takes one byte
    // (01 03) and 300 takes four, low byte first (04 2C 01 00 00).
    std::string item(1, static_cast<char>(code));
    if (numeric) {
        // std::stoll throws on text that is no number, so callers set numeric only for values
        // known to be digits.
        const long long n = std::stoll(value);
        if (n >= 0 && n <= 255) {
            item += '\x01';
            item += static_cast<char>(n);
        } else {
            const auto v = static_cast<std::uint32_t>(n);
            item += '\x04';
            for (int i = 0; i < 4; ++i)
                item += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    } else {
        std::string bytes = value;
        // Text is converted to the connection's code page, except the password, whose bytes go out
        // as they were given.
        if (code != isc_dpb_password) {
            rtl::codec::CodePage cp;
            if (CodePageFor(cp))
                bytes = rtl::codec::FromUtf8(value, cp);
        }
        // The length is stored in one byte, so 255 is the limit. It is checked after conversion,
        // because the byte count can differ from that of the UTF-8 text.
        if (bytes.size() > 255)
            throw EDatabaseError("Слишком длинное значение параметра подключения (код " + std::to_string(code) +
                                 "): больше 255 байт");
        item += static_cast<char>(bytes.size());
        item += bytes;
    }
    if (dpb_.size() + item.size() > kDpbCapacity)
        throw EDatabaseError("Блок параметров подключения длиннее 1024 байт");
    dpb_ += item;
}

void TibcDatabase::BuildDPBFromParam()
{
    for (const auto& line : paramLines_) {
        std::string name, value;
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            name = rtl::text::Lower(rtl::text::Trim(line.substr(0, eq)));
            value = rtl::text::Trim(line.substr(eq + 1));
        } else {
            name = rtl::text::Lower(line);
            // A bare name counts as a numeric zero: the line "sweep" becomes the bytes 0A 01 00.
            value = "0";
        }
        // Both spellings are accepted, so "isc_dpb_user_name" and "user_name" lead to the same
        // code.
        if (name.rfind("isc_dpb_", 0) == 0)
            name = name.substr(8);
        if (name == "dbkey_scope")
            break;
        const int code = DpbItemCode(name);
        if (code == 0)
            continue;  // unknown names are skipped in the running program
        // A password made of digits must stay text: "12345" has to reach the server as five
        // characters, not as a four-byte number.
        const bool numeric = code != isc_dpb_password && AllDigits(value);
        BuildDPB(static_cast<std::uint8_t>(code), value, numeric);
    }
}

std::string TibcDatabase::BuildParameterBlock()
{
    // Starts the block afresh, so a second Open does not carry over items from an earlier attempt.
    InitDPB();
    BuildDPB(isc_dpb_sql_dialect, std::to_string(params_.Dialect()), true);
    if (dbKeySessionScope_)
        BuildDPB(isc_dpb_dbkey_scope, "1", true);
    BuildDPBFromParam();
    return dpb_;
}

void TibcDatabase::Open()
{
    if (Connected())
        return;
    lostConnection_ = false;
    // Called before the path and parameters are read, while changes are still allowed, so a
    // handler can adjust them for this attempt.
    if (BeforeConnect)
        BeforeConnect(*this);
    // The login step comes before the block is built, so a name and password it stores in the
    // parameters are the ones sent. A refusal leaves with EAbort before any attach.
    if (loginPrompt_) {
        const bool ok = OnLogin ? OnLogin(*this) : ShowLoginDialog(*this);
        if (!ok)
            throw rtl::EAbort();
    }
    {
        // Programs that share the database reach it through the station's
        // local server, started here when it is not running (also after it
        // died: the reconnect brings it back).
        std::string password = params_.Password();
        EnsureServerForPath(params_.Path(), params_.Username(), password);
        std::fill(password.begin(), password.end(), '\0');
    }
    std::string block = BuildParameterBlock();
    const std::string& path = params_.Path();
    // The terminating zero needs a place too, so a path of exactly kPathCapacity bytes is already
    // too long.
    if (path.size() >= kPathCapacity) {
        std::fill(block.begin(), block.end(), '\0');
        throw EDatabaseError("Путь к базе данных длиннее " + std::to_string(kPathCapacity - 1) + " байт: " + path);
    }
    if (block.size() == 1)
        block.clear();
    const ISC_STATUS rc = Ib().isc_attach_database(status_, 0, path.c_str(), &handle_,
                                                   static_cast<short>(block.size()), block.data());
    // The block may hold the password: wipe it whatever happened.
    std::fill(block.begin(), block.end(), '\0');
    std::fill(dpb_.begin(), dpb_.end(), '\0');
    dpb_.clear();
    if (rc != 0) {
        // Cleared before the calls below can throw, so a failed attach leaves no handle behind.
        handle_ = 0;
        RaiseIfForeignServer(status_, rc, path);
    }
    // Raises failures that RaiseIfForeignServer left alone. A broken read or write at this point
    // reaches ConnectionLost with nothing attached and comes out as a plain error.
    CheckErr(rc);
    // Each successful attach takes a new number, so code that remembered an id can tell a
    // reconnect from the same connection.
    connectionId_ = ++g_connectionCounter;
    for (auto* alerter : std::vector<TibcEventAlerter*>(alerters_))
        alerter->DatabaseConnected();
    if (AfterConnect)
        AfterConnect(*this);
}

void TibcDatabase::Close()
{
    if (!Connected())
        return;
    // After a loss the id is dropped first, so ConnectionIDOf gives 0 while the rest is taken
    // down, and BeforeDisconnect is skipped.
    if (lostConnection_)
        connectionId_ = 0;
    else if (!destroying_ && BeforeDisconnect)
        BeforeDisconnect(*this);
    // Dependents are released while handle_ is still set: first the coordinator is told, then the
    // internal statements go, then the transaction they run in is finished.
    TransactionCoordinator().DatabaseDisconnecting(this);
    DiscardMetadataCache();
    for (InternalQuery q : {iqRelation, iqTableColumns, iqUniqueKeys, iqProcParams}) {
        if (internalQueries_[q]) {
            internalQueries_[q]->UnPrepare(false);
            internalQueries_[q].reset();
        }
    }
    // Unbalanced starts must not carry over: a leftover count would keep the next connection's
    // internal transaction from being started or finished.
    internalDepth_ = 0;
    internalTransaction_->InternalFinish(true);
    for (auto* alerter : std::vector<TibcEventAlerter*>(alerters_)) {
        if (lostConnection_)
            alerter->DatabaseConnectionLost();
        else
            alerter->DatabaseDisconnecting();
    }
    // handle_ is cleared before the detach, which works on the copy. Even if the detach fails and
    // CheckErr throws, the object counts as closed.
    isc_db_handle copy = handle_;
    handle_ = 0;
    // There is no attachment left to detach from, and ConnectionLost reports through
    // OnConnectionLost instead of AfterDisconnect.
    if (lostConnection_)
        return;
    CheckErr(Ib().isc_detach_database(status_, &copy));
    if (!destroying_ && AfterDisconnect)
        AfterDisconnect(*this);
}

void TibcDatabase::ConnectionLost(const ISC_STATUS* statusVector)
{
    // Calls made by Close can fail with a loss code and come back here. Returning quietly lets the
    // teardown run to its end instead of starting over.
    if (lostConnection_)
        return;
    // A broken read or write while nothing is attached (the attach itself
    // failed) is a plain error: there is no attachment to lose.
    const std::vector<std::int32_t> codes = StatusVectorCodes(statusVector);
    const std::int32_t first = codes.empty() ? 0 : codes.front();
    if (!Connected() && first != kIscLostDbConnection)
        EInterbaseError::Signal(statusVector, first);
    lostConnection_ = true;
    // The argument is usually status_ itself, which calls made during Close can overwrite. The
    // copy keeps the first error for the final Signal, and it reads a full ISC_STATUS_ARRAY, so a
    // shorter vector must not be passed.
    ISC_STATUS_ARRAY copy;
    std::memcpy(copy, statusVector, sizeof(copy));
    try {
        Close();
    } catch (...) {
        // The flag has to be cleared on this path too, or later losses would be ignored at the
        // top. The exception from Close then replaces the original error, and OnConnectionLost is
        // not called.
        lostConnection_ = false;
        throw;
    }
    lostConnection_ = false;
    // Runs with the flag cleared and the handle gone, so a handler that calls Open makes a fresh
    // attachment. The original error is still raised afterwards, because the failed operation was
    // not repeated.
    if (OnConnectionLost)
        OnConnectionLost(*this);
    EInterbaseError::Signal(copy, kIscLostDbConnection);
}

void TibcDatabase::HandleConnectionLossage()
{
    ConnectionLost(status_);
}

void TibcDatabase::StartInternalTransaction()
{
    EnsureActive();
    // Only the outermost start opens the transaction, and one still open from a delayed finish is
    // reused. The count rises after Start, so a Start that throws leaves it unchanged; each
    // successful call needs one FinishInternalTransaction.
    if (internalDepth_ == 0 && !internalTransaction_->Active())
        internalTransaction_->Start();
    ++internalDepth_;
}

void TibcDatabase::FinishInternalTransaction()
{
    if (internalDepth_ > 0)
        --internalDepth_;
    if (internalDepth_ != 0)
        return;
    auto finish = [this] {
        // The state is checked again because a posted finish runs later. After start, finish,
        // start the count is back at 1 when the first post runs, so the transaction stays open for
        // its new user.
        if (internalDepth_ == 0 && internalTransaction_->Active())
            internalTransaction_->Finish();
    };
    // With a user interface the finish is queued rather than done in place; without a dispatcher
    // it runs at once.
    if (auto* dispatcher = rtl::UiDispatcherOrNull())
        dispatcher->Post(window_, finish);
    else
        finish();
}

TibcStatement& TibcDatabase::InitInternalQuery(InternalQuery slot)
{
    EnsureActive();
    auto& q = internalQueries_[slot];
    // Created on first use and dropped by Close, so a statement never outlives the connection it
    // was made for.
    if (!q) {
        q = std::make_unique<TibcStatement>();
        q->SetDatabase(this);
        q->SetTransaction(internalTransaction_.get());
        q->SetKeepPrepared(false);
    }
    return *q;
}


std::string GeneratorSqlName(const std::string& name)
{
    // A plain name keeps SQL's rule (stored upper-cased); anything else is
    // taken literally. Either way the name cannot change the statement.
    if (IsPlainIdentifier(name))
        return QuoteIdent(rtl::text::Upper(name));
    // The caller's own quotes are removed before QuoteIdent adds its pair: "My Gen" with quotes
    // means the name My Gen, case kept. The length check stops a lone quote from counting as both
    // ends.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return QuoteIdent(name.substr(1, name.size() - 2));
    return QuoteIdent(name);
}

namespace {

bool IsPlainIdentifier(const std::string& name)
{
    // The cast matters: std::isalpha is undefined for negative values, which bytes above 127 have
    // where char is signed.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    });
}

}  // namespace

void CreateFirebirdDatabase(const std::string& path, const std::string& charSet, const std::string& user,
                            const std::string& password)
{
    auto literal = [](const std::string& text) {
        std::string out = "'";
        for (char c : text) {
            out += c;
            // A quote inside the text is doubled so that it cannot end the literal: a'b becomes
            // 'a''b'.
            if (c == '\'')
                out += '\'';
        }
        return out + "'";
    };
    EnsureServerForPath(path, user, password);
    std::string sql = "CREATE DATABASE " + literal(path);
    if (!user.empty())
        sql += " USER " + literal(user);
    if (!password.empty())
        sql += " PASSWORD " + literal(password);
    if (!charSet.empty()) {
        // SQL takes no quoted character set name: accept only a plain one.
        if (!IsPlainIdentifier(charSet))
            throw EDatabaseError("Недопустимое имя кодировки: " + charSet);
        sql += " DEFAULT CHARACTER SET " + rtl::text::Upper(charSet);
    }
    // The statement length is passed as an unsigned short; a longer text would be cut to a wrong
    // length by the cast.
    if (sql.size() > 65535)
        throw EDatabaseError("Путь к базе данных слишком длинный");
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // Both handles start at zero because nothing is attached yet; CREATE DATABASE fills in db
    // itself.
    const ISC_STATUS rc = Ib().isc_dsql_execute_immediate(status, &db, &tr, static_cast<unsigned short>(sql.size()),
                                                          sql.c_str(), 3, nullptr);
    // The statement text can contain the password, so it is overwritten before the result is
    // examined and an error can leave the function.
    std::fill(sql.begin(), sql.end(), '\0');
    if (rc != 0) {
        RaiseIfForeignServer(status, rc, path);
        EInterbaseError::Signal(status, static_cast<std::int32_t>(rc));
    }
    // The handle is local to this function, so it is given back here; working with the new
    // database takes a separate Open.
    Ib().isc_detach_database(status, &db);
}

std::int64_t TibcDatabase::GenID(const std::string& generatorName, std::int64_t step)
{
    // GEN_ID adds step and returns the new value: from 10, a step of 5 gives 15, and a step of 0
    // reads without changing. Generators stand outside transactions, so a rollback does not take
    // the step back.
    const std::string sql = ToServerText("SELECT GEN_ID(" + GeneratorSqlName(generatorName) + ", " +
                                         std::to_string(step) + ") FROM RDB$DATABASE");
    std::vector<char> areaBytes(static_cast<size_t>(XSQLDA_LENGTH_N(1)), 0);
    auto* area = reinterpret_cast<XSQLDA*>(areaBytes.data());
    std::int64_t result = 0;
    short indicator = 0;
    area->version = SQLDA_VERSION1;
    area->sqln = 1;
    area->sqld = 1;
    // The added 1 marks the column as nullable, which is why sqlind must point to a real
    // indicator. The server writes the value straight into result.
    area->sqlvar[0].sqltype = SQL_INT64 | 1;
    area->sqlvar[0].sqllen = 8;
    area->sqlvar[0].sqldata = reinterpret_cast<char*>(&result);
    area->sqlvar[0].sqlind = &indicator;
    // Also checks that the database is connected, and throws before the count is raised if it is
    // not.
    StartInternalTransaction();
    const ISC_STATUS rc =
        Ib().isc_dsql_exec_immed2(status_, &handle_, internalTransaction_->pTrHandle(), static_cast<unsigned short>(sql.size()),
                                  sql.c_str(), params_.Dialect(), nullptr, area);
    // Comes before CheckErr, which may throw; the other order would leave the count raised after a
    // failed call.
    FinishInternalTransaction();
    CheckErr(rc);
    return result;
}

std::string TibcDatabase::GetServerVersion()
{
    EnsureActive();
    const char items[] = {isc_info_firebird_version, isc_info_end};
    std::vector<char> answer(8192, 0);
    CheckErr(Ib().isc_database_info(status_, &handle_, sizeof(items), items, static_cast<short>(answer.size()),
                                    answer.data()));
    // The answer holds the item byte, a two-byte length, a count of strings, then the first
    // string's length at index 4 and its text from index 5. Only that first string is returned.
    const auto len = static_cast<unsigned char>(answer[4]);
    return std::string(answer.data() + 5, std::min<size_t>(len, answer.size() - 5));
}

void TibcDatabase::AddEventAlerter(TibcEventAlerter* alerter)
{
    std::lock_guard lock(Mutex());
    // Adding the same alerter twice keeps one entry, so it is notified once per event.
    if (std::find(alerters_.begin(), alerters_.end(), alerter) == alerters_.end())
        alerters_.push_back(alerter);
}

void TibcDatabase::RemoveEventAlerter(TibcEventAlerter* alerter)
{
    std::lock_guard lock(Mutex());
    alerters_.erase(std::remove(alerters_.begin(), alerters_.end(), alerter), alerters_.end());
}

bool TibcDatabase::CodePageFor(rtl::codec::CodePage& cp) const
{
    const std::string set = rtl::text::Upper(rtl::text::Trim(ParamValue("lc_ctype")));
    // UTF-8 connections need no conversion, and cp is left unset, so callers may use it only after
    // a true result.
    if (set == "UTF8" || set == "UNICODE_FSS")
        return false;
    // Every other setting, an empty one included, is treated as a Cyrillic single-byte page: 866
    // with oemConvert_, otherwise 1251.
    cp = oemConvert_ ? rtl::codec::CodePage::Dos866 : rtl::codec::CodePage::Win1251;
    return true;
}

std::string TibcDatabase::ToServerText(const std::string& utf8) const
{
    rtl::codec::CodePage cp;
    return CodePageFor(cp) ? rtl::codec::FromUtf8(utf8, cp) : utf8;
}

std::string TibcDatabase::FromServerText(const std::string& bytes) const
{
    rtl::codec::CodePage cp;
    // The reverse of ToServerText, driven by the same choice of page, so text written and read
    // under the same settings is decoded the way it was encoded.
    return CodePageFor(cp) ? rtl::codec::ToUtf8(bytes, cp) : bytes;
}

}  // namespace data
