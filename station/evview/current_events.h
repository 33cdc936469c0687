// "События за смену" without its widgets: the records of the current (or the
// previous) shift straight from the station event log's shift files, or of
// a data package opened by hand, behind the view password; the same quick
// filter and search as the journal viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/db/mem_table.h"
#include "station/evview/event_filter.h"

namespace data {
class TEventStreamEnumeration;
}

namespace station::ev {

class TDsRecordPrinter;

inline constexpr const char* kCurrentShiftCaption = "События за смену";
inline constexpr const char* kPreviousShiftCaption = "События за предыдущую смену";
inline constexpr const char* kAuthCaption = "Авторизация";
// The password box says what it wants (it used to show no prompt at all).
inline constexpr const char* kAuthPrompt = "Введите пароль";
inline constexpr const char* kChangePasswordCaption = "Смена пароля";
inline constexpr const char* kNewPasswordPrompt = "Введите новый пароль";
// The largest data package the window opens.
inline constexpr std::int64_t kPackageLimit = 64 * 1024 * 1024;

struct TCurEventsHost {
    // The records of the current or the previous shift's file (null: no
    // such file).
    std::function<std::unique_ptr<data::TEventStreamEnumeration>(bool previous)> shiftRecords;
    TDsRecordPrinter* printer = nullptr;  // not owned
    // The password entry dialog (caption, prompt): the typed text on OK.
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt)> askPassword;
    std::function<void(const std::string&, const std::string&)> info;
    std::function<void(const std::string&, const std::string&)> error;
    std::function<bool(TEventFilterLogic&)> runFilterDialog;
    std::function<bool(bool& byRow, double& value)> findEvent;
};

// The view check: the password dialog, then the typed text against the
// password file.
bool CheckViewPassword(const TCurEventsHost& host, const TViewPassword& password);

// TCurEventsForm.
class TCurEventsLogic {
public:
    TCurEventsLogic(TCurEventsHost host, TEventFilterLogic& filter, TViewPassword& password);
    ~TCurEventsLogic();

    // Loads the current or the previous shift; errors pass on, the count
    // shown in every case.
    void LoadShift(bool previous);
    // "Пред/тек смена".
    void TogglePrevious() { LoadShift(!previous_); }
    bool Previous() const { return previous_; }
    // Ctrl+Alt+F3: a data package file. False (the error shown, the window
    // as it was) when it is not one or is too large.
    bool OpenPackage(const std::string& path);

    const std::string& Caption() const { return caption_; }
    const std::string& CountText() const { return countText_; }
    // Fields Time, WSID, RecType, ObjType, DozeInfo, Description, TypeName,
    // ObjectName, RecID.
    data::TMemTable& Events() { return events_; }

    void QuickFilter(int entry);
    int QuickFilterEntry() const { return quickEntry_; }
    // "Найти".
    void Find();
    // "Пароль".
    void ChangePassword();

private:
    void Fill(data::TEventStreamEnumeration* records);
    void MoveToTime(rtl::TDateTime t);

    TCurEventsHost host_;
    TEventFilterLogic& filter_;
    TViewPassword& password_;
    data::TMemTable events_;
    bool previous_ = false;
    std::string caption_ = kCurrentShiftCaption;
    std::string countText_;
    int quickEntry_ = 0;
};

}  // namespace station::ev
