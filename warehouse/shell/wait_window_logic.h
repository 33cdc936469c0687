// The wait window's logic ("Подождите..."): a long job runs while the
// window shows two info lines, a detail memo, a progress bar, an overall
// progress bar and "Отмена". The job (attached by Attach) starts on the
// main thread when the window is first activated; it or the workers it
// starts report through the window's handle:
//
//   PostNotify(handle, text, kind)        a text notice (kinds below)
//   PostNotify(handle, value, isMaximum)  the progress bar
//   PostOverallNotify(handle, value, isMaximum)  the overall bar
//   SendNotifyTerminated(handle)          has the user cancelled?
//
// Notices are dispatcher posts (platform/rtl/ui_dispatcher.h) carrying
// their text by value, handled in the main thread in posting order; a
// notice that arrives after the window is gone is dropped. The cancel
// question reads a flag the cancel button sets, without waiting for the
// main thread: a job often runs in the main thread or is waited for by it,
// and a worker that waited for the main thread then would block both.
//
// Text notice kinds:
//   0  a detail line
//   2  the second info line, and a detail line
//  -1  an error: normal cursors, second line cleared, caption
//      "Ошибка выполнения", progress 0, error flag set; a detail line
//   1  finished: the window closes with Cancel when the user cancelled,
//      else OK; a detail line
// The memo is cleared first whenever it holds more than 1000 lines.
//
// Progress (value, isMaximum): a maximum of 0 or less sets maximum and
// position to 0 and shows the bar only while the overall bar shows; a
// positive maximum shows it. A position is taken only when it does not
// exceed the maximum (a negative one shows as 0). The overall bar: a
// maximum of 0 or less hides it, a positive one shows it.
//
// "Отмена", Escape and the window's close button set the cancel flag;
// without an attached job they also close the window with Cancel. With a
// job running the window stays until the job says it has finished, so the
// caller never frees what the job still uses.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rtl {
class UiDispatcher;
}

namespace warehouse {

inline constexpr const char* kWaitCaption = "Подождите...";
inline constexpr const char* kWaitErrorCaption = "Ошибка выполнения";
inline constexpr const char* kWaitInfo2Designed = "Ход выполнения";
inline constexpr std::size_t kWaitMemoLineLimit = 1000;

inline constexpr int kWaitTextDetail = 0;
inline constexpr int kWaitTextInfo2 = 2;
inline constexpr int kWaitTextError = -1;
inline constexpr int kWaitTextFinished = 1;

// The window's results, as a modal run answers them.
inline constexpr int kWaitResultNone = 0;
inline constexpr int kWaitResultOk = 1;
inline constexpr int kWaitResultCancel = 2;

class TWaitWindowLogic;

namespace detail {
struct WaitChannel;
}

// What a job and its workers address the window by; copyable, valid in any
// thread, outliving the window harmlessly. An empty handle drops
// everything.
class TWaitWindowHandle {
public:
    TWaitWindowHandle() = default;
    explicit operator bool() const { return channel_ != nullptr; }

private:
    friend class TWaitWindowLogic;
    friend void PostNotify(const TWaitWindowHandle&, std::string, int);
    friend void PostNotify(const TWaitWindowHandle&, int, bool);
    friend void PostOverallNotify(const TWaitWindowHandle&, int, bool);
    friend bool SendNotifyTerminated(const TWaitWindowHandle&);
    explicit TWaitWindowHandle(std::shared_ptr<detail::WaitChannel> channel) : channel_(std::move(channel)) {}
    std::shared_ptr<detail::WaitChannel> channel_;
};

void PostNotify(const TWaitWindowHandle& window, std::string text, int kind);
void PostNotify(const TWaitWindowHandle& window, int value, bool isMaximum);
void PostOverallNotify(const TWaitWindowHandle& window, int value, bool isMaximum);
// True when the user has cancelled.
bool SendNotifyTerminated(const TWaitWindowHandle& window);

struct TWaitBar {
    int maximum = 0;
    int position = 0;
    bool visible = false;
    bool operator==(const TWaitBar&) const = default;
};

// What the widget shows; it redraws on Changed.
class IWaitWindowView {
public:
    virtual ~IWaitWindowView() = default;
    virtual void Changed() = 0;
    virtual void MemoCleared() = 0;
    virtual void MemoAdded(const std::string& line) = 0;
    // Ends the window with kWaitResultOk or kWaitResultCancel.
    virtual void CloseWith(int result) = 0;
};

class TWaitWindowLogic {
public:
    // Notices are posted through the dispatcher (the process's when null).
    explicit TWaitWindowLogic(rtl::UiDispatcher* dispatcher = nullptr);
    ~TWaitWindowLogic();
    TWaitWindowLogic(const TWaitWindowLogic&) = delete;
    TWaitWindowLogic& operator=(const TWaitWindowLogic&) = delete;

    void SetView(IWaitWindowView* view) { view_ = view; }
    TWaitWindowHandle Handle() const { return TWaitWindowHandle(channel_); }

    // The job to run, the first info line (markup) and the second; clears
    // the cancel flag.
    void Attach(std::string info1, std::string info2, std::function<void()> job);
    // The window has been activated: the attached job runs, once.
    void Activated();
    void CancelPressed();
    // Hides (true) or shows again the info lines and the memo, leaving the
    // progress bars.
    void SetShowOnlyProgress(bool onlyProgress);

    // The handlers of the notices, in the main thread.
    void TextNotice(int kind, const std::string& text);
    void ProgressNotice(int value, bool isMaximum);
    void OverallNotice(int value, bool isMaximum);

    const std::string& Caption() const { return caption_; }
    const std::string& Info1() const { return info1_; }
    const std::string& Info2() const { return info2_; }
    const std::vector<std::string>& Memo() const { return memo_; }
    const TWaitBar& Progress() const { return progress_; }
    const TWaitBar& Overall() const { return overall_; }
    bool Cancelled() const;
    bool Failed() const { return failed_; }
    bool BusyCursor() const { return busyCursor_; }
    bool ShowOnlyProgress() const { return onlyProgress_; }
    bool HasJob() const { return static_cast<bool>(job_); }
    int Result() const { return result_; }

private:
    void AddToMemo(const std::string& text);
    void Close(int result);
    void Changed();

    std::shared_ptr<detail::WaitChannel> channel_;
    IWaitWindowView* view_ = nullptr;
    std::function<void()> job_;
    std::string caption_ = kWaitCaption;
    std::string info1_;
    std::string info2_ = kWaitInfo2Designed;
    std::vector<std::string> memo_;
    TWaitBar progress_{0, 0, true};
    TWaitBar overall_{0, 0, false};
    bool failed_ = false;
    bool runOnActivation_ = true;
    bool onlyProgress_ = false;
    bool busyCursor_ = true;
    int result_ = kWaitResultNone;
};

}  // namespace warehouse
