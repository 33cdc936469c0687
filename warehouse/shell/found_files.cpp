/*
 * Turns the loader's notices into hints and runs what a hint opens. TemplateFound is the entry: a
 * deletion notice goes straight to DoDeleteIntComing, while other accepted notices store their
 * file in pendingFile_ and show a hint whose action calls DoSelectTemplate or DoInventory.
 * hintShowing_ lets one hint through at a time, and internalComingActive_ holds back kind 1 while
 * a receipt is being entered. The actions reset their state through WithCleanup and wake the
 * loader last, so notices that follow meet the reset state.
 */
#include "warehouse/shell/found_files.h"

#include <utility>

#include "warehouse/shell/document_editors_seam.h"

namespace warehouse {
namespace {

constexpr THintRow kHintRows[] = {
    {0, "Обнаружен шаблон переоценки", true, THintAction::SelectTemplate},
    {1, "Обнаружены новые входящие накладные", false, THintAction::SelectTemplate},
    {3, "Обнаружен шаблон инвентаризации", true, THintAction::Inventory},
    {5, "Обнаружен шаблон заявки", false, THintAction::SelectTemplate},
    {6, "Обнаружен шаблон прихода от поставщика", false, THintAction::SelectTemplate},
};

// Handled before the table lookup, which is why kHintRows has no row for it.
constexpr std::int32_t kDeletionNotice = 4;

// The folder of a file with its separator.
std::string FolderOf(const std::string& file)
{
    // "C:\in\a.xml" gives "C:\in\"; a bare "a.xml" gives an empty string.
    const std::size_t cut = file.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : file.substr(0, cut + 1);
}

// Runs the cleanup however the action ends (the action's own "finally").
template <class Action, class Cleanup>
void WithCleanup(Action action, Cleanup cleanup)
{
    // The cleanup runs once on either path; after a throw the action's exception then goes on to
    // the caller.
    try {
        action();
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

}  // namespace

const THintRow* HintRowForKind(std::int32_t kind)
{
    for (const THintRow& row : kHintRows)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

std::string DeleteIntComingQuestion(const std::string& noticeDocNumber, const std::string& receiptNumber,
                                    const std::string& objectName)
{
    return "Документ №" + noticeDocNumber + " на основе которого был создан внутренний приход №" + receiptNumber +
           " был удален на объекте " + objectName + ". Удалить внутренний приход №" + receiptNumber + "?";
}

TFoundFiles::TFoundFiles(IMainWindowView& view, IMainWindowData& data, std::function<void()> wakeLoader)
    : view_(view), data_(data), wakeLoader_(std::move(wakeLoader))
{
}

void TFoundFiles::Clear()
{
    // Resets the hint's state only: configuring_ and internalComingActive_ stay, the view is not
    // told and the loader is not woken.
    pendingFile_.clear();
    hintShowing_ = false;
}

void TFoundFiles::TemplateFound(TTemplateNotice& notice)
{
    if (configuring_ || hintShowing_)
        return;
    if (notice.kind == kDeletionNotice) {
        const std::int32_t receipt = data_.IntComingBySourceDoc(notice.docId);
        // The notice file goes even when no receipt was found (-1), the user said no or the action
        // threw.
        WithCleanup([&] {
            if (receipt != -1)
                DoDeleteIntComing(notice.fileName, receipt);
        },
                    [&] { data_.DeleteFile(notice.fileName); });
        return;
    }
    const THintRow* row = HintRowForKind(notice.kind);
    if (!row)
        return;
    if (row->onlyWithoutPending && !pendingFile_.empty())
        return;
    // The flag is tested first, which spares the lookup while a receipt is being entered.
    if (notice.kind == 1 && (internalComingActive_ || data_.IntComingBySourceDoc(notice.docId) != -1))
        return;
    pendingFile_ = notice.fileName;
    hintShowing_ = true;
    notice.stop = true;
    std::function<void()> action;
    if (row->action == THintAction::Inventory)
        action = [this] { DoInventory(); };
    else
        action = [this] { DoSelectTemplate(); };
    // With a window height of 600 the hint stands at y = 536. The action captures this, so the
    // object must outlive the hint.
    view_.ShowHint(row->text, kHintX, view_.WindowHeight() - kHintBottomOffset, std::move(action));
}

void TFoundFiles::DoSelectTemplate()
{
    data_.EnsureRelayOpened();
    WithCleanup([&] {
        view_.HideHint();
        DocumentEditors().SelectTemplateFromFolder(FolderOf(pendingFile_));
    },
                [&] {
                    // Cleared only now, so TemplateFound ignores notices while the picker is open;
                    // DoInventory clears it up front instead.
                    hintShowing_ = false;
                    pendingFile_.clear();
                    Wake();
                });
}

void TFoundFiles::DoInventory()
{
    hintShowing_ = false;
    data_.EnsureRelayOpened();
    WithCleanup([&] {
        view_.HideHint();
        DocumentEditors().ShowInventory(pendingFile_);
    },
                [&] {
                    pendingFile_.clear();
                    Wake();
                });
}

void TFoundFiles::DoInternalComing()
{
    hintShowing_ = false;
    data_.EnsureRelayOpened();
    // Set after EnsureRelayOpened, so a throw there cannot leave the flag on and keep kind 1 hints
    // away.
    internalComingActive_ = true;
    WithCleanup([&] {
        view_.HideHint();
        DocumentEditors().ShowInternalIncome();
    },
                [&] {
                    internalComingActive_ = false;
                    Wake();
                });
}

void TFoundFiles::DoDeleteIntComing(const std::string& noticeFile, std::int32_t receiptCode)
{
    IDocumentEditors& editors = DocumentEditors();
    const std::optional<TDeletedIntComing> deleted = editors.ReadDeletedIntComing(noticeFile, receiptCode);
    if (!deleted)
        return;
    std::string objectName;
    // An object without a known name is shown by its code, for instance <17>.
    if (std::optional<std::string> name = data_.TradeObjectName(deleted->tradeObject))
        objectName = *name;
    else
        objectName = "<" + std::to_string(deleted->tradeObject) + ">";
    if (!view_.Confirm(DeleteIntComingQuestion(deleted->noticeDocNumber, deleted->receiptNumber, objectName),
                       "Подтвердите"))
        return;
    try {
        editors.DeleteIntComing(receiptCode);
    } catch (const std::exception& e) {
        // The user said yes: a receipt that stays is told, never kept quiet.
        view_.ShowError("Не удалось удалить внутренний приход №" + deleted->receiptNumber + ":\r\n" + e.what(),
                        "Ошибка");
    }
}

}  // namespace warehouse
