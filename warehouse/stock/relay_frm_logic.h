// What the shift window ("Выбор даты и времени") decides: the moment being
// chosen, the shift that contains it and its neighbours, which shifts the
// list shows, the description line, the colours of the editor and the
// rows, and what "Выбрать", a double click and closing do. The widget
// (ui/relay_frm.h) shows this state and forwards input.
//
//   editor changed -> moment, neighbours, containing shift -> editor black
//   and "Выбрать" enabled inside a shift, red and disabled outside ->
//   filter -> located row -> description
//
// Closing without "Выбрать" puts back the moment the window was shown with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "warehouse/stock/relay_times.h"

namespace warehouse::stock {

// Colours as 0x00BBGGRR.
inline constexpr std::uint32_t kColourBlack = 0x000000;
inline constexpr std::uint32_t kColourRed = 0x0000FF;
inline constexpr std::uint32_t kColourMaroon = 0x000080;
inline constexpr std::uint32_t kColourGray = 0x808080;
inline constexpr std::uint32_t kColourWindow = 0xFFFFFF;
inline constexpr std::uint32_t kColourContaining = 0xFFCACA;  // red 202, green 202, blue 255
inline constexpr std::uint32_t kColourNeighbour = 0x9BCDFF;   // red 255, green 205, blue 155

enum class TRelayColumn { None, Code, ID, StartDT, EndDT };

struct TRowStyle {
    std::uint32_t Text = kColourBlack;
    std::uint32_t Background = kColourWindow;
    bool Bold = false;
};

class TRelayFrmLogic {
public:
    // now is the moment the window starts with; closePeriodDate is the
    // trade configuration's (now when it has none).
    TRelayFrmLogic(TShiftSource source, rtl::TDateTime now, std::optional<rtl::TDateTime> closePeriodDate);

    static constexpr const char* kCaption = "Выбор даты и времени";
    static constexpr const char* kHint = " Введите дату и время, попадающие в требуемую смену.";
    static constexpr const char* kEditorFormat = "DD.MM.YYYY HH:NN:SS";

    // Showing: the moment (kNoMoment: now) goes into the editor.
    void Show(rtl::TDateTime start);
    void EditorChanged(rtl::TDateTime moment);
    void SetFullList(bool on);
    void SetShowClosedPeriod(bool on);
    // The double click on a row's start or end; true when the editor took it.
    bool DoubleClick(std::size_t visibleRow, TRelayColumn column);
    // "Выбрать": true when the window closes with OK; otherwise the error box.
    bool Choose();
    // Closing: without OK the moment goes back to what it was when shown.
    void Close(bool ok);

    rtl::TDateTime Moment() const { return moment_; }
    bool InShift() const { return inShift_; }
    bool ChooseEnabled() const { return inShift_; }
    std::uint32_t EditorColour() const { return inShift_ ? kColourBlack : kColourRed; }
    bool FullList() const { return fullList_; }
    bool ShowClosedPeriod() const { return showClosedPeriod_; }
    bool ShowClosedPeriodEnabled() const { return fullList_; }
    std::int32_t ContainingCode() const { return containing_; }
    const TBoundingRelays& Neighbours() const { return bounds_; }
    const std::vector<TShiftRow>& VisibleRows() const { return visible_; }
    // The row the grid stands on, none when the list is empty.
    std::optional<std::size_t> LocatedRow() const;
    const std::string& InfoText() const { return info_; }
    bool InfoBold() const { return infoWarn_; }
    std::uint32_t InfoColour() const { return infoWarn_ ? kColourMaroon : kColourBlack; }
    TRowStyle RowStyle(const TShiftRow& row) const;

private:
    void Refilter();
    void Describe();
    const TShiftRow* ByCode(std::int32_t code) const;
    static std::string ShiftText(const TShiftRow* row);

    TShiftSource source_;
    rtl::TDateTime now_;
    rtl::TDateTime closePeriodDate_;
    rtl::TDateTime moment_;
    rtl::TDateTime kept_;
    TBoundingRelays bounds_{-1, -1};
    std::int32_t containing_ = 0;
    bool inShift_ = false;
    bool fullList_ = false;
    bool showClosedPeriod_ = false;
    std::vector<TShiftRow> all_;
    std::vector<TShiftRow> visible_;
    std::string info_;
    bool infoWarn_ = false;
};

}  // namespace warehouse::stock
