// The period the warehouse windows work over (a day, a year, a month, a
// quarter or a free interval, optionally with times of day), kept between
// runs in the registry and announced to the open windows when it changes.
//
// The prompt itself is split in two: StartPrompt fills the pages of the
// window from a period, FinishPrompt turns the chosen page back into a
// period or gives the refusal the window shows. The window (ui/) is a port
// the shared instance calls, so everything here runs without a display.
//
// What a reader must know before changing this:
//  1. The type is also the page index of the window: 0 day, 1 year, 2 month,
//     3 quarter, 4 interval; 6 means "not set" and has no page.
//  2. The end of every page but the day and interval pages with times is
//     23:59:59.999 of its day; a first run without stored values keeps the
//     end of its quarter at 00:00, as the stored files of earlier runs did.
//  3. Subscribers are called in subscription order, in the caller's thread;
//     a window unsubscribes under the address it subscribed with before it
//     goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace os {
class TRegistry;
}

namespace warehouse {

enum TPeriodTypeCode : std::uint8_t {
    ptDay = 0,
    ptYear = 1,
    ptMonth = 2,
    ptQuarter = 3,
    ptInterval = 4,
    ptNotSet = 6,
};

// The key the period lives under (below the current user) unless a program
// sets its own before the first use.
inline constexpr const char* kPeriodPrompterKey = "Software\\Nirtek Systems\\PeriodPrompter";
// The notice the windows reload on (the old private message number).
inline constexpr int kPeriodChangedMessage = 31523;

// The number of days of the date's month.
int LastDayOfMonth(rtl::TDateTime date);
// The type a begin and an end make (see the .cpp for the rules).
std::uint8_t ComputePeriodType(rtl::TDateTime begin, rtl::TDateTime end);
// The text of a period; shortForm chooses the short interval form.
std::string FormatPeriodStr(std::uint8_t type, bool withTime, rtl::TDateTime begin, rtl::TDateTime end,
                            bool shortForm);

// What the prompt window shows and edits. Months and quarters count from 0.
struct TPeriodPages {
    int page = ptDay;
    bool onlyThisType = false;  // only the page of `page` offered
    bool withTime = false;
    std::string caption;
    rtl::TDateTime day;
    int year = 0;
    int monthYear = 0, month = 0;
    int quarterYear = 0, quarter = 0;
    rtl::TDateTime intervalBegin, intervalEnd;
    rtl::TDateTime startTime, endTime;  // times of day
};

inline constexpr int kPeriodYearMin = 1900;
inline constexpr int kPeriodYearMax = 4000;

// The time pane shows on the day and interval pages, and only with times.
bool TimePaneVisible(int page, bool withTime);
// The pages for a period (the prompt's steps up to showing the window);
// a type not set becomes today, 00:00 to 23:59:59.999, on the day page.
TPeriodPages StartPrompt(const std::string& caption, rtl::TDateTime& begin, rtl::TDateTime& end, bool onlyThisType,
                         bool withTime, std::uint8_t type, rtl::TDateTime now);

struct TPeriodAnswer {
    bool accepted = false;
    std::string error;  // the refusal's text when not accepted
    rtl::TDateTime begin, end;
    std::uint8_t type = ptNotSet;
};
// The period of the window's active page, or its refusal.
TPeriodAnswer FinishPrompt(const TPeriodPages& pages);

class TPeriodPrompterLogic {
public:
    // Shows the pages modally; true on OK, with the accepted period (the
    // window checks with FinishPrompt before it closes).
    using TWindow = std::function<bool(TPeriodPages& pages, TPeriodAnswer& answer)>;
    using TClock = std::function<rtl::TDateTime()>;
    using THandler = std::function<void()>;

    // Reads the stored period from registryKey (current user), else takes
    // the current quarter of the clock's day.
    explicit TPeriodPrompterLogic(TClock clock, std::string registryKey = kPeriodPrompterKey);
    ~TPeriodPrompterLogic();

    void SetWindow(TWindow window) { window_ = std::move(window); }

    rtl::TDateTime PeriodBegin() const { return begin_; }
    rtl::TDateTime PeriodEnd() const { return end_; }
    std::uint8_t PeriodType() const { return type_; }
    // The window's height for the running prompt: 180 with times, else 160.
    int WindowHeight() const { return withTime_ ? 180 : 160; }

    bool Execute(const std::string& caption, bool notify, bool withTime);
    bool ExecuteWithTime(const std::string& caption, bool notify) { return Execute(caption, notify, true); }
    bool Prompt(const std::string& caption, rtl::TDateTime& begin, rtl::TDateTime& end, bool onlyThisType,
                bool withTime, std::uint8_t& type);
    // Sets the period and announces it; the type stays as it was.
    void SetPeriod(rtl::TDateTime begin, rtl::TDateTime end);
    void ComputePeriodType() { type_ = warehouse::ComputePeriodType(begin_, end_); }
    // Takes a period another dialog fitted (to shifts, to sell intervals):
    // the type follows the bounds and the period is stored, unannounced.
    void StorePeriod(rtl::TDateTime begin, rtl::TDateTime end)
    {
        begin_ = begin;
        end_ = end;
        ComputePeriodType();
        PeriodChanged(false);
    }
    // Stores the period; with notify, calls every subscriber.
    void PeriodChanged(bool notify);

    std::string PeriodStr() const { return FormatPeriodStr(type_, false, begin_, end_, false); }
    std::string PeriodStrWithTimeShort() const { return FormatPeriodStr(type_, true, begin_, end_, true); }

    // The period-changed notice (kPeriodChangedMessage): one handler per
    // subscriber address; subscribing again replaces it.
    void Subscribe(const void* subscriber, THandler handler);
    void Unsubscribe(const void* subscriber);
    std::size_t SubscriberCount() const { return subscribers_.size(); }

private:
    void LoadFromRegistry();
    void StorePeriodToRegistry();

    TClock clock_;
    std::unique_ptr<os::TRegistry> registry_;
    bool keyOpen_ = false;
    TWindow window_;
    rtl::TDateTime begin_, end_;
    std::uint8_t type_ = ptQuarter;
    bool withTime_ = false;
    std::vector<std::pair<const void*, THandler>> subscribers_;
};

// The program's registry key for the period; only before the first use of
// PeriodPrompter.
void SetPeriodPrompterKey(std::string key);
// The shared instance, made on first use over the wall clock.
TPeriodPrompterLogic& PeriodPrompter();

}  // namespace warehouse
