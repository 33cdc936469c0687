/*
 * Turns the window's events and timer expiries into calls on the view, data, office link and
 * serial reader ports. FormCreate starts the reader and the first timers, FormShow creates the
 * templates loader, the OnShow timer runs the slice and auto-save checks, and FormClose takes
 * things down in a fixed order. Codes from the serial reader, the keyboard wedge and the
 * registered shell meet in BarCodeReady, which passes them to the router. The catalogue, slice
 * service and document editors are looked up again at each use, so a later registration takes
 * effect at once.
 */
#include "warehouse/shell/main_window_logic.h"

#include <exception>
#include <utility>

#include "warehouse/shell/backup_check.h"
#include "warehouse/shell/document_editors_seam.h"
#include "warehouse/shell/slice_service.h"
#include "warehouse/shell/startup_logic.h"
#include "warehouse/shell/trade_db_events.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse {
namespace {

// The Windows virtual-key code of the letter D, equal to ASCII 'D'. It names the key, not the
// character typed.
constexpr std::int32_t kVkD = 0x44;

struct TAutoSaveRow {
    TAutoSaveKind kind;
    const char* question;
};

// The row order is the order in which RecoverAutoSaves asks its questions. A kind without a row
// here is not looked for at the start.
constexpr TAutoSaveRow kAutoSaveRows[] = {
    {TAutoSaveKind::Inventory,
     "Система была некорректно выключена. Обнаружен несохраненный документ инвентаризации. Загрузить его?"},
    {TAutoSaveKind::Revaluation,
     "Система была некорректно выключена. Обнаружен несохраненный документ переоценки. Загрузить его?"},
    {TAutoSaveKind::ExternalIncome,
     "Система была некорректно выключена. Обнаружен несохраненный документ прихода от поставщика. Загрузить его?"},
};

}  // namespace

int TimerIntervalMs(TMainTimer timer)
{
    switch (timer) {
    case TMainTimer::OnShow:
        return 1000;
    case TMainTimer::Every300ms:
        return 300;
    case TMainTimer::InboxOutboxCheck:
        return 5000;
    case TMainTimer::SMReorganizing:
        return 30000;
    case TMainTimer::AttemptReorganize:
        return 5000;
    }
    // Reached only by a value outside the enumerators. With no default branch, a compiler can warn
    // when a new timer has no interval.
    return 0;
}

std::string StartedLogLine(bool admin)
{
    return std::string("*** Запущен склад: ") + (admin ? "с правами администратора" : "без прав администратора");
}

const char* AutoSaveQuestion(TAutoSaveKind kind)
{
    for (const TAutoSaveRow& row : kAutoSaveRows)
        if (row.kind == kind)
            return row.question;
    // An unknown kind gives an empty text and not null, so the result can always be turned into a
    // std::string.
    return "";
}

std::string ClosingSliceReport(const std::string& sliceName, const std::string& closePeriodDate)
{
    return "Обнаружена ошибка среза " + sliceName + ", закрывающего период " + closePeriodDate + ".";
}

void TMainWindowLogic::TShell::ForeignEventNotification(std::uint8_t kind, const data::TDataRec& record)
{
    logic_.ports_.data.ForeignEventNotification(kind, record);
}

// Members are built in the order the class declares them, not in the order of this list. So
// holder_, which has no entry here, already exists when router_ receives it, and timers_ is ready
// for office_ and reorganize_.
TMainWindowLogic::TMainWindowLogic(TMainWindowPorts ports, rtl::UiDispatcher& dispatcher)
    : ports_(ports),
      timers_(ports.view),
      router_(
          dispatcher, holder_, [this] { return ports_.view.ModalWindowActive(); },
          [this](const std::string& barcode) { NoListener(barcode); }),
      found_(ports.view, ports.data, [this] { WakeLoader(); }),
      office_(ports.view, ports.data, timers_, ports.officeLink),
      reorganize_(ports.view, ports.data, timers_),
      shell_(*this)
{
}

// Puts back the shell found at registration, so the global registration does not keep pointing at
// shell_. After FormClose the loader is already gone and serialRunning_ is false, so the other two
// steps do nothing.
TMainWindowLogic::~TMainWindowLogic()
{
    if (shellRegistered_)
        SetWarehouseShell(previousShell_);
    if (loader_)
        loader_->Terminate();
    StopBarCodeReader();
}

void TMainWindowLogic::NoListener(const std::string& barcode)
{
    // The catalogue is null until one is registered; the barcode is then written to the log.
    if (IWareCatalog* catalog = WareCatalog())
        catalog->ShowWareCatalog(barcode);
    else
        ports_.data.Log("Штрих-код " + barcode + ": ни одно окно его не ждёт, каталог товаров недоступен");
}

void TMainWindowLogic::StartBarCodeReader()
{
    if (!ports_.serialReader)
        return;
    ports_.view.Splash(kSplashBarcodeReader);
    try {
        // The callback runs on the reader's thread, so it may only call BarCodeReady, which any
        // thread may use.
        ports_.serialReader->Start(ports_.data.ReaderSettings(),
                                   [this](const std::string& code) { BarCodeReady(code); });
        serialRunning_ = true;
    } catch (const std::exception& e) {
        // Stop is called directly because StopBarCodeReader does nothing while serialRunning_ is
        // false. The error is shown and not passed on, so FormCreate and Configure continue
        // without a reader.
        ports_.serialReader->Stop();
        serialRunning_ = false;
        ports_.view.ShowError(kBarcodeReaderInitError + std::string(e.what()), "Ошибка");
    }
}

// The flag makes repeated calls harmless: Configure, FormClose and the destructor can each call
// this without knowing whether the reader runs.
void TMainWindowLogic::StopBarCodeReader()
{
    if (ports_.serialReader && serialRunning_)
        ports_.serialReader->Stop();
    serialRunning_ = false;
}

void TMainWindowLogic::FormCreate()
{
    if (ports_.data.ReaderSettings().port != -1)
        StartBarCodeReader();
    ports_.data.PrepareDocScanPaths();
    found_.SetConfiguring(false);
    ports_.data.CheckInitDct();
    const bool mainStore = ports_.data.IsMainStore();
    if (mainStore) {
        office_.InitOfficeLink();
    } else {
        ports_.view.SetMenuItemVisible(TMainMenuItem::Mail, false);
        ports_.view.SetLinkIndicator(false, TLinkColour::ButtonFace);
    }
    // Without this guard a second FormCreate would save shell_ as its own predecessor, and the
    // destructor would put back a pointer to a dying object.
    if (!shellRegistered_) {
        previousShell_ = SetWarehouseShell(&shell_);
        shellRegistered_ = true;
    }
    found_.Clear();
    ports_.data.Log(StartedLogLine(ports_.data.IsAdmin()));
    timers_.Set(TMainTimer::OnShow, true);
    timers_.Set(TMainTimer::Every300ms, true);
    // The inbox check runs only while an office link thread exists.
    if (mainStore && office_.LinkExists())
        timers_.Set(TMainTimer::InboxOutboxCheck, true);
}

void TMainWindowLogic::FormShow()
{
    IMainWindowView& view = ports_.view;
    IMainWindowData& data = ports_.data;
    view.HideSplash();
    view.ProcessMessages();
    view.CheckMenuItemsEnabled();
    view.UpdateRelayDependentUI();
    view.UpdStoreDependedVisuals();
    view.CheckMenuItemsAccessRights();
    view.SetStatusText(1, data.UserName());
    // A later show keeps the existing loader. When no factory is registered loader_ stays null,
    // and the next show tries again.
    if (!loader_) {
        loader_ = CreateTemplatesLoader();
        SetUpLoader();
    }
    reorganize_.CheckReorganizingNeeded();
    data.LogActiveDataSets();
    // In the main store the indicator is the office link's (the 300 ms
    // tick); in the local store it stands for the main computer's link.
    if (!data.IsMainStore()) {
        view.SetMenuItemVisible(TMainMenuItem::Mail, false);
        // The indicator is visible only while the main computer is not connected.
        view.SetLinkIndicator(!data.ConnectedToMainComputer(), TLinkColour::ButtonFace);
    }
    timers_.Set(TMainTimer::SMReorganizing, true);
}

// Reads the path and trade object anew at each call, which lets Configure use it again to pass on
// changed settings.
void TMainWindowLogic::SetUpLoader()
{
    if (!loader_)
        return;
    TTemplatesLoaderSetup setup;
    setup.draftsPath = ports_.data.DraftsPath();
    setup.tradeObject = ports_.data.TradeObjectCode();
    setup.notify = [this](TTemplateNotice& notice) { found_.TemplateFound(notice); };
    loader_->Setup(setup);
}

// found_ holds this as a callback, which may come before the first FormShow or after FormClose,
// when there is no loader.
void TMainWindowLogic::WakeLoader()
{
    if (loader_)
        loader_->Wake();
}

void TMainWindowLogic::TimerFired(TMainTimer timer)
{
    switch (timer) {
    case TMainTimer::OnShow:
        OnShowTimer();
        break;
    case TMainTimer::Every300ms:
        office_.Tick300ms();
        break;
    case TMainTimer::InboxOutboxCheck:
        office_.InboxOutboxTick();
        break;
    case TMainTimer::SMReorganizing:
        reorganize_.SMReorganizingTick();
        break;
    case TMainTimer::AttemptReorganize:
        reorganize_.AttemptTick();
        break;
    }
}

void TMainWindowLogic::OnShowTimer()
{
    // Stopped first, because the checks below can open modal boxes or throw, and another expiry
    // would run them a second time.
    timers_.Set(TMainTimer::OnShow, false);
    CheckClosingSlice();
    RecoverAutoSaves();
}

// Handles a period-closing slice that is recorded but not active: the record is released, the
// slice deleted and the closing offered again. With no code, or an active slice, nothing happens.
void TMainWindowLogic::CheckClosingSlice()
{
    IMainWindowData& data = ports_.data;
    const std::optional<std::int32_t> code = data.ClosePeriodSliceCode();
    if (!code || data.SliceActive(*code))
        return;
    // Built before the slice is released and deleted, while its name and the period date can still
    // be read.
    const std::string report = ClosingSliceReport(data.SliceName(*code), data.ClosePeriodDateText());
    try {
        data.ReleaseClosePeriodSlice();
    } catch (...) {
        // If the release fails, the user still sees the report. The exception then leaves
        // OnShowTimer too, so the slice is not deleted and RecoverAutoSaves does not run.
        ports_.view.ShowLargeError(report, "Ошибка");
        throw;
    }
    data.ReReadTradeConfig();
    // Deleted only after the release has succeeded, so that the trade settings do not name a slice
    // that is gone.
    SliceService().DeleteSlice(*code);
    if (ports_.view.Confirm(report + " Срез удален. Период не закрыт. Рекомендуется повторить закрытие периода. "
                                     "Закрыть период?",
                            "ВНИМАНИЕ"))
        DocumentEditors().ShowPeriodClosing();
}

void TMainWindowLogic::RecoverAutoSaves()
{
    for (const TAutoSaveRow& row : kAutoSaveRows) {
        if (row.kind == TAutoSaveKind::ExternalIncome && ports_.data.DisableExternalWareIncomings())
            continue;
        const std::string file = ports_.data.FindAutoSave(row.kind);
        if (file.empty())
            continue;
        // Declining only skips the opening; the file is not touched here and the next kind is
        // still asked about.
        if (ports_.view.Confirm(row.question, "Подтвердите"))
            DocumentEditors().OpenAutoSaved(row.kind, file);
    }
}

bool TMainWindowLogic::FormKeyDown(std::int32_t key, bool shift, bool ctrl, bool alt)
{
    if (key == kVkD && ctrl && alt && !shift) {
        ports_.data.LogActiveDataSets();
        return true;
    }
    return false;
}

bool TMainWindowLogic::WedgeMessage(const TWedgeMessage& message)
{
    if (!IsBarcodeWedgeStart(message))
        return false;
    // While the input window is open the message is still consumed, but no second window starts.
    // An empty result means the input was cancelled and is not routed.
    if (!ports_.view.BarcodeInputOpen()) {
        const std::string barcode = ports_.view.RunBarcodeInput();
        if (!barcode.empty())
            BarCodeReady(barcode);
    }
    return true;
}

void TMainWindowLogic::OpenRevalFromTemplate(const std::string& file)
{
    ports_.data.EnsureRelayOpened();
    DocumentEditors().OpenRevalFromTemplate(file);
}

void TMainWindowLogic::OpenInternalIncomeFromTemplate(const std::string& file)
{
    ports_.data.EnsureRelayOpened();
    // Splits at the last slash of either kind and keeps it in the folder: "in/7.xml" has cut 2 and
    // gives "in/" and "7.xml". A bare "7.xml" gives an empty folder.
    const std::size_t cut = file.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : file.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
    DocumentEditors().OpenInternalIncomeFromTemplate(folder, name);
}

void TMainWindowLogic::OpenComingFromTemplate(const std::string& file)
{
    ports_.data.EnsureRelayOpened();
    DocumentEditors().OpenComingFromTemplate(file);
}

void TMainWindowLogic::ShowStatusMsg(const std::string& text)
{
    ports_.view.SetStatusText(4, text);
    // Lets the text be painted before the caller goes on. Other pending events may be handled
    // inside this call as well.
    ports_.view.ProcessMessages();
}

// Refuses while the office link is connected. Otherwise an existing link is stopped before the
// dialog opens, and InitOfficeLink is called afterwards in the main store.
void TMainWindowLogic::Configure()
{
    IMainWindowView& view = ports_.view;
    IMainWindowData& data = ports_.data;
    if (office_.LinkExists()) {
        if (office_.Connected()) {
            view.ShowError(kConfigureRefused, "Ошибка");
            return;
        }
        office_.Stop();
    }
    found_.SetConfiguring(true);
    try {
        const TReaderSettings before = data.ReaderSettings();
        view.ShowConfigForm();
        const TReaderSettings after = data.ReaderSettings();
        // The reader restarts only when a setting really changed. Going from port 3 to -1 just
        // stops it; from -1 to 3 the stop does nothing and the start follows.
        if (!(after == before)) {
            StopBarCodeReader();
            if (after.port != -1)
                StartBarCodeReader();
        }
        data.CheckInitDct();
        reorganize_.CheckReorganizingNeeded();
        view.CheckMenuItemsEnabled();
        view.UpdateRelayDependentUI();
        view.UpdStoreDependedVisuals();
        data.CheckNonZeroVersions();
        if (data.IsMainStore())
            office_.InitOfficeLink();
        data.SetupParaDocs();
        data.PrepareDocScanPaths();
        if (loader_) {
            // The loader gets the new settings before it is woken, so it does not wake to the old
            // ones.
            SetUpLoader();
            loader_->Wake();
        }
    } catch (...) {
        // The configuring mark must be taken back on every way out, including a failure in the
        // dialog or in a refresh.
        found_.SetConfiguring(false);
        throw;
    }
    found_.SetConfiguring(false);
}

void TMainWindowLogic::BackupMainStore(std::int32_t relayOrder)
{
    // The qualifier is needed: inside the class the plain name finds this method and hides the
    // free function.
    warehouse::BackupMainStore(ports_.view, ports_.data, relayOrder);
}

void TMainWindowLogic::FormClose()
{
    IMainWindowView& view = ports_.view;
    IMainWindowData& data = ports_.data;
    view.SetHourglass(true);
    // Both link timers stop before the link does, so no tick reaches it while it is ending.
    timers_.Set(TMainTimer::Every300ms, false);
    timers_.Set(TMainTimer::InboxOutboxCheck, false);
    office_.Stop();
    data.ShutdownBroadcastCommunications();
    // Read before the main computer is disconnected and kept for the backup offer further down.
    const std::int32_t relayOrder = data.RelayOrder();
    if (loader_) {
        loader_->Terminate();
        // With loader_ null, a late WakeLoader does nothing.
        loader_.reset();
    }
    if (data.ConnectedToMainComputer())
        data.DisconnectFromMainComputer();
    view.SetHourglass(false);
    if (data.IsMainStore())
        BackupMainStore(relayOrder);
    // The reader thread hands codes to this window: it ends with it.
    StopBarCodeReader();
    data.ReleaseAtClose();
    data.DeleteAutoSaves();
}

// The callbacks capture this object, so the events must not fire them after it is destroyed.
void TMainWindowLogic::ListenTo(TTradeDbEvents& events)
{
    events.Listen(kEventRelayClosed, [this] { RelayClosedEvent(); });
    events.Listen(kEventReorganizeTrapped, [this] { ReorganizeTrappedEvent(); });
    events.Listen(kEventUpdateSlices, [this] { UpdateSlicesEvent(); });
}

}  // namespace warehouse
