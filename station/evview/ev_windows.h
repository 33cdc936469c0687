// The logic of the journal reports' small windows, without widgets (those
// are in station/evview/ui): the wait window a collector reports to, the chooser
// that narrows a period to whole shifts, the progress window of the journal
// index, and the period prompter the main menu asks first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/evview/ev_index.h"
#include "station/evview/ev_reports.h"

namespace station::ev {

// ---- the wait window ----

inline constexpr const char* kWaitCaption = "Подождите...";
inline constexpr const char* kWaitErrorCaption = "Ошибка выполнения";

enum class TWaitResult { None, Ok, Cancel };

// TWaitForm: follows one collector. The collector's notices reach it on
// the main thread through the dispatcher; a notice that arrives after the
// window is gone is dropped with it.
class TWaitFormLogic {
public:
    TWaitFormLogic();
    // Stops and waits for an attached collector that still runs.
    ~TWaitFormLogic();
    TWaitFormLogic(const TWaitFormLogic&) = delete;
    TWaitFormLogic& operator=(const TWaitFormLogic&) = delete;

    // Attaches the collector (its notices now come here) and sets the title
    // (markup, <b> bold) and the second line. Before the collector resumes.
    void SetCollector(TAbstractCollector& collector, const std::string& title, const std::string& secondLine);
    TAbstractCollector* Collector() const { return collector_; }

    // A collector notice, on the main thread: -1, 0 and 1 show the text;
    // -1 turns the window into its error state, 1 ends it with OK. Other
    // codes are ignored.
    void OnCollectorNotify(int code, const std::string& text);
    // "Отмена": ends the window with Cancel.
    void CancelClick();
    // The window closes (every way out passes here): an attached collector
    // is asked to stop and waited for, under the busy cursor.
    void FormClose();

    const std::string& Caption() const { return caption_; }
    const std::string& Title() const { return title_; }
    const std::string& SecondLine() const { return secondLine_; }
    const std::string& Detail() const { return detail_; }
    // The hourglass over the texts (until an error).
    bool Busy() const { return busy_; }
    TWaitResult Result() const { return result_; }
    // The window may stay open while the screen shield closes modal windows.
    bool UnmanagedModeAware() const { return true; }

    // The widget's hooks: something shown changed; the window is to end
    // (its result set); the busy cursor while waiting for the collector.
    std::function<void()> onChanged;
    std::function<void()> onEnd;
    std::function<void(bool)> onWaitCursor;

private:
    void End(TWaitResult result);
    void Changed();

    rtl::PostTarget target_;
    TAbstractCollector* collector_ = nullptr;
    std::string caption_ = kWaitCaption;
    std::string title_;
    std::string secondLine_;
    std::string detail_;
    bool busy_ = true;
    bool closed_ = false;
    TWaitResult result_ = TWaitResult::None;
};

// ---- the shift chooser ----

inline constexpr const char* kChooserCaption = "Выбор периода с точностью до смены";
inline constexpr const char* kStartAfterEnd = "Начальная смена должна быть не позже конечной";

struct TChooserRelay {
    std::int64_t relayId = 0;
    rtl::TDateTime startDateTime;
    rtl::TDateTime endDateTime;
};

// TRelaysChooserForm: the start and the end shift of a period that holds
// several.
class TRelaysChooserLogic {
public:
    // values: triples (shift id, opening, closing) as the index lists them;
    // the start is put on the first, the end on the last.
    void CreateWithRelays(const std::string& periodText, const std::vector<TChooserRelay>& values);

    const std::string& PeriodText() const { return periodText_; }
    const std::vector<TChooserRelay>& Relays() const { return relays_; }
    int StartRow() const { return startRow_; }
    int EndRow() const { return endRow_; }
    void SetStartRow(int row);
    void SetEndRow(int row);
    const TChooserRelay& Start() const { return relays_.at(static_cast<std::size_t>(startRow_)); }
    const TChooserRelay& End() const { return relays_.at(static_cast<std::size_t>(endRow_)); }

    // "OK": false (the error shown, the dialog stays) when the start shift
    // opened after the end shift.
    bool OkClick();

    // Shows an error (text, caption); the widget binds its box.
    std::function<void(const std::string&, const std::string&)> onError;

private:
    std::string periodText_;
    std::vector<TChooserRelay> relays_;
    int startRow_ = 0;
    int endRow_ = 0;
};

// ---- the indexing progress window ----

inline constexpr const char* kProgressCaption = "Индексирование событий...";

// TProgressForm: a progress bar over 0..maximum; the window layer shows
// it. Not modal: the indexing lets the queue run once after each change
// the bar can show (a percent).
class TProgressFormLogic : public IEvIndexProgress {
public:
    void Show(const std::string& caption, std::int64_t maximum, std::int64_t position) override;
    void Update(const std::string& caption, std::int64_t maximum, std::int64_t position);
    void SetPosition(std::int64_t position) override;
    void Close() override;

    bool Visible() const { return visible_; }
    const std::string& Caption() const { return caption_; }
    std::int64_t Maximum() const { return maximum_; }
    std::int64_t Position() const { return position_; }

    // The widget's hooks: shown or changed, closed; and one turn of the
    // queue after a change (the dispatcher's by default).
    std::function<void()> onChanged;
    std::function<void()> onClose;
    std::function<void()> processQueue;

private:
    void Turn();

    bool visible_ = false;
    std::string caption_ = kProgressCaption;
    std::int64_t maximum_ = 100;
    std::int64_t position_ = 0;
};

// ---- the period prompter ----

// The shared period dialog in its least form: a begin and an end (dates,
// or dates with times), OK or Cancel. The widget sets the two values and
// answers Execute; the chosen period stays for the next asking.
class TPeriodPrompter {
public:
    // Asks (the widget's dialog); true with Begin/End set on OK. notify: a
    // changed period is announced to the windows that follow it.
    bool Execute(const std::string& caption, bool notify, bool withTime);

    rtl::TDateTime Begin() const { return begin_; }
    rtl::TDateTime End() const { return end_; }
    // The chosen period as text: dates, with times when asked with them.
    std::string PeriodStr() const;
    bool WithTime() const { return withTime_; }

    // Checks and takes the dialog's values: false when the begin lies after
    // the end. Without time the end covers its whole day.
    bool Accept(rtl::TDateTime begin, rtl::TDateTime end, bool withTime);

    // The dialog: given the prompter (caption, with-time and the last
    // period to start from), true on OK after Accept succeeded.
    std::function<bool(TPeriodPrompter& prompter, const std::string& caption)> runDialog;
    // Announces a changed period (notify).
    std::function<void()> onPeriodChanged;

private:
    rtl::TDateTime begin_ = rtl::Today();
    rtl::TDateTime end_ = rtl::Today() + (1.0 - 1.0 / 86400000);
    bool withTime_ = false;
};

// The program's prompter (created on first use).
TPeriodPrompter& PeriodPrompter();

}  // namespace station::ev
