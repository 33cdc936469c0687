// What the touch panels of the operator window read and show, without a
// window: the panel settings of this workstation (the quick doses and sums,
// the shortcut strip), the captions of the pad's Enter and Cancel keys for
// the active pump view, and when the pad offers the dose transfer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace db {
class IDeskConnection;
}

namespace station::ui {

struct TTouchPanelSettings {
    bool showShortcuts = false;
    // Quick list cells: "20 Лит.", "500 Руб.", last stored row first.
    std::vector<std::string> doses, sums;
    // With shortcuts on: the ware groups with a sale hot key, in their
    // stored order (group code, its key's caption).
    std::vector<std::pair<int, std::string>> shortcuts;
};
// The row of workstation 0 when its ApplyToAll is set, else this
// workstation's. A settings table that cannot be read leaves the lists
// empty and the shortcuts off.
TTouchPanelSettings ReadTouchPanelSettings(db::IDeskConnection& connection, int wsid);

// Where the floating keyboard was left on this workstation (0, 0 and not
// minimised when nothing is stored), and storing a new place after a drag.
struct TKeyboardPosition {
    int left = 0, top = 0;
    bool minimised = false;
    bool operator==(const TKeyboardPosition&) const = default;
};
TKeyboardPosition ReadKeyboardPosition(db::IDeskConnection& connection, int wsid);
void WriteKeyboardPosition(db::IDeskConnection& connection, int wsid, int left, int top);

struct TPadCaptions {
    std::string enter = "Ввод", cancel = "Отмена";
    bool operator==(const TPadCaptions&) const = default;
};
// When a pump view is the active window and the panel has an active view:
// a free view (state 8, no order) starts ("Пуск"), state 20 stops ("Стоп"),
// 21 starts or closes the receipt ("Пуск", "Чек"), 22 closes it ("Чек").
TPadCaptions PadCaptions(bool pumpViewIsActiveForm, bool hasActiveView, int viewState, bool freeView);

// ---- colours ----
// The colour sets a panel is created with (Windows colour values).
struct TPanelButtonColours {
    std::uint32_t back = 0, text = 0xFFFFFF, face = 0x800080, outline = 0x800080;
    int fillStyle = 0;  // 0 solid
};
// How a button of the panel is coloured: its outline differs for the
// "special" buttons (the face colour inverted, pen 1), the pad's Enter
// (green) and its Cancel and the transfer's "Скрыть" (orange).
enum class TButtonRole { Plain, Special, Enter, Cancel };
struct TButtonLook {
    std::uint32_t font = 0, outline = 0, back = 0, face = 0;
    int outlineWidth = 0;  // 0: the button keeps its own
    int fillStyle = 0;
    bool operator==(const TButtonLook&) const = default;
};
TButtonLook ButtonLook(const TPanelButtonColours& colours, TButtonRole role);
// The role of a pad button by its component name.
TButtonRole PadButtonRole(const std::string& componentName, bool doseTransferDisabled);

// The shop pad's discount key: while the shop window is not finishing a
// sale, sells rather than takes a return, and discounts are supported.
inline bool ShowsDiscountKey(bool finishingSale, bool saleMode, bool discountSupport)
{
    return !finishingSale && saleMode && discountSupport;
}

// The shop pad's bottom strip (payment type, ware choice, discounts, the
// key 192 and the full keyboard) spans the page less 20 pixels; its last
// row holds the keyboard button, half that width, and the key 192, two
// pixels narrower than it.
struct TShopStripWidths {
    int strip = 0, keyboard = 0, key192 = 0;
    bool operator==(const TShopStripWidths&) const = default;
};
TShopStripWidths ShopStripWidths(int pageWidth);
// The strip no longer sits 4 pixels above the page's bottom, or no longer
// has its width for this page: the pad is laid out again (after a resize).
bool ShopPadNeedsRelayout(int stripBottom, int stripWidth, int pageHeight, int pageWidth);

// A view in state 21 whose pump has given less than 0.0001 offers to move
// its dose to another fuelling point instead of the full-tank keys.
bool OffersDoseTransfer(int viewState, double dispensed);

// ---- the strips below the pad ----
// What the pad's layout needs to know about the window and its active view.
struct TPadFacts {
    bool hasActiveView = false;
    int viewState = 0;
    bool noPumpViews = false;
    bool shiftOpen = false;
    bool shortcutsOn = false;
};
struct TPadStrips {
    bool functions = false;  // the quick list and shop strip
    bool shortcuts = false;
    bool arrows = false;  // Page Up, the arrows and Page Down
    bool operator==(const TPadStrips&) const = default;
};
// Without an active view while the window shows pump views the arrows take
// the strips' place, so the operator can move among the views. Otherwise
// the shortcut strip shows when it is on; the function strip shows with an
// active view that is not in state 1, and without one only on a window
// that has no pump views while the shift is open. Of the function strip's
// keys only those with something to offer stay: the dose and sum lists
// when they hold cells, the shop while the shop storage is set up.
TPadStrips PadStrips(const TPadFacts& facts);
// The dose and sum buttons start an entry on the active view: not without
// one, nor in view state 1.
inline bool QuickListOpens(bool hasActiveView, int viewState) { return hasActiveView && viewState != 1; }

}  // namespace station::ui
