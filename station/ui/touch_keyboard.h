// TKeyBoardFrm: the on-screen keyboards of a touch workstation, the floating
// full keyboard (kind 0) and the pump pad (kind 6), whose keys become key
// events for whatever widget has the focus without ever taking it.
//
// Keys stay inside the program: a key button queues strokes (keyboard_logic),
// the key-press thread lets one through every 50 ms, and the main thread
// posts it as a key event to the focused widget. The key windows never take
// the focus (their buttons refuse it and the floating keyboard shows without
// activating), so the touched window keeps it. The RU/EN layout is the
// keyboard's own state.
#pragma once

#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "station/ui/keyboard_logic.h"
#include "station/ui/touch_panel_logic.h"

class QLabel;
class QStackedWidget;

namespace ui {
class TNRMultiColList;
class TNRTouchButton;
}  // namespace ui

namespace station::ui {

// What the panels ask of the operator window (the classic one implements
// it); only what the pump pad uses.
class IKeyboardHost {
public:
    virtual ~IKeyboardHost() = default;
    // "dose" or "cost": what the active pump view is entering.
    virtual std::string GetEntryField() = 0;
    // The active pump view's state and what its pump gave; false when there
    // is no active view.
    virtual bool GetActivePumpView(int& viewState, bool& free, double& dispensed) = 0;
    // A pump view is the active window.
    virtual bool PumpViewIsActiveForm() = 0;
    virtual bool HasNoPumpViews() = 0;
    // The active view's fuelling point, 0 without one: a change closes the
    // menu panel.
    virtual int ActivePointNumber() { return 0; }
    // "view number:caption" for every other free view that can take the
    // active view's dose.
    virtual std::vector<std::string> FillTransferTargets() = 0;
    // The fuel choice panel: the active view's fuels ("ProductName" as the
    // caption, "ChoiceChar" as the key), the key of its current fuel (-1
    // without an active view) and choosing one.
    struct TFuelChoice {
        std::string caption;
        int key = 0;
        bool operator==(const TFuelChoice&) const = default;
    };
    virtual std::vector<TFuelChoice> GetFuelChoices() { return {}; }
    virtual int GetCurrentFuelKey() { return -1; }
    virtual void ChooseFuel(int key) {}
    // A shortcut key: a sale line of the ware group in the shop sale
    // window. Nothing until a window that sells wares answers it.
    virtual void StartWareGroupSale(int groupCode) {}
    // The controls that show the active view's dose and cost: a touch on
    // them starts that entry on the view. Null without an active view.
    virtual QWidget* GetDoseDisplay() { return nullptr; }
    virtual QWidget* GetCostDisplay() { return nullptr; }
    // The active pump view itself, which takes the shop key's stroke.
    virtual QWidget* GetActivePumpViewWidget() { return nullptr; }
    // The shift of this workstation is open.
    virtual bool ShiftOpen() { return false; }
    // The shop storage is set up, so the shop key has a window to open.
    virtual bool ShopStorageReady() { return false; }
    // The shop key on a window without pump views: the shop sale window
    // for a sale. Nothing until a window that sells wares answers it.
    virtual void ShowWareSell() {}
    // Where the floating keyboard opens on this workstation, and where it
    // was dragged to.
    virtual TKeyboardPosition FloatingKeyboardPlace() { return {}; }
    virtual void FloatingKeyboardMoved(int left, int top) {}
};

// A virtual-key code as a Qt key and its text for the layout and Shift.
struct TQtKey {
    int key = 0;
    QString text;
    bool keypad = false;
};
TQtKey VkToQtKey(int vk, bool shift, bool russian, bool caps);

class TKeyBoardFrm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFloating = 0, kPumpPad = 6, kShopPad = 9;
    // runThread false: the owner (a test) steps the queue itself.
    TKeyBoardFrm(int kind, QWidget* parent = nullptr, bool runThread = true);
    ~TKeyBoardFrm() override;

    int Kind() const { return kind_; }
    TKeyQueue& Queue() { return queue_; }
    TKeyHandler& Handler() { return handler_; }
    // The key button of that component name ("Vk_081Ru_201"), or null.
    ::ui::TNRTouchButton* Key(const std::string& name) const;
    ::ui::TNRTouchButton* KeyOf(int vk) const;

    bool Russian() const { return russian_; }
    void SetRussian(bool russian);
    // Captions for the layout and Shift.
    void Relabel();
    // The floating keyboard's sticky keys show whether they are down, Caps
    // Lock whether it is on.
    void ShowModifierStates();
    // The floating keyboard shows only its top strip while minimised.
    bool Minimised() const { return minimised_; }
    void SetMinimised(bool minimised);

    // Strokes dropped because the queue was full (also logged and beeped).
    int Dropped() const { return dropped_; }

    // ---- the pump pad (kind 6 and its states 7 and 8) ----
    void SetHost(IKeyboardHost* host) { host_ = host; }
    // The quick doses and sums of the settings.
    void SetQuickLists(std::vector<std::string> doses, std::vector<std::string> sums);
    // The shortcut strip: its buttons in order get the groups' codes and
    // captions until either runs out; the rest are removed, and without
    // shortcuts the strip is hidden.
    void SetShortcuts(bool show, const std::vector<std::pair<int, std::string>>& groups);
    // 6 the pad, 7 the quick list, 8 the dose transfer.
    void SwitchTo(int kind);
    // The periodic state check (every 200 ms from the panel's timer).
    void CheckState();
    // The height the pad's rows have now (0 before the first check).
    int RowHeight() const { return rowHeight_; }
    ::ui::TNRMultiColList* QuickList() const { return quickList_; }
    ::ui::TNRMultiColList* TransferList() const { return transferList_; }
    ::ui::TNRTouchButton* Button(const char* objectName) const;
    // The shop pad: "Скидки" only while the shop window sells (not
    // returns), is not finishing a sale and discounts are supported.
    void SetShopState(bool finishingSale, bool saleMode, bool discountSupport);
    // The strip above the pump pad shows the full keyboard and TAB (after
    // a swipe over it) rather than "/", "*" and "-".
    bool SwitchStripShown() const { return stripSwipe_.SwitchShown(); }
    // Colours every button of the pad from the panel's colour set.
    void SetColours(const TPanelButtonColours& colours, bool doseTransferDisabled);
    // How a later step is run (the transfer's F-key after Backspace waits
    // 500 ms); a test runs it at once.
    std::function<void(int ms, std::function<void()>)> Later;
    // Where the floating keyboard was dragged to (stored per workstation).
    std::function<void(int left, int top)> OnMoved;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void BuildFloating();
    void BuildPad();
    void QuickCellClicked(int index);
    // The pad's rows share the page's height (PadRowHeight).
    void ApplyRowHeight();
    // Which strips show below the pad and which function keys they hold.
    void ApplyStrips(bool hasView, int viewState);
    // The dose (sum) key: the entry starts on the view and its quick list
    // shows.
    void QuickListClicked(bool cost);
    // The shop key: the numpad plus to the active view, or the shop sale
    // window on a window without pump views.
    void ShopKeyClicked();
    void TransferCellClicked(int index);
    // The strip above the pump pad the last swipe chose.
    void ShowTopStrip();
    // The shop pad: a relayout when its bottom strip is out of place, and
    // the relayout itself (the strip's and its last row's widths).
    void CheckShopPadPlace();
    void LayOutShopPad();
    ::ui::TNRTouchButton* AddKey(QWidget* row, const std::string& name, const QString& caption, int width);
    void Inject(const TKeyEvent& e);
    void RunThread();

    int kind_;
    TKeyQueue queue_;
    TKeyHandler handler_{queue_};
    std::map<std::string, ::ui::TNRTouchButton*> keys_;
    bool russian_ = false, minimised_ = false;
    // The injected modifiers, as the focused widget should see them.
    Qt::KeyboardModifiers modifiers_;
    int dropped_ = 0;
    IKeyboardHost* host_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::vector<QWidget*> padRows_;
    int rowHeight_ = 0;
    ::ui::TNRMultiColList* quickList_ = nullptr;
    ::ui::TNRMultiColList* transferList_ = nullptr;
    QLabel* noTransfer_ = nullptr;
    std::vector<std::string> doses_, sums_;
    bool shortcutsOn_ = false;
    std::string filledWith_;  // the entry field the quick list shows
    TEnterSwipe enterSwipe_;
    TStripSwipe stripSwipe_;
    bool swiped_ = false;
    QWidget* charStrip_ = nullptr;    // NumPadCharactersPnl
    QWidget* switchStrip_ = nullptr;  // TopSwitchPnl
    QWidget* shopStrip_ = nullptr;    // MagEntryBottomPnl
    QWidget* padPage_ = nullptr;
    bool relayout_ = false;
    std::uint32_t enterText_ = 0x000000;
    void ShowEnterFlag();
    // Dragging the floating keyboard.
    bool dragging_ = false, moved_ = false;
    QPoint dragFrom_;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

// Opens the floating full keyboard (closing one that is open) and answers
// it; FloatingKeyboard is the one open now, or null. With a host it opens
// where the host keeps it and tells the host where it was dragged to; the
// host outlives it.
TKeyBoardFrm* OpenFloatingKeyboard(IKeyboardHost* host = nullptr);
TKeyBoardFrm* FloatingKeyboard();

}  // namespace station::ui
