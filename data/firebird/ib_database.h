// TibcDatabase: one attachment to a Firebird database, and its connect
// parameters.
//
// It builds the database parameter block, optionally asks for the login,
// attaches and detaches, and numbers its attachments (the connection id) so
// that transactions, statements and alerters tell a fresh attachment from a
// stale one and never send an old handle to the server. A lost connection
// becomes an orderly close in loss mode followed by the error. It also
// offers what needs a database but no user transaction: a private internal
// transaction (ended from the main thread once a burst of metadata reads or
// generator calls is over), the metadata caches, generators and the server
// version.
//
// Database parameter block (at most 1,024 bytes):
//   offset 0: 1 (isc_dpb_version1); then items: code byte, length byte, value
//   example: dialect 3 and dbkey scope -> 01 3F 01 03 0D 01 01
// Numeric values up to 255 take one byte; larger ones take the four-byte
// little-endian form the server also reads (the one-byte form would cut
// them). The password is always text and is never logged.
//
// Deferred work and event delivery run on the main thread through the
// process's UiDispatcher (the hidden window of the original); without a
// dispatcher the internal transaction ends at once.
#pragma once

#include <ibase.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/firebird/ib_component.h"
#include "data/firebird/ib_str_map.h"
#include "platform/rtl/class_info.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/ui_dispatcher.h"

namespace data {

class TibcDatabase;
class TibcTransaction;
class TibcStatement;
class TibcEventAlerter;
class TRelationInfo;
class TFieldInfo;
class TProcedureInfo;

// The published isc_dpb_ item code of a name without its prefix
// ("num_buffers" -> 5), or 0 when unknown.
int DpbItemCode(const std::string& name);
// A generator name as it goes into SQL text: a plain name upper-cased and
// quoted (SQL's own rule for unquoted names), anything else quoted as is.
std::string GeneratorSqlName(const std::string& name);
// Creates a new database file (dialect 3) with the default character set
// and detaches; the user and password are those the server needs (empty for
// the embedded engine). EInterbaseError when the file exists.
void CreateFirebirdDatabase(const std::string& path, const std::string& charSet = "WIN1251",
                            const std::string& user = {}, const std::string& password = {});

class TibcConnectParams {
public:
    explicit TibcConnectParams(TibcDatabase& owner) : owner_(owner) {}

    const std::string& Path() const { return path_; }
    void SetPath(const std::string& path);
    std::string Password() const;
    void SetPassword(const std::string& value);
    std::string Username() const;
    void SetUsername(const std::string& value);
    std::string CharacterSet() const;
    void SetCharacterSet(const std::string& value);
    std::string RoleName() const;
    void SetRoleName(const std::string& value);
    std::uint16_t Dialect() const { return dialect_; }
    void SetDialect(std::uint16_t dialect);

    struct ServerAndFile {
        std::string server, serverWithProtocol, fileName;
    };
    ServerAndFile ExtractServerNameAndFileName() const;
    std::string DatabaseFileName() const { return ExtractServerNameAndFileName().fileName; }
    std::string ServerNameWithProtocolSpec() const { return ExtractServerNameAndFileName().serverWithProtocol; }

    std::string GetStrParam(int itemCode) const;
    void SetStrParam(int itemCode, const std::string& value);

private:
    TibcDatabase& owner_;
    std::string path_;
    std::uint16_t dialect_ = 3;
};

// Also an rtl::TObject, so that core's services (the workstation backup)
// can be handed the connection without knowing this binding.
class TibcDatabase : public TLockableIbcComponent, public rtl::TObject {
public:
    using Notify = std::function<void(TibcDatabase&)>;
    // Returns false to cancel the open silently.
    using LoginHandler = std::function<bool(TibcDatabase&)>;

    TibcDatabase();
    ~TibcDatabase() override;

    TibcConnectParams& ConnectParams() { return params_; }
    const TibcConnectParams& ConnectParams() const { return params_; }

    bool Connected() const { return handle_ != 0; }
    void SetConnected(bool value) { value ? Open() : Close(); }
    void Open();
    void Close();

    // Lines "name=value"; changing them while connected fails.
    const std::vector<std::string>& Params() const { return paramLines_; }
    void SetParams(std::vector<std::string> lines);
    std::string ParamValue(const std::string& name) const;
    void SetParamValue(const std::string& name, const std::string& value);

    bool OEMConvert() const { return oemConvert_; }
    void SetOEMConvert(bool value) { oemConvert_ = value; }
    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool value) { loginPrompt_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool DBKeySessionScope() const { return dbKeySessionScope_; }
    void SetDBKeySessionScope(bool value);

    Notify BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect, OnConnectionLost;
    // Replaces the login dialog.
    LoginHandler OnLogin;

    void EnsureActive() const;
    void CheckInactive() const;
    std::int32_t GetConnectionID() const { return ConnectionIDOf(this); }
    // The id of a database that may already be destroyed: 0 unless it is
    // still registered (holders of a stale reference ask this way).
    static std::int32_t ConnectionIDOf(const TibcDatabase* database);
    isc_db_handle* GetPdbHandle() { return &handle_; }
    void SetDialect(std::uint16_t dialect) { params_.SetDialect(dialect); }
    std::uint16_t Dialect() const { return params_.Dialect(); }

    void ConnectionLost(const ISC_STATUS* statusVector);

    TibcTransaction& InternalTransaction() { return *internalTransaction_; }
    void StartInternalTransaction();
    void FinishInternalTransaction();
    int InternalTransactionDepth() const { return internalDepth_; }

    enum InternalQuery { iqRelation, iqTableColumns, iqUniqueKeys, iqViewColumns, iqProcedure, iqProcParams, iqCount };
    TibcStatement& InitInternalQuery(InternalQuery slot);

    std::int64_t GenID(const std::string& generatorName, std::int64_t step);
    std::string GetServerVersion();

    // Metadata (ib_metadata.cpp).
    std::shared_ptr<TRelationInfo> GetRelationInfo(const std::string& name);
    std::shared_ptr<TFieldInfo> GetFieldInfo(const std::string& relation, const std::string& field);
    bool TableExists(const std::string& name) { return GetRelationInfo(name) != nullptr; }
    std::shared_ptr<TProcedureInfo> GetProcedureInfo(const std::string& name);
    void DiscardMetadataCache();

    void AddEventAlerter(TibcEventAlerter* alerter);
    void RemoveEventAlerter(TibcEventAlerter* alerter);
    // The main-thread target of this database's deferred calls.
    const rtl::PostTarget& WindowHandle() const { return window_; }

    // Text as the server takes it and back: UTF-8 inside, the connection's
    // 8-bit code page (866 with OEMConvert) outside; UTF8 connections pass.
    std::string ToServerText(const std::string& utf8) const;
    std::string FromServerText(const std::string& bytes) const;

    // The parameter block the next Open would send (for checks).
    std::string BuildParameterBlock();

protected:
    void HandleConnectionLossage() override;
    virtual void BuildDPBFromParam();
    virtual void BuildDPB(std::uint8_t code, const std::string& value, bool numeric);
    virtual void InitDPB();

private:
    friend class TibcConnectParams;
    bool CodePageFor(rtl::codec::CodePage& cp) const;
    std::shared_ptr<TRelationInfo> FetchRelationInfo(const std::string& name, bool& store);
    std::shared_ptr<TProcedureInfo> FetchProcedureInfo(const std::string& name, bool& store);
    void ReadBaseTable(TRelationInfo& info);
    void ReadView(TRelationInfo& info);

    TibcConnectParams params_;
    std::vector<std::string> paramLines_;
    bool oemConvert_ = false;
    bool loginPrompt_ = false;
    bool readOnly_ = false;
    bool dbKeySessionScope_ = true;

    isc_db_handle handle_ = 0;
    std::string dpb_;
    std::unique_ptr<TibcTransaction> internalTransaction_;
    int internalDepth_ = 0;
    std::unique_ptr<TibcStatement> internalQueries_[iqCount];
    std::unique_ptr<TStrMap<TRelationInfo>> relations_;
    std::unique_ptr<TStrMap<TProcedureInfo>> procedures_;
    std::vector<TibcEventAlerter*> alerters_;
    std::int32_t connectionId_ = 0;
    bool lostConnection_ = false;
    bool destroying_ = false;
    rtl::PostTarget window_;
};

}  // namespace data
