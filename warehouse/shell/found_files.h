// The document files the templates loader finds in the drafts and exchange
// folders, as the main window announces them: one hint at a time at the
// window's lower left, whose double click opens the file's picker or
// editor. While a hint shows (or the configuration dialog is open) further
// notices are ignored; the loader offers them again once woken after the
// hint's action. A deletion notice (a withdrawn transfer) instead asks
// whether the receipt made from it is deleted, and the notice file goes.
//
// The hints by the notice's kind:
//
//   kind  when                                   text                                        action
//   0     no pending file                        "Обнаружен шаблон переоценки"               SelectTemplate
//   1     no receipt being entered, none made    "Обнаружены новые входящие накладные"        SelectTemplate
//   3     no pending file                        "Обнаружен шаблон инвентаризации"           Inventory
//   5     always                                 "Обнаружен шаблон заявки"                   SelectTemplate
//   6     always                                 "Обнаружен шаблон прихода от поставщика"    SelectTemplate
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "warehouse/shell/main_window_ports.h"
#include "warehouse/shell/templates_loader_seam.h"

namespace warehouse {

enum class THintAction { SelectTemplate, Inventory };

struct THintRow {
    std::int32_t kind;
    const char* text;
    bool onlyWithoutPending;
    THintAction action;
};

// The row of a kind; nullptr for kinds without a hint (2, 4 and others).
const THintRow* HintRowForKind(std::int32_t kind);

inline constexpr int kHintX = 32;
inline constexpr int kHintBottomOffset = 64;

// The question about a receipt whose source document was withdrawn.
std::string DeleteIntComingQuestion(const std::string& noticeDocNumber, const std::string& receiptNumber,
                                    const std::string& objectName);

class TFoundFiles {
public:
    // wakeLoader: lets the templates loader scan again.
    TFoundFiles(IMainWindowView& view, IMainWindowData& data, std::function<void()> wakeLoader);

    // The loader's notice (main thread).
    void TemplateFound(TTemplateNotice& notice);

    void DoSelectTemplate();
    void DoInventory();
    // The menu's "Прием с другого объекта".
    void DoInternalComing();
    void DoDeleteIntComing(const std::string& noticeFile, std::int32_t receiptCode);

    void SetConfiguring(bool configuring) { configuring_ = configuring; }
    bool Configuring() const { return configuring_; }
    bool HintShowing() const { return hintShowing_; }
    const std::string& PendingFile() const { return pendingFile_; }
    bool InternalComingActive() const { return internalComingActive_; }
    void Clear();
    // The drafts browser closed: further hints may show.
    void DraftsBrowserClosed() { hintShowing_ = false; }

private:
    void Wake()
    {
        if (wakeLoader_) wakeLoader_();
    }

    IMainWindowView& view_;
    IMainWindowData& data_;
    std::function<void()> wakeLoader_;
    std::string pendingFile_;
    bool hintShowing_ = false;
    bool configuring_ = false;
    bool internalComingActive_ = false;
};

}  // namespace warehouse
