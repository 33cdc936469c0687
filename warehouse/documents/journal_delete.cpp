// The deletions the journal does itself (stock counts, postings, write-offs,
// revaluations, returns, receipts from other objects, transfers, requests)
// and the history checks they ask first.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/file_utils.h"
#include "data/firebird/ib_database.h"
#include "data/modules/warehouse_dbm.h"
#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "data/tradedocs/transfer_doc.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/documents/ware_history.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse {

namespace journal_detail {
bool RelayInProgressNow();
}

namespace {

std::string JournalNum(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

// The host's hook wins over the database. Without services or an existing relay the result is 0,
// and since the callers test moment >= start, a document of any later date then counts as one of
// the current shift.
rtl::TDateTime JournalShiftStart()
{
    if (JournalHost().CurrentShiftStart) return JournalHost().CurrentShiftStart();
    TDataServices* services = TDataServices::Instance();
    if (services == nullptr) return rtl::TDateTime(0.0);
    const TStationRelay relay = ReadStationRelay(services->Dbm());
    return relay.Exists ? relay.StartTime : rtl::TDateTime(0.0);
}

void JournalLog(const std::string& line) { core::Log(kJournalLogTag, line); }

// The re-posting banner asks again (inside the failure logging).
void AfterJournalDeletion()
{
    // An unset hook is skipped. This runs after the commit but still within the work given to
    // RunJournalDeletion, so an exception from the hook is logged and passed on like one from the
    // deletion.
    if (JournalHost().CheckReorganizingNeeded) JournalHost().CheckReorganizingNeeded();
}

// The offer to re-post now, after a deletion went through.
void AfterJournalDeletionOffer()
{
    // Called after RunJournalDeletion has returned, so an exception from this hook does not put
    // failure lines in the log.
    if (JournalHost().ReorganizeAndChangeRestsOnConfirm) JournalHost().ReorganizeAndChangeRestsOnConfirm();
}

// The differences of a kind from the common scheme.
struct TDeletionScheme {
    const char* deletedText;  // "Удален документ ..."
    const char* failedName;   // "документ ..."
    bool hackUnposting = true;
};

// The code has to be set first: LoadFromDB takes no argument that would say which document to
// read.
template <class Para>
void LoadJournalDoc(Para& doc, std::int32_t code)
{
    doc.code = code;
    doc.LoadFromDB();
}

// Line cannot be deduced from the arguments, so callers name both types. The cast is unchecked:
// Line must be the real detail type of that document. A line comes out as, for example, "-----
// товар:12 Qty:3 SelfPrice:2.5".
template <class Lines, class Line>
std::vector<std::string> JournalLineLog(const Lines& lines, const std::function<std::string(const Line&)>& values)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const auto& line = static_cast<const Line&>(lines.GetDetail(i));
        out.push_back("----- товар:" + std::to_string(line.wareCode) + values(line));
    }
    return out;
}

// Steps 2 to 5 of a deletion around the kind's own work; the failure lines
// are logged and the error passes on.
void RunJournalDeletion(const TDeletionScheme& scheme, const std::string& number,
                        const std::function<std::vector<std::string>()>& work)
{
    try {
        // The work returns its lines instead of logging them, so the heading comes first and
        // nothing is reported as deleted when the work throws.
        const std::vector<std::string> lines = work();
        JournalLog(std::string("--- ") + scheme.deletedText + ", №: " + number);
        for (const auto& line : lines) JournalLog(line);
    } catch (const std::exception& e) {
        JournalLog(std::string("--- Исключение при удалении документа: ") + e.what());
        JournalLog(std::string("--- Не удалось удалить ") + scheme.failedName + ", №: " + number);
        // Rethrown so that the caller skips its re-posting offer and DeleteMovement can restore
        // the waybill files.
        throw;
    }
}

// ---- transfer waybills ----

// A waybill file moved aside before the database part: deleted once the
// deletion is committed, put back when it is not.
struct TSetAsideWaybill {
    std::string original;
    std::string aside;
};

// Up to two folders: the common one, which is either the outbox or ioLongPath depending on the
// useOfficeForDocExchange setting, and the receiver's own exchange path if one is listed. An entry
// may be empty; DeleteMovement skips those.
std::vector<std::string> DefaultTransferFolders(std::int32_t destCode)
{
    std::vector<std::string> folders;
    TDataServices* services = TDataServices::Instance();
    if (services == nullptr) return folders;
    rtl::Variant office = rtl::Variant::Null();
    rtl::Variant ioPath = rtl::Variant::Null();
    services->Dbm().SelectValueFb("SELECT useOfficeForDocExchange FROM tradeConfig", office);
    services->Dbm().SelectValueFb("SELECT ioLongPath FROM tradeConfig", ioPath);
    if (data::BoolOf(office))
        folders.push_back(services->OutboxSubfolder());
    else
        folders.push_back(data::TextOf(ioPath));
    if (TData* module = TData::Instance()) {
        auto it = module->ExchangePaths().find(destCode);
        if (it != module->ExchangePaths().end()) folders.push_back(it->second);
    }
    return folders;
}

// Each rename reports through an error code, so one file that cannot be restored is logged and the
// others are still put back. Clearing the list makes a second call do nothing.
void PutWaybillsBack(std::vector<TSetAsideWaybill>& aside)
{
    for (auto& w : aside) {
        std::error_code ec;
        std::filesystem::rename(w.aside, w.original, ec);
        if (ec) JournalLog("--- Не удалось вернуть файл накладной " + w.original + ": " + ec.message());
    }
    aside.clear();
}

}  // namespace

// ---- history ----

bool THistoryChecker::CheckWareOpHaveHistory(std::int32_t wareCode, std::int32_t docCode,
                                             rtl::TDateTime moment) const
{
    // The hook replaces the whole check, including the exemption for the document's own
    // revaluation below.
    if (JournalHost().WareHasHistory) return JournalHost().WareHasHistory(wareCode, docCode, moment);
    if (database_ == nullptr) return false;
    TTradeObjectInfo info;
    info.database = database_;
    info.mainStore = data::MainStore();
    info.shiftOpen = journal_detail::RelayInProgressNow();
    const TWareHistory history(info, rtl::TDateTime(-1.0), wareCode);
    const std::int32_t index = history.GetHistoryIndex(moment);
    const std::int32_t size = history.GetHistorySize();
    // A negative index or the last entry counts as no later history: with five entries, index 4
    // gives false while index 2 goes on.
    if (index < 0 || index == size - 1) return false;
    // One later entry is forgiven when it is the revaluation docCode itself. With five entries and
    // index 3, entry 4 being that revaluation gives false; from index 2 two entries follow and the
    // result is true. A docCode of -1 switches the exemption off.
    if (docCode != -1 && index == size - 2) {
        const THistoryEntry& next = history.GetHistoryInfo(index + 1);
        if (next.kind == THistoryKind::Revaluation && next.docCode == docCode) return false;
    }
    return true;
}

bool DocHasHistory(data::TibcDatabase* database, const data::TTradeDocDetails& lines, std::int32_t& wareCode,
                   rtl::TDateTime moment)
{
    // Stays -1 unless a ware with later history is found. The scan stops at the first such ware,
    // so the caller can name one ware, not the full list.
    wareCode = -1;
    const THistoryChecker checker(database);
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const std::int32_t ware = lines.GetDetail(i).wareCode;
        if (checker.CheckWareOpHaveHistory(ware, -1, moment)) {
            wareCode = ware;
            return true;
        }
    }
    return false;
}

// ---- the common scheme ----

bool TJDoc::DeleteByStorage()
{
    const rtl::TDateTime moment = wasAt;
    // A document dated exactly at the shift's start belongs to the current shift.
    const bool currentShift = moment.Value() >= JournalShiftStart().Value();
    // A row without an owner gives a null database, and THistoryChecker then reports no history
    // unless the host's hook answers.
    data::TibcDatabase* database = owner_ != nullptr ? owner_->ReadDatabase() : nullptr;

    switch (GetKind()) {
    case jdInventory: {
        // Asked before the document is loaded or changed. An exception from here leaves at once,
        // without the failure lines of RunJournalDeletion.
        SliceService().ConfirmSlicesDisablingOnDocDeleting(moment);
        RunJournalDeletion({"Удален документ инвентаризации", "документ инвентаризации"}, textualNumber, [&] {
            TInventoryParaDoc doc;
            LoadJournalDoc(doc, code);
            {
                // HackSetActive is called in this code only while a THacksEnabled object lives. It
                // is declared before the transaction and therefore destroyed after it, so it
                // covers the transaction's whole life.
                data::THacksEnabled hacks;
                data::TParaTransaction tr;
                // Done while the document is still active and its rows still exist; the steps
                // after it take both away.
                data::UpdateWaresForReports(doc.GetDetails(), currentShift, true);
                doc.HackSetActive(false);
                doc.DeleteFromDB();
                doc.DeleteInOffice();
                // Set before the commit, so a committed deletion never lacks the mark that the
                // later documents need re-posting from this moment.
                SliceService().SetReorganizingNeeded(true, moment);
                tr.Commit();
            }
            // Outside the inner braces, so the transaction object is already gone when the
            // banner's check runs.
            AfterJournalDeletion();
            // The rows are deleted by now; the log lines come from the details still held in doc.
            return JournalLineLog<data::TTradeDocDetails, data::TInventoryDetail>(
                doc.GetDetails(), [](const data::TInventoryDetail& l) {
                    return " oldQty:" + JournalNum(l.oldQuantity) + " QtyDelta:" + JournalNum(l.QuantityDelta()) +
                           " newSPr:" + JournalNum(l.newSelfPrice) + " newRPr:" + JournalNum(l.newPrice);
                });
        });
        AfterJournalDeletionOffer();
        return true;
    }
    case jdReception: {
        TReceptionParaDoc doc;
        // Loaded outside the logged work, unlike the other kinds here, because the lines are
        // needed first to decide whether later documents use these wares. Only if they do is the
        // operator asked about the slices and re-posting marked.
        LoadJournalDoc(doc, code);
        std::int32_t ware = -1;
        const bool history = DocHasHistory(database, doc.GetDetails(), ware, moment);
        if (history) SliceService().ConfirmSlicesDisablingOnDocDeleting(moment);
        RunJournalDeletion({"Удален документ оприходования", "документ оприходования"}, textualNumber, [&] {
            {
                data::TParaTransaction tr;
                data::UpdateWaresForReports(doc.GetDetails(), currentShift, true);
                // The receipt is unposted through Deactivate, not by setting the flag, so this
                // case needs no THacksEnabled.
                doc.Deactivate(true);
                doc.DeleteFromDB();
                if (history) SliceService().SetReorganizingNeeded(true, moment);
                tr.Commit();
            }
            AfterJournalDeletion();
            return JournalLineLog<data::TTradeDocDetails, data::TTypicalDetail>(
                doc.GetDetails(), [](const data::TTypicalDetail& l) {
                    return " Qty:" + JournalNum(l.quantity) + " SelfPrice:" + JournalNum(l.selfPrice);
                });
        });
        return true;
    }
    case jdWriteOff: {
        SliceService().ConfirmSlicesDisablingOnDocDeleting(moment);
        RunJournalDeletion({"Удален документ списания", "документ списания"}, textualNumber, [&] {
            TWriteOffParaDoc doc;
            LoadJournalDoc(doc, code);
            {
                data::THacksEnabled hacks;
                data::TParaTransaction tr;
                data::UpdateWaresForReports(doc.GetDetails(), currentShift, true);
                doc.HackSetActive(false);
                doc.DeleteInOffice();
                doc.DeleteFromDB();
                SliceService().SetReorganizingNeeded(true, moment);
                tr.Commit();
            }
            AfterJournalDeletion();
            return JournalLineLog<data::TTradeDocDetails, data::TTypicalDetail>(
                doc.GetDetails(), [](const data::TTypicalDetail& l) {
                    return " Qty:" + JournalNum(l.quantity) + " SelfPrice:" + JournalNum(l.selfPrice);
                });
        });
        AfterJournalDeletionOffer();
        return true;
    }
    case jdProviderReturn: {
        SliceService().ConfirmSlicesDisablingOnDocDeleting(moment);
        RunJournalDeletion({"Удален документ возврата поставщику", "документ возврата поставщику"}, textualNumber,
                           [&] {
                               TProviderReturnParaDoc doc;
                               LoadJournalDoc(doc, code);
                               {
                                   data::THacksEnabled hacks;
                                   data::TParaTransaction tr;
                                   data::UpdateWaresForReports(doc.GetDetails(), currentShift, true);
                                   doc.HackSetActive(false);
                                   doc.DeleteInOffice();
                                   doc.DeleteFromDB();
                                   SliceService().SetReorganizingNeeded(true, moment);
                                   tr.Commit();
                               }
                               AfterJournalDeletion();
                               // No line details are logged for this kind, only the heading with
                               // the number.
                               return std::vector<std::string>();
                           });
        AfterJournalDeletionOffer();
        return true;
    }
    case jdInternalIncome: {
        SliceService().ConfirmSlicesDisablingOnDocDeleting(moment);
        RunJournalDeletion({"Удалён внутренний прием", "внутренний прием"}, textualNumber, [&] {
            TIntIncomeParaDoc doc;
            LoadJournalDoc(doc, code);
            {
                data::THacksEnabled hacks;
                data::TParaTransaction tr;
                // TRevaluationJDoc::Delete refuses a revaluation that has a source document, so
                // the linked one is removed here with its receipt. It goes first and within the
                // same transaction, so a single commit covers both; -1 means there is none.
                const std::int32_t revalCode = doc.GetLinkedRevalDocCode();
                if (revalCode != -1) {
                    data::TRevaluationParaDoc reval;
                    LoadJournalDoc(reval, revalCode);
                    reval.HackSetActive(false);
                    reval.DeleteInOffice();
                    reval.DeleteFromDB();
                }
                data::UpdateWaresForReports(doc.GetDetails(), currentShift, true);
                doc.HackSetActive(false);
                doc.DeleteInOffice();
                doc.DeleteFromDB();
                SliceService().SetReorganizingNeeded(true, moment);
                tr.Commit();
            }
            AfterJournalDeletion();
            return JournalLineLog<data::TTradeDocDetails, data::TIntIncomeDetail>(
                doc.GetDetails(), [](const data::TIntIncomeDetail& l) {
                    return " Qty:" + JournalNum(l.quantity) + " SelfPrice:" + JournalNum(l.selfPrice) +
                           " retPrice:" + JournalNum(l.retailPrice) + " OldRetPrice:" + JournalNum(l.oldRetPrice);
                });
        });
        AfterJournalDeletionOffer();
        return true;
    }
    case jdMovement: return DeleteMovement();
    // The qualified name calls the base version directly, without virtual dispatch, so an override
    // in a derived row class is not entered again from here.
    default: return TJDoc::Delete();
    }
}

// False means the database was not touched: either a waybill could not be set aside or the
// operator declined. An error in the database part leaves as an exception, after the waybills have
// been put back.
bool TJDoc::DeleteMovement()
{
    const rtl::TDateTime moment = wasAt;
    const bool currentShift = moment.Value() >= JournalShiftStart().Value();
    TMoveParaDoc doc;
    LoadJournalDoc(doc, code);

    // The waybill files: each found one is set aside now, deleted only once
    // the database part is committed and put back when it is not; the
    // withdrawals for the folders without the file are written after the
    // commit too, so that a failed deletion tells the receiver nothing.
    const std::string fileName = doc.docID + "." + std::to_string(doc.destObjectCode);
    // The file name is the document id with the receiver's code as extension: id 0003000000000001
    // for object 5 gives "0003000000000001.5", the form TDocScanner looks for at the receiver.
    std::vector<std::string> folders = JournalHost().TransferFolders ? JournalHost().TransferFolders(doc.destObjectCode)
                                                                     : DefaultTransferFolders(doc.destObjectCode);
    std::vector<TSetAsideWaybill> aside;
    std::vector<std::string> withdrawalFolders;
    bool failed = false;
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        const std::string dir = PathWithSeparator(folder);
        const std::string file = dir + fileName;
        std::error_code ec;
        // With an error code, exists answers false on failure, so a folder that cannot be reached
        // is treated as one without the file.
        if (std::filesystem::exists(file, ec)) {
            // The added suffix changes the extension, so a receiver's scan for ".5" no longer
            // picks the waybill up while the deletion is under way.
            TSetAsideWaybill w{file, file + ".deleting"};
            // Clears a leftover of the same name from an earlier attempt. The rename then
            // overwrites ec, so only the rename's own result decides.
            std::filesystem::remove(w.aside, ec);
            std::filesystem::rename(w.original, w.aside, ec);
            if (ec)
                failed = true;
            else
                aside.push_back(w);
        } else {
            withdrawalFolders.push_back(dir);
        }
    }
    // One waybill that cannot be moved stops the whole deletion, and those already moved in other
    // folders get their names back.
    if (failed) {
        PutWaybillsBack(aside);
        core::ShowWarning("Не удалось удалить файл накладной. Возможно файл занят другим приложением",
                          "Предупреждение");
        return false;
    }
    // Asked only when no folder held the waybill. If one folder had it and another did not, the
    // deletion goes on without a question and the second folder gets a withdrawal. On refusal
    // there is nothing to put back, as the list is empty.
    if (aside.empty() &&
        !core::WarnConfirm("Накладная не найдена. Возможно файл накладной уже доставлен получателю. Удалить документ из БД?",
                           "Подтвердите")) {
        return false;
    }

    try {
        // Inside the try, unlike in the other kinds, because the waybills are already renamed and
        // an exception from here must restore them too.
        SliceService().ConfirmSlicesDisablingOnDocDeleting(moment);
        RunJournalDeletion({"Удалён документ перемещения", "документ перемещения"}, textualNumber, [&] {
            {
                data::THacksEnabled hacks;
                data::TParaTransaction tr;
                data::UpdateWaresForReports(doc.GetDetails(), currentShift, true);
                doc.HackSetActive(false);
                doc.DeleteInOffice();
                doc.DeleteFromDB();
                SliceService().SetReorganizingNeeded(true, moment);
                tr.Commit();
            }
            AfterJournalDeletion();
            return JournalLineLog<data::TTradeDocDetails, data::TMovementDetail>(
                doc.GetDetails(), [](const data::TMovementDetail& l) {
                    return " Qty:" + JournalNum(l.quantity) + " SelfPrice:" + JournalNum(l.selfPrice) +
                           " retPrice:" + JournalNum(l.retailPrice);
                });
        });
    } catch (...) {
        // Catches everything, also what RunJournalDeletion does not log, since any exit by
        // exception has to restore the files.
        PutWaybillsBack(aside);
        throw;
    }

    for (auto& w : aside) {
        // The document is already gone from the database, so a file that cannot be deleted is
        // logged and does not fail the operation.
        if (!core::sysutil::ForcedDeleteFile(w.aside)) JournalLog("--- Не удалось удалить файл накладной " + w.aside);
    }
    const std::int32_t own =
        JournalHost().OwnTradeObject ? JournalHost().OwnTradeObject() : data::TradeObjectID();
    const std::string withdrawal =
        data::DelDocText(doc.docID, doc.destObjectCode, own, "1");
    for (const auto& dir : withdrawalFolders) {
        // The name becomes, for example, "Delete0003000000000001.5", which keeps the receiver's
        // code as extension. Truncation replaces a withdrawal of the same name left there before.
        std::ofstream out(dir + "Delete" + fileName, std::ios::binary | std::ios::trunc);
        out << withdrawal;
        if (!out) JournalLog("--- Не удалось записать файл отзыва накладной " + dir + "Delete" + fileName);
    }
    AfterJournalDeletionOffer();
    return true;
}

bool TRevaluationJDoc::Delete()
{
    // A revaluation made by a receipt or a stock count is refused before anything is asked or
    // loaded.
    if (hasSource) {
        core::ShowWarning("Нельзя удалить переоценку, так как она связана с другим документом прихода или "
                          "инвентаризации",
                          "Предупреждение");
        return false;
    }
    const rtl::TDateTime moment = wasAt;
    const bool currentShift = moment.Value() >= JournalShiftStart().Value();
    SliceService().ConfirmSlicesDisablingOnDocDeleting(moment);
    data::TRevaluationParaDoc doc;
    LoadJournalDoc(doc, code);
    std::int32_t ware = -1;
    // Later use of any of the wares refuses the deletion here, whereas a receipt in
    // DeleteByStorage goes ahead and marks re-posting. The ware found is named in the warning.
    if (DocHasHistory(Owner() != nullptr ? Owner()->ReadDatabase() : nullptr, doc.GetDetails(), ware, moment)) {
        core::ShowWarning("Удаление документа невозможно, товар " + GetWareInfo(ware) +
                              " участвует в более поздних документах.",
                          "Предупреждение");
        return false;
    }
    RunJournalDeletion({"Удален документ переоценки", "документ переоценки"}, textualNumber, [&] {
        data::TParaTransaction tr;
        // Reached only when the check above found no later entry for these wares, so the slices
        // after the moment are disabled and no re-posting is marked or offered.
        SliceService().DisableSlicesAfter(moment);
        data::UpdateWaresForReports(doc.GetDetails(), currentShift, true);
        doc.Deactivate(true);
        doc.DeleteFromDB();
        tr.Commit();
        return JournalLineLog<data::TTradeDocDetails, data::TRevaluationDetail>(
            doc.GetDetails(), [](const data::TRevaluationDetail& l) {
                return " Qty:" + JournalNum(l.quantity) + " OldPrice:" + JournalNum(l.oldPrice.ToDouble()) +
                       " NewPrice:" + JournalNum(l.newPrice.ToDouble());
            });
    });
    return true;
}

// A request is deleted without the shift, slice, report and re-posting steps of the other kinds.
// It also bypasses RunJournalDeletion, so it writes no journal log lines and an exception goes
// straight to the caller.
bool TRequestJDoc::Delete()
{
    TRequestParaDoc doc;
    LoadJournalDoc(doc, code);
    data::TParaTransaction tr;
    doc.Deactivate(true);
    doc.DeleteFromDB();
    doc.DeleteInOffice();
    tr.Commit();
    return true;
}

}  // namespace warehouse
