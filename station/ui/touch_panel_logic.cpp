// Touch panel settings and pad captions (see touch_panel_logic.h).
#include "station/ui/touch_panel_logic.h"

#include <algorithm>

#include "core/base/runtime/log.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace station::ui {

namespace {

bool IsTrue(const rtl::Variant& v) { return !v.IsNull() && rtl::VarToInt(v) != 0; }

}  // namespace

TTouchPanelSettings ReadTouchPanelSettings(db::IDeskConnection& connection, int wsid)
{
    TTouchPanelSettings s;
    try {
        const db::TDeskRows common = connection.Query("SELECT ApplyToAll FROM TouchScrSettings WHERE WSID = 0");
        const int row = !common.Rows.empty() && IsTrue(common.Rows[0][0]) ? 0 : wsid;
        const db::TDeskRows shortcuts =
            connection.Query("SELECT ShowShortcuts FROM TouchScrSettings WHERE WSID = ?", {rtl::Variant(row)});
        s.showShortcuts = !shortcuts.Rows.empty() && IsTrue(shortcuts.Rows[0][0]);
        const db::TDeskRows quick = connection.Query(
            "SELECT Dose, Cost FROM AbundantQuantity WHERE (WSID = ?) AND (ManualSet = 1)", {rtl::Variant(row)});
        for (auto it = quick.Rows.rbegin(); it != quick.Rows.rend(); ++it) {
            if (!(*it)[0].IsNull()) s.doses.push_back(rtl::FloatToStr(rtl::VarToDouble((*it)[0])) + " Лит.");
            if (!(*it)[1].IsNull()) s.sums.push_back(rtl::FloatToStr(rtl::VarToDouble((*it)[1])) + " Руб.");
        }
        if (s.showShortcuts) {
            const db::TDeskRows groups =
                connection.Query("SELECT GroupCode, HotkeyOnSale FROM WareGroups WHERE HotkeyOnSale <> ''");
            for (const auto& g : groups.Rows)
                if (!g[0].IsNull()) s.shortcuts.emplace_back(rtl::VarToInt(g[0]), rtl::VarToStr(g[1]));
        }
    } catch (const std::exception& e) {
        core::Log(2, "TouchPanel", std::string("Настройки сенсорной панели не прочитаны: ") + e.what());
        s = {};
    }
    return s;
}

TKeyboardPosition ReadKeyboardPosition(db::IDeskConnection& connection, int wsid)
{
    TKeyboardPosition p;
    try {
        const db::TDeskRows r = connection.Query(
            "SELECT KBLeft, KBTop, KBMinimized FROM TouchScrSettings WHERE WSID = ?", {rtl::Variant(wsid)});
        if (r.Rows.empty()) return p;
        const auto& row = r.Rows[0];
        p.left = row[0].IsNull() ? 0 : rtl::VarToInt(row[0]);
        p.top = row[1].IsNull() ? 0 : rtl::VarToInt(row[1]);
        p.minimised = IsTrue(row[2]);
    } catch (const std::exception& e) {
        core::Log(2, "TouchPanel", std::string("Положение клавиатуры не прочитано: ") + e.what());
    }
    return p;
}

void WriteKeyboardPosition(db::IDeskConnection& connection, int wsid, int left, int top)
{
    try {
        connection.Query("UPDATE TouchScrSettings SET KBLeft = ? WHERE WSID = ?",
                         {rtl::Variant(left), rtl::Variant(wsid)});
        connection.Query("UPDATE TouchScrSettings SET KBTop = ? WHERE WSID = ?",
                         {rtl::Variant(top), rtl::Variant(wsid)});
    } catch (const std::exception& e) {
        // A keyboard that cannot keep its place still works.
        core::Log(2, "TouchPanel", std::string("Положение клавиатуры не сохранено: ") + e.what());
    }
}

TPadCaptions PadCaptions(bool pumpViewIsActiveForm, bool hasActiveView, int viewState, bool freeView)
{
    TPadCaptions c;
    if (!pumpViewIsActiveForm || !hasActiveView) return c;
    if (freeView) {
        c.enter = "Пуск";
    } else if (viewState == 20) {
        c.cancel = "Стоп";
    } else if (viewState == 21) {
        c.enter = "Пуск";
        c.cancel = "Чек";
    } else if (viewState == 22) {
        c.enter = "Чек";
    }
    return c;
}

TButtonLook ButtonLook(const TPanelButtonColours& c, TButtonRole role)
{
    TButtonLook look{c.text, c.outline, c.back, c.face, 0, c.fillStyle};
    switch (role) {
        case TButtonRole::Plain:
            break;
        case TButtonRole::Special:
            look.outline = (c.face ^ 0xFFFFFFu) & 0xFFFFFFu;
            look.outlineWidth = 1;
            break;
        case TButtonRole::Enter:
            look.outline = 0x00FF00;
            break;
        case TButtonRole::Cancel:
            look.outline = 0x0080FF;
            break;
    }
    return look;
}

TButtonRole PadButtonRole(const std::string& name, bool doseTransferDisabled)
{
    if (name == "pumpVK_013" || name.rfind("Vk_013", 0) == 0) return TButtonRole::Enter;
    if (name.rfind("Vk_027", 0) == 0 || name == "FuelChOverExitBtn") return TButtonRole::Cancel;
    // "/", "*", "-", backspace, the full-tank and fact keys, Alt+Enter, the
    // arrows, the keyboard and TAB keys, and the dose transfer unless off.
    static const char* const special[] = {"Vk_111",      "Vk_106",      "Vk_109",       "Vk_107",        "Vk_008",
                                          "Vk_009",      "Vk_033",      "Vk_034",       "Vk_037",        "Vk_038",
                                          "Vk_039",      "Vk_040",      "Vk_045",       "MagVk_045",     "MagVk_106",
                                          "MagVk_107",   "MagVk_109",   "FactBtn",
                                          "FullTankBtn", "AltEnterBtn", "keyboardBtn3", "MagKeyboardBtn"};
    for (const char* s : special)
        if (name.rfind(s, 0) == 0) return TButtonRole::Special;
    if (name == "changeOverBtn" && !doseTransferDisabled) return TButtonRole::Special;
    return TButtonRole::Plain;
}

TShopStripWidths ShopStripWidths(int pageWidth)
{
    TShopStripWidths w;
    w.strip = std::max(0, pageWidth - 20);
    w.keyboard = w.strip / 2;
    w.key192 = std::max(0, w.keyboard - 2);
    return w;
}

bool ShopPadNeedsRelayout(int stripBottom, int stripWidth, int pageHeight, int pageWidth)
{
    return stripBottom != pageHeight - 4 || stripWidth != ShopStripWidths(pageWidth).strip;
}

bool OffersDoseTransfer(int viewState, double dispensed) { return viewState == 21 && dispensed < 0.0001; }

TPadStrips PadStrips(const TPadFacts& f)
{
    TPadStrips s;
    if (!f.hasActiveView && !f.noPumpViews) {
        s.arrows = true;
        return s;
    }
    s.shortcuts = f.shortcutsOn;
    s.functions = f.hasActiveView && f.viewState != 1 ? true : f.noPumpViews && f.shiftOpen;
    return s;
}

}  // namespace station::ui
