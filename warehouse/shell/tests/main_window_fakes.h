// Fakes of the main window's ports for the logic tests: they keep what the
// logic showed and answer as each test sets them.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "warehouse/shell/main_window_ports.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::testing {

// Holds the arguments of one hint call. The action is stored and not run, so a test can check the
// text and position first and then call the action itself, as a click would.
struct TShownHint {
    std::string text;
    int x = 0, y = 0;
    std::function<void()> action;
};

// Two kinds of record are kept here: maps and flags hold the latest value set, while trace holds
// selected calls in the order they came. A setter that overwrites its value leaves no history, so
// a test about order has to use trace. Each fake has its own trace, so the order between, say,
// view and data calls cannot be read from them.
class TFakeView : public IMainWindowView {
public:
    void SetStatusText(int panel, const std::string& text) override { status[panel] = text; }
    void ProcessMessages() override { ++processed; }
    void SetMenuItemEnabled(TMainMenuItem item, bool enabled) override { menuEnabled[item] = enabled; }
    void SetMenuItemVisible(TMainMenuItem item, bool visible) override { menuVisible[item] = visible; }
    void SetLinkIndicator(bool visible, TLinkColour c) override
    {
        indicatorVisible = visible;
        colour = c;
    }
    void SetReorgBannerVisible(bool visible) override { reorgBanner = visible; }
    void SetSliceBannerVisible(bool visible) override { sliceBanner = visible; }
    void SetTimerActive(TMainTimer timer, bool active) override { timers[timer] = active; }
    // Both directions go to trace, so a test can see that the cursor was put back and which steps
    // ran in between.
    void SetHourglass(bool on) override { trace.push_back(on ? "hourglass" : "arrow"); }
    int WindowHeight() override { return height; }
    // A new hint replaces the one on show. hintsShown counts calls and is not lowered by HideHint,
    // so two hints followed by a hide leave the count at 2 with hint empty.
    void ShowHint(const std::string& text, int x, int y, std::function<void()> action) override
    {
        hint = TShownHint{text, x, y, std::move(action)};
        ++hintsShown;
    }
    // Traced even when no hint is on show. The reset also destroys the stored action, so code that
    // needs the action afterwards has to copy it first.
    void HideHint() override
    {
        hint.reset();
        trace.push_back("hide hint");
    }
    void Splash(const std::string& text) override { splash.push_back(text); }
    void HideSplash() override { trace.push_back("hide splash"); }
    void ShowError(const std::string& text, const std::string& caption) override
    {
        errors.push_back(caption + ": " + text);
    }
    // Goes into the same list as ShowError, told apart by the "large " prefix, so the order of
    // both kinds of message is kept.
    void ShowLargeError(const std::string& text, const std::string& caption) override
    {
        errors.push_back("large " + caption + ": " + text);
    }
    // The question is recorded before the answer is looked up, so an unexpected one still shows in
    // questions. Answers are used up in order and an empty queue means no: with answers {true,
    // false}, three calls return true, false, false.
    bool Confirm(const std::string& text, const std::string& caption) override
    {
        questions.push_back(caption + ": " + text);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void CheckMenuItemsEnabled() override { trace.push_back("menu enabled"); }
    void UpdateRelayDependentUI() override { trace.push_back("relay ui"); }
    void UpdStoreDependedVisuals() override { trace.push_back("store visuals"); }
    void CheckMenuItemsAccessRights() override { trace.push_back("menu rights"); }
    // duringConfig runs inside the call, in place of what the user would change while the form is
    // open; the caller sees its effects as soon as this returns.
    void ShowConfigForm() override
    {
        trace.push_back("config form");
        if (duringConfig)
            duringConfig();
    }
    bool ShowBackupDialog(std::int32_t relayOrder) override
    {
        trace.push_back("backup " + std::to_string(relayOrder));
        return backupShown;
    }
    bool backupShown = true;
    void CheckForNewOfficeMessage() override { trace.push_back("office messages"); }
    bool ModalWindowActive() override { return modal; }
    bool ApplicationActive() override { return active; }
    void RefreshTable(const std::string& name) override { trace.push_back("refresh " + name); }
    bool BarcodeInputOpen() override { return inputOpen; }
    // Returns typedBarcode at once and leaves inputOpen alone; a test about input that is already
    // open sets that flag itself.
    std::string RunBarcodeInput() override
    {
        ++inputRuns;
        return typedBarcode;
    }

    std::map<int, std::string> status;
    // An item the logic never touched has no entry. Reading it with operator[] would add one as
    // false, so use find or count to tell "disabled" from "never set".
    std::map<TMainMenuItem, bool> menuEnabled, menuVisible;
    std::map<TMainTimer, bool> timers;
    bool indicatorVisible = false;
    TLinkColour colour = TLinkColour::ButtonFace;
    bool reorgBanner = false, sliceBanner = false;
    int height = 768;
    std::optional<TShownHint> hint;
    int hintsShown = 0;
    std::vector<std::string> splash, errors, questions, trace;
    std::deque<bool> answers;
    std::function<void()> duringConfig;
    bool modal = false, inputOpen = false, active = true;
    std::string typedBarcode;
    int inputRuns = 0, processed = 0;
};

// The defaults describe an ordinary main store: admin user, database not locked, relay open,
// reorganizing allowed, no link to the main computer. A test changes only the fields that differ
// from this.
class TFakeData : public IMainWindowData {
public:
    bool IsMainStore() override { return mainStore; }
    bool IsFDBLocked() override { return locked; }
    bool IsAdmin() override { return admin; }
    std::string UserName() override { return "Иванов"; }
    bool ConnectedToMainComputer() override { return connected; }
    // Only traced: connected keeps its value, so ConnectedToMainComputer answers as before until
    // the test changes it.
    void DisconnectFromMainComputer() override { trace.push_back("disconnect"); }
    TReaderSettings ReaderSettings() override { return reader; }
    std::int32_t TradeObjectCode() override { return 7; }
    std::string DraftsPath() override { return drafts; }
    bool DisableExternalWareIncomings() override { return noExternalIncomings; }
    bool OfficeLinkOnFilesToSend() override { return filesToSend; }
    bool IsAllowedToReorganize() override { return allowedToReorganize; }
    // With relayOpen false the exception leaves the caller at this point, so its later steps do
    // not run unless it catches rtl::EAbort.
    void EnsureRelayOpened() override
    {
        if (!relayOpen)
            throw rtl::EAbort();
    }
    // The name is stored before onPost runs, and onPost runs inside the call. If the callback
    // posts again, the outer event therefore still comes first in posted, and the callback is
    // entered a second time for the inner one.
    void PostEvent(const std::string& name) override
    {
        posted.push_back(name);
        if (onPost)
            onPost(name);
    }
    rtl::TDateTime Now() override { return now; }
    void Log(const std::string& text) override { log.push_back(text); }
    void LogEventError(const std::string& text) override { eventErrors.push_back(text); }

    std::optional<std::int32_t> ClosePeriodSliceCode() override { return closingSlice; }
    bool SliceActive(std::int32_t) override { return closingSliceActive; }
    std::string SliceName(std::int32_t) override { return "Срез 12"; }
    std::string ClosePeriodDateText() override { return "31.12.2025"; }
    // The throw comes before the trace entry, so "release closing slice" in trace means the
    // release succeeded. closingSlice is not cleared, and ClosePeriodSliceCode still returns it
    // afterwards.
    void ReleaseClosePeriodSlice() override
    {
        if (releaseFails)
            throw std::runtime_error("lock conflict");
        trace.push_back("release closing slice");
    }
    void ReReadTradeConfig() override { trace.push_back("reread trade config"); }

    rtl::TDateTime LatestSliceCreated() override { return sliceCreated; }
    // Only reading fails under actionTimeFails; SetLatestActionTime still stores its value, so a
    // test can check what was written after a failed read.
    rtl::TDateTime LatestActionTime() override
    {
        if (actionTimeFails)
            throw std::runtime_error("no table");
        return actionTime;
    }
    void SetLatestActionTime(rtl::TDateTime when) override { actionTime = when; }

    // An unknown document gives -1, not an empty optional as in TradeObjectName, so -1 must not be
    // used as a real code in comings.
    std::int32_t IntComingBySourceDoc(const std::string& docId) override
    {
        auto it = comings.find(docId);
        return it == comings.end() ? -1 : it->second;
    }
    std::optional<std::string> TradeObjectName(std::int32_t code) override
    {
        auto it = objects.find(code);
        if (it == objects.end())
            return std::nullopt;
        return it->second;
    }
    // Nothing on disk is touched, and autoSaves keeps its entry: FindAutoSave goes on returning a
    // path that was "deleted" here.
    void DeleteFile(const std::string& path) override { deleted.push_back(path); }

    // An empty string means there is no auto-save of that kind.
    std::string FindAutoSave(TAutoSaveKind kind) override
    {
        auto it = autoSaves.find(kind);
        return it == autoSaves.end() ? std::string() : it->second;
    }
    void CheckInitDct() override { trace.push_back("dct"); }
    void PrepareDocScanPaths() override { trace.push_back("scan paths"); }
    void CheckNonZeroVersions() override { trace.push_back("versions"); }
    void SetupParaDocs() override { trace.push_back("para docs"); }
    void LogActiveDataSets() override { trace.push_back("data sets"); }
    std::int32_t RelayOrder() override { return 41; }
    rtl::TDateTime LastBackupTime() override { return lastBackup; }
    void SetLastBackupTime(rtl::TDateTime when) override { lastBackup = when; }
    void ShutdownBroadcastCommunications() override { trace.push_back("broadcast off"); }
    void ReleaseAtClose() override { trace.push_back("release"); }
    void DeleteAutoSaves() override { trace.push_back("delete auto-saves"); }
    // to_string takes the byte as a number, not a character: 5 gives "wsid 5".
    void StoreWsid(std::uint8_t wsid) override { trace.push_back("wsid " + std::to_string(wsid)); }
    // Unlike a real program end this returns, so code after the call still runs in a test.
    void EndProgram(int exitCode) override { trace.push_back("end " + std::to_string(exitCode)); }

    bool mainStore = true, locked = false, admin = true, connected = false;
    TReaderSettings reader;
    std::string drafts = "/drafts/";
    bool noExternalIncomings = false, filesToSend = false, allowedToReorganize = true, relayOpen = true;
    std::vector<std::string> posted, log, eventErrors, deleted, trace;
    std::function<void(const std::string&)> onPost;
    // The clock stands still: Now gives the same value until the test assigns another, which keeps
    // time comparisons repeatable.
    rtl::TDateTime now{46000.5};
    std::optional<std::int32_t> closingSlice;
    bool closingSliceActive = true, releaseFails = false;
    rtl::TDateTime sliceCreated{}, actionTime{};
    bool actionTimeFails = false;
    std::map<std::string, std::int32_t> comings;
    std::map<std::int32_t, std::string> objects;
    std::map<TAutoSaveKind, std::string> autoSaves;
    rtl::TDateTime lastBackup{};
};

class TFakeOfficeLink : public IOfficeLinkPort {
public:
    // starts counts attempts, failed ones too. With startError set, the first call leaves starts
    // at 1 and exists false; the error repeats on each later call until the test clears the
    // string.
    void Start() override
    {
        ++starts;
        if (!startError.empty())
            throw rtl::Exception(startError);
        exists = true;
    }
    // Counts only when the link exists, so two stops in a row after one start give stops == 1.
    void Stop() override
    {
        if (exists)
            ++stops;
        exists = false;
    }
    bool Exists() override { return exists; }
    bool ReadyToSend() override { return ready; }
    int LinkState() override { return state; }
    void InstallNewConfig() override { trace.push_back("config"); }
    void DeleteConfirmedDstreams() override { trace.push_back("dstreams"); }
    void CheckSendDataFromOutbox() override { trace.push_back("outbox"); }

    bool exists = false, ready = false;
    int state = 0, starts = 0, stops = 0;
    std::string startError;
    std::vector<std::string> trace;
};

class TFakeSerialReader : public ISerialReaderPort {
public:
    // Settings are recorded before the possible failure, so started lists attempts. The handler is
    // stored only on success; a failed start leaves the earlier onCode in place.
    void Start(const TReaderSettings& settings, std::function<void(const std::string&)> handler) override
    {
        started.push_back(settings);
        if (!startError.empty())
            throw rtl::Exception(startError);
        onCode = std::move(handler);
    }
    // Counts every call, even without a start, unlike the office link fake. onCode is empty
    // afterwards, and calling it then throws std::bad_function_call.
    void Stop() override
    {
        ++stops;
        onCode = nullptr;
    }

    std::vector<TReaderSettings> started;
    int stops = 0;
    std::string startError;
    // A test calls this with a code to play a scan, once Start has succeeded.
    std::function<void(const std::string&)> onCode;
};

// A slice service whose answers the test sets; registered while it lives.
class TFakeSlices : public ISliceService {
public:
    // Registration swaps this object in and keeps the former service for the destructor to put
    // back. Nested fakes must therefore be destroyed in reverse order, or a pointer to a dead one
    // would be registered again.
    TFakeSlices() : previous_(SetSliceService(this)) {}
    ~TFakeSlices() override { SetSliceService(previous_); }
    bool IsAutoCreateSlice() override { return autoSlice; }
    bool IsCreateSliceOnRelayClosing() override { return onRelayClosing; }
    bool IsSliceNeededWarning() override { return warning; }
    bool IsReorganizingNeeded() override { return reorganizingNeeded; }
    // The run is counted first, then during is called, then fails is read. So the callback sees
    // the count already raised, may itself switch fails on, and has its effects in place even when
    // the call ends in an error.
    void ReorganizeAndChangeRests() override
    {
        ++reorganized;
        if (during)
            during();
        if (fails)
            throw rtl::Exception("ошибка перепроведения");
    }
    void DeleteSlice(std::int32_t code) override { deletedSlices.push_back(code); }

    bool autoSlice = false, onRelayClosing = false, warning = false, reorganizingNeeded = false, fails = false;
    int reorganized = 0;
    std::function<void()> during;
    std::vector<std::int32_t> deletedSlices;

private:
    // Not owned; it has to outlive this fake because the destructor registers it again.
    ISliceService* previous_;
};

}  // namespace warehouse::testing

namespace warehouse::testing {

// Editors that record what was opened; registered while they live.
class TFakeEditors : public IDocumentEditors {
public:
    // Same swap and restore as in TFakeSlices, with the same reverse order of destruction.
    TFakeEditors() : previous_(SetDocumentEditors(this)) {}
    ~TFakeEditors() override { SetDocumentEditors(previous_); }
    bool SelectTemplateFromFolder(const std::string& folder) override
    {
        opened.push_back("picker " + folder);
        return true;
    }
    bool OpenRevalFromTemplate(const std::string& file) override
    {
        opened.push_back("revaluation " + file);
        return true;
    }
    bool OpenComingFromTemplate(const std::string& file) override
    {
        opened.push_back("supplier receipt " + file);
        return true;
    }
    // The " | " keeps folder and file name apart, so a test sees which part went into which
    // argument.
    bool OpenInternalIncomeFromTemplate(const std::string& folder, const std::string& fileName) override
    {
        opened.push_back("internal income " + folder + " | " + fileName);
        return true;
    }
    bool ShowInventory(const std::string& file) override
    {
        opened.push_back("inventory " + file);
        return true;
    }
    // Recorded as exactly "internal income", with nothing after it, which sets it apart from the
    // template variant. The callback runs before the return, while the caller still waits.
    bool ShowInternalIncome() override
    {
        opened.push_back("internal income");
        if (duringInternalIncome)
            duringInternalIncome();
        return true;
    }
    bool OpenAutoSaved(TAutoSaveKind kind, const std::string& file) override
    {
        opened.push_back("auto-saved " + file);
        return true;
    }
    // Returns the same preset value whatever notice or code is asked for; only the entry in opened
    // shows what was requested. Left unset, it reports that nothing was read.
    std::optional<TDeletedIntComing> ReadDeletedIntComing(const std::string& noticeFile,
                                                          std::int32_t receiptCode) override
    {
        opened.push_back("read " + noticeFile + " " + std::to_string(receiptCode));
        return deletedIntComing;
    }
    void DeleteIntComing(std::int32_t receiptCode) override
    {
        opened.push_back("delete " + std::to_string(receiptCode));
    }
    bool ShowPeriodClosing() override
    {
        opened.push_back("period closing");
        return true;
    }

    // One list for all the editors, so the order between different documents can be checked,
    // including a read that must come before a delete.
    std::vector<std::string> opened;
    std::optional<TDeletedIntComing> deletedIntComing;
    std::function<void()> duringInternalIncome;

private:
    IDocumentEditors* previous_;
};

}  // namespace warehouse::testing
