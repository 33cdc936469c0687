/*
 * Runs the decisions behind the slice building form, the period closing dialog and the slices
 * list, with the outside work reached through host callbacks. TSliceBuildingLogic picks the
 * options from the user's rights, checks the request in Calc and makes a single build, whose
 * result the free functions read back after the window returns. ClosePeriod drives such a form for
 * a period closing, and TClosePeriodLogic works in two steps: CalcClick obtains the slice code,
 * and OkClick stores it as the closing. A code below 1 from the build means that no slice was
 * made.
 */
#include "warehouse/documents/slice_forms_logic.h"

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"

namespace warehouse {

namespace {

// A callback left unset reads as "no", so without RelayInProgress, for instance, Calc refuses to
// run.
bool SliceHostSays(const std::function<bool()>& f) { return f && f(); }

rtl::TDateTime SliceNow(const TSliceFormsHost& host) { return host.Now ? host.Now() : rtl::Now(); }

}  // namespace

// ---- the building form ----

TSliceBuildingLogic::TSliceBuildingLogic(TSliceFormsHost host) : host_(std::move(host))
{
    moment_ = SliceNow(host_);
    // The right is tested before the need: without it only the plain slice is offered, even when
    // re-posting is due. With it, a pending re-posting rules out the plain slice, and otherwise
    // all three options are open.
    if (!SliceHostSays(host_.IsAllowedToReorganize)) {
        onlyPlainSlice_ = true;
        option_ = TSliceOption::MakeSlice;
    } else if (SliceHostSays(host_.IsReorganizingNeeded)) {
        plainSliceDisabled_ = true;
        option_ = TSliceOption::Reorganize;
    } else {
        option_ = TSliceOption::ReorganizeAndApply;
    }
    ShowHint();
}

// During and after the run nothing can be chosen. SelectOption relies on this test and silently
// ignores a disabled option.
bool TSliceBuildingLogic::OptionEnabled(TSliceOption option) const
{
    if (ran_ || calculating_) return false;
    if (onlyPlainSlice_) return option == TSliceOption::MakeSlice;
    if (plainSliceDisabled_) return option != TSliceOption::MakeSlice;
    return true;
}

void TSliceBuildingLogic::SelectOption(TSliceOption option)
{
    if (!OptionEnabled(option)) return;
    option_ = option;
    // The apply option always works on the present, so the moment is taken afresh; the other two
    // keep the moment already set.
    if (option_ == TSliceOption::ReorganizeAndApply) moment_ = SliceNow(host_);
    ShowHint();
}

void TSliceBuildingLogic::ShowHint()
{
    // The hint replaces the whole log, so anything logged before an option change is lost.
    log_.clear();
    log_.emplace_back();
    switch (option_) {
    case TSliceOption::ReorganizeAndApply:
        log_.emplace_back("Создание среза на текущий момент времени,");
        log_.emplace_back("с перепроведением документов");
        break;
    case TSliceOption::Reorganize:
        log_.emplace_back("Создание среза остатков на указанный момент времени,");
        log_.emplace_back("с перепроведением документов");
        break;
    case TSliceOption::MakeSlice:
        log_.emplace_back("Создание среза остатков на указанный момент времени,");
        log_.emplace_back("без перепроведения документов");
        break;
    }
}

void TSliceBuildingLogic::Log(const std::string& text)
{
    log_.push_back("[" + rtl::FormatDateTime("hh:nn:ss.zzz", rtl::Now()) + "] " + text);
}

void TSliceBuildingLogic::Stop()
{
    // stop_ exists only between the build registering it and the end of the run; at other times
    // the call does nothing.
    if (stop_) stop_();
}

// Each failed check returns before ran_ is set, so the user can correct the input and try again.
// Once the build starts, the form is used up whether it succeeds, fails or throws.
void TSliceBuildingLogic::Calc()
{
    // The callbacks below process window events in the middle of the run, so a second click can
    // arrive here while the first call is still on the stack.
    if (calculating_ || ran_) return;
    // Taken before the option may change further down; that change only goes from MakeSlice to
    // Reorganize, neither of which applies, so the value stays right.
    const bool apply = option_ == TSliceOption::ReorganizeAndApply;
    if (apply) moment_ = SliceNow(host_);
    if (host_.IsDateTimeInClosedPeriod && host_.IsDateTimeInClosedPeriod(moment_)) {
        core::ShowError("Выбрана дата создания среза ранее даты закрытия периода. Нельзя перепроводить документы "
                        "созданные ранее даты закрытия периода",
                        "Ошибка");
        return;
    }
    if (!SliceHostSays(host_.RelayInProgress)) {
        core::ShowError("Создание срезов возможно только при открытой смене", "Ошибка");
        return;
    }
    // Zero is the empty moment left by SetMomentEmpty. The apply option is exempt because it has
    // just taken the current time.
    if (moment_.Value() == 0 && !apply) {
        core::ShowError("Укажите момент времени", "Ошибка");
        return;
    }
    // One inactive slice at or before the moment is enough to ask. Agreeing switches the option
    // itself, which the reorganize flag is later read from; refusing leaves the form unrun.
    if (option_ == TSliceOption::MakeSlice && host_.InactiveSlicesUpTo && host_.InactiveSlicesUpTo(moment_) > 0) {
        if (!core::Confirm("Для создания среза необходимо перепроведение. Выполнить?", "Подтвердите")) return;
        option_ = TSliceOption::Reorganize;
    }
    if (apply && askBeforeApply_ &&
        !core::Confirm("Документы от ближайшего среза до текущего момента будут перепроведены.\r\nЗатем будут "
                       "установлены оперативные остатки и цены.\r\nПродолжить?",
                       "Подтвердите"))
        return;

    calculating_ = true;
    log_.clear();
    progress_ = 0;
    progressMax_ = 0;
    // The callbacks capture this object, so it must outlive the build. onChanged comes before
    // ProcessEvents so that the window has the new state when it repaints.
    TSliceRunCallbacks callbacks;
    callbacks.OnLog = [this](const std::string& text) {
        Log(text);
        if (onChanged) onChanged();
        if (host_.ProcessEvents) host_.ProcessEvents();
    };
    callbacks.OnProgress = [this](int step, int maximum) {
        progressMax_ = maximum;
        // The step is an increment, not a position: steps of 5 and 5 with a maximum of 100 leave
        // the position at 10.
        progress_ += step;
        if (onChanged) onChanged();
        if (host_.ProcessEvents) host_.ProcessEvents();
    };
    if (onChanged) onChanged();
    callbacks.OnRegisterStop = [this](std::function<void()> stop) { stop_ = std::move(stop); };
    // Shared by the normal and the throwing exit, since a run left marked as calculating would
    // keep CanClose false. Dropping stop_ keeps a late Stop from reaching a build that has ended.
    auto finish = [this] {
        calculating_ = false;
        ran_ = true;
        stop_ = nullptr;
        if (host_.CheckReorganizingNeeded) host_.CheckReorganizingNeeded();
    };
    try {
        const bool reorganize = option_ != TSliceOption::MakeSlice;
        // MakeSlice passes false and false, Reorganize true and false, ReorganizeAndApply true and
        // true. If the build throws, result_ keeps its initial -1.
        result_ = host_.MakeWareSlice ? host_.MakeWareSlice(reorganize, apply, closePeriod_, callbacks, moment_) : -1;
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (result_ < 1) {
        core::ShowInfo("Срез не был создан", "Информация");
    } else {
        if (host_.PostEvent) host_.PostEvent(kUpdateSlicesEvent);
        core::ShowInfo("Срез успешно создан", "Информация");
    }
}

void TSliceBuildingLogic::RunReorganizeAndChangeRests()
{
    askBeforeApply_ = false;
    closeAfterRun_ = true;
    // Set directly rather than through SelectOption, so the enabled test is bypassed;
    // ReorganizeAndChangeRests checks the right before it gets here.
    option_ = TSliceOption::ReorganizeAndApply;
    moment_ = SliceNow(host_);
    Calc();
}

void ReorganizeAndChangeRestsOnConfirm(const TSliceFormsHost& host, const TShowSliceBuilding& show)
{
    if (!SliceHostSays(host.IsAllowedToReorganize)) {
        core::ShowInfo("Требуется перепроведение данных.\r\n У Вас нет прав для перепроведения.", "Информация");
        if (host.NoteReorganizationNeeded) host.NoteReorganizationNeeded();
        return;
    }
    // Refusing has the same effect as lacking the right: the main window is told that re-posting
    // is still due.
    if (core::Confirm("Требуется перепроведение данных. Выполнить его сейчас?", "Подтвердите"))
        ReorganizeAndChangeRests(host, show);
    else if (host.NoteReorganizationNeeded)
        host.NoteReorganizationNeeded();
}

void ReorganizeAndChangeRests(const TSliceFormsHost& host, const TShowSliceBuilding& show)
{
    if (!SliceHostSays(host.IsAllowedToReorganize)) {
        core::ShowError("Нет прав для перепроведения данных", "Ошибка");
        // The user has already seen the box, so the abort carries no text and serves only to
        // unwind the caller.
        throw rtl::EAbort("");
    }
    TSliceBuildingLogic logic(host);
    logic.SetAskBeforeApply(false);
    // logic is a local captured by reference, so show must not return before the form is finished
    // with it.
    if (show) show(logic, [&logic] { logic.RunReorganizeAndChangeRests(); });
}

int ClosePeriod(const TSliceFormsHost& host, const TShowSliceBuilding& show, bool clearDocs, rtl::TDateTime moment)
{
    if (!SliceHostSays(host.IsAllowedToReorganize)) {
        core::ShowError("Нет прав для закрытия периода", "Ошибка");
        throw rtl::EAbort("");
    }
    TSliceBuildingLogic logic(host);
    logic.Log("Закрытие периода на" + rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", moment));
    logic.SetMoment(moment);
    // Works only because the right was checked above: without it the form would allow just
    // MakeSlice and ignore this call. Reorganize also leaves the moment set before it untouched.
    logic.SelectOption(TSliceOption::Reorganize);
    logic.SetClosePeriod(clearDocs);
    if (show) show(logic, [&logic] { logic.Calc(); });
    // A run that failed or was stopped (-2, -3) closed nothing either.
    const int result = logic.Result() < 1 ? -1 : logic.Result();
    logic.Log(result == -1 ? "Закрытие периода не было выполнено" : "Период был успешно закрыт");
    return result;
}

// ---- the period closing dialog ----

TClosePeriodLogic::TClosePeriodLogic(TClosePeriodHost host) : host_(std::move(host))
{
    const std::optional<rtl::TDateTime> closed = host_.ClosePeriodDate ? host_.ClosePeriodDate() : std::nullopt;
    // A stored zero date means the same as no date: nothing has been closed yet.
    if (!closed || closed->Value() == 0) {
        state_ = "Период не закрыт";
        prompt_ = "Выберите дату и время закрытия периода:";
    } else {
        state_ = "Период закрыт " + rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", *closed);
        prompt_ = "Выберите новую дату и время закрытия периода:";
    }
    clearDocsEnabled_ = host_.IsAdmin && host_.IsAdmin();
}

void TClosePeriodLogic::CalcClick(std::optional<rtl::TDateTime> date, rtl::TDateTime timeOfDay, bool clearDocs)
{
    if (!date) {
        core::ShowError("Не задана дата на которую необходимо закрыть период", "Ошибка");
        return;
    }
    // Takes the whole days from one value and the fraction from the other, so a stray time in the
    // date is dropped: date 45000.75 with time 0.5 gives 45000.5.
    const double dayPart = static_cast<double>(static_cast<long long>(date->Value()));
    const double timePart = timeOfDay.Value() - static_cast<double>(static_cast<long long>(timeOfDay.Value()));
    const rtl::TDateTime moment(dayPart + timePart);
    const rtl::TDateTime now = host_.Now ? host_.Now() : rtl::Now();
    if (moment.Value() > now.Value()) {
        core::ShowError("Нельзя закрывать период на будующую дату", "Ошибка");
        return;
    }
    if (host_.IsDateTimeInClosedPeriod && host_.IsDateTimeInClosedPeriod(moment)) {
        core::ShowError("Выбранная дата не может быть ранее текущей даты закрытия периода", "Ошибка");
        return;
    }
    if (!core::Confirm("ВНИМАНИЕ!!! После закрытия периода НЕВОЗМОЖНО будет отредактировать документы, созданные "
                       "ранее даты закрытия периода. Вы уверены что хотите закрыть период?",
                       "Подтвердите"))
        return;
    clearDocs_ = clearDocs;
    result_ = host_.ClosePeriod ? host_.ClosePeriod(clearDocs, moment) : -1;
    // After a failed repeat the confirm panel of an earlier success may still be visible; OkClick
    // therefore tests the result as well.
    if (result_ == -1) return;
    dateText_ = rtl::FormatDateTime("dd.mm.yyyy", moment);
    timeText_ = rtl::FormatDateTime("hh:nn:ss", moment);
    state_ = "Период закрыт " + dateText_ + " " + timeText_;
    confirmVisible_ = true;
    // Cancelling is offered only when no documents were to be cleared; for the same case OkClick
    // skips its second question.
    cancelEnabled_ = !clearDocs;
}

bool TClosePeriodLogic::OkClick()
{
    if (!confirmVisible_ || result_ == -1) return false;
    if (!clearDocs_ && !core::Confirm("Вы уверены что хотите подтвердить закрытие периода?", "Подтвердите"))
        return false;
    if (host_.LogInfo) host_.LogInfo(state_);
    // The code is stored before the configuration is refreshed, so that the refresh can pick up
    // the new closing.
    if (host_.StoreClosingSlice) host_.StoreClosingSlice(result_);
    if (host_.LogInfo) host_.LogInfo("Период закрыт на " + dateText_ + " " + timeText_);
    if (host_.RefreshTradeConfig) host_.RefreshTradeConfig();
    return true;
}

// ---- the slices list ----

bool SliceDeleteEnabled(bool isAdmin, bool hasDeleteRight) { return isAdmin || hasDeleteRight; }

bool ConfirmSliceOpening(const TSliceRow& row)
{
    if (row.isActive) return true;
    core::ShowInfo("Для просмотра требуется перепроведение", "Информация");
    return false;
}

bool DeleteSliceRow(const TSliceRow& row, const std::function<void(std::int32_t)>& deleteSlice,
                    const std::function<void()>& refresh, const std::function<void()>& recheckReposting)
{
    const std::string question = "Удалить срез " + std::to_string(row.code) + " на момент времени " +
                                 rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", row.createdAt) + "?";
    if (!core::Confirm(question, "Подтвердите")) return false;
    bool deleted = false;
    try {
        if (deleteSlice) deleteSlice(row.code);
        // An abort is swallowed without a box and must be caught ahead of the general handler,
        // which would show its text.
        deleted = true;
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
    // The list is refreshed after a failed deletion too, while the re-posting check runs only when
    // the slice was deleted.
    if (refresh) refresh();
    if (deleted && recheckReposting) recheckReposting();
    return deleted;
}

}  // namespace warehouse
