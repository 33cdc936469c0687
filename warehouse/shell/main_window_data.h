// What the warehouse main window's logic reads and does through the data
// module and its services: IMainWindowData over TData and TDataServices.
// Statements run through the module's database module, values of outside
// origin (a notice's document id) bound as parameters.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/variant.h"
#include "warehouse/shell/main_window_ports.h"

namespace warehouse {

class TData;
class TDataServices;

class TMainWindowData final : public IMainWindowData {
public:
    TMainWindowData(TData& data, TDataServices& services);

    bool IsMainStore() override;
    bool IsFDBLocked() override;
    bool IsAdmin() override;
    std::string UserName() override;
    bool ConnectedToMainComputer() override;
    void DisconnectFromMainComputer() override;
    TReaderSettings ReaderSettings() override;
    std::int32_t TradeObjectCode() override;
    std::string DraftsPath() override;
    bool DisableExternalWareIncomings() override;
    bool OfficeLinkOnFilesToSend() override;
    bool IsAllowedToReorganize() override;
    void EnsureRelayOpened() override;
    void PostEvent(const std::string& name) override;
    rtl::TDateTime Now() override;
    void Log(const std::string& text) override;
    void LogEventError(const std::string& text) override;

    std::optional<std::int32_t> ClosePeriodSliceCode() override;
    bool SliceActive(std::int32_t code) override;
    std::string SliceName(std::int32_t code) override;
    std::string ClosePeriodDateText() override;
    void ReleaseClosePeriodSlice() override;
    void ReReadTradeConfig() override;

    rtl::TDateTime LatestSliceCreated() override;
    rtl::TDateTime LatestActionTime() override;
    void SetLatestActionTime(rtl::TDateTime when) override;

    std::int32_t IntComingBySourceDoc(const std::string& docId) override;
    std::optional<std::string> TradeObjectName(std::int32_t code) override;
    void DeleteFile(const std::string& path) override;

    std::string FindAutoSave(TAutoSaveKind kind) override;
    // Through the stock room's terminals (stock_windows_seam.h).
    void CheckInitDct() override;
    // Through the documents room's preparer (templates_loader_seam.h).
    void PrepareDocScanPaths() override;
    // Every Firebird transaction of the process with its open data sets.
    void LogActiveDataSets() override;
    void ShutdownBroadcastCommunications() override;
    void ReleaseAtClose() override;
    void CheckNonZeroVersions() override;
    void SetupParaDocs() override;
    std::int32_t RelayOrder() override;
    rtl::TDateTime LastBackupTime() override;
    void SetLastBackupTime(rtl::TDateTime when) override;
    void DeleteAutoSaves() override;
    void StoreWsid(std::uint8_t wsid) override;
    void EndProgram(int exitCode) override;
    void ForeignEventNotification(std::uint8_t kind, const data::TDataRec& record) override;

private:
    rtl::Variant TradeValue(const std::string& sql, const std::vector<rtl::Variant>& params = {});

    TData& data_;
    TDataServices& services_;
};

}  // namespace warehouse
