// Pending top-ups read for a terminal driver (see delayed_additions.h).
#include "station/cards/delayed_additions.h"

#include "core/base/runtime/log.h"
#include "data/db/db_adapter.h"
#include "core/office/topup_codes.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

std::string Text(data::TArrayRecordSet& rows, const char* field)
{
    if (!rows.HasField(field) || rows.GetFieldIsNull(rtl::Variant(field))) return {};
    return rtl::VarToStr(rows.GetFieldValue(rtl::Variant(field)));
}

bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

void KeepUndecoded(const char* table, std::int32_t recId, const std::exception& e)
{
    core::Log("APP", std::string("Отложенное пополнение не прочитано и оставлено (") + table +
                         ", RecID " + std::to_string(recId) + "): " + e.what());
}

}  // namespace

void DeleteDelayedRows(data::TDbAdapter& db, const std::string& table, const std::vector<std::int32_t>& ids)
{
    for (std::int32_t id : ids) db.ExecSQL("delete from " + table + " where RecID = " + std::to_string(id));
}

std::vector<TDelayedCardEntry> LoadDelayedCardAdditions(data::TDbAdapter& db, std::int32_t accountNumber,
                                                        std::int32_t lastAppliedId, rtl::TDateTime now,
                                                        bool closing)
{
    std::vector<TDelayedCardEntry> found;
    std::vector<std::int32_t> spent;
    auto rows = db.OpenRecordSet("select * from DelayedCardAdds where AccountNumber = " + std::to_string(accountNumber));
    if (rows) rows->Rewind();
    while (rows && rows->FetchNext()) {
        const std::int32_t recId = rtl::VarToInt(rows->GetFieldValue(rtl::Variant("RecID")));
        if (recId <= lastAppliedId) {
            spent.push_back(recId);
            continue;
        }
        if (rows->HasField("EndDate") && !rows->GetFieldIsNull(rtl::Variant("EndDate"))) {
            const rtl::TDateTime end = rows->GetDateTimeFieldValue(rtl::Variant("EndDate"));
            if (end.Value() != 0 && end < now) {
                spent.push_back(recId);
                continue;
            }
        }
        const std::string shortForm = Text(*rows, "AddData");
        const bool longForm = Blank(shortForm);
        try {
            const core::TDelayedCardAdd add =
                core::DecodeDelayedCardAdd(longForm ? Text(*rows, "AddDataEx") : shortForm, longForm);
            found.push_back({recId, add.goodsCode, add.Amount()});
        } catch (const core::ETopUpCodeError& e) {
            KeepUndecoded("DelayedCardAdds", recId, e);
        }
    }
    rows.reset();
    if (!closing) DeleteDelayedRows(db, "DelayedCardAdds", spent);
    return found;
}

std::vector<TDelayedBonusEntry> LoadDelayedBonusAdditions(data::TDbAdapter& db, std::int32_t accountNumber,
                                                          std::int32_t lastGlobalId, bool closing)
{
    std::vector<TDelayedBonusEntry> found;
    std::vector<std::int32_t> spent;
    auto rows = db.OpenRecordSet("select RecID, GlobalID, AccountNumber, AddData from DelayedBonusAdds "
                                 "where AccountNumber = " +
                                 std::to_string(accountNumber));
    if (rows) rows->Rewind();
    while (rows && rows->FetchNext()) {
        const std::int32_t recId = rtl::VarToInt(rows->GetFieldValue(rtl::Variant("RecID")));
        const std::int32_t globalId = rtl::VarToInt(rows->GetFieldValue(rtl::Variant("GlobalID")));
        if (!(globalId > lastGlobalId || globalId == -1)) {
            spent.push_back(recId);
            continue;
        }
        try {
            found.push_back({recId, globalId, core::DecodeDelayedBonusAdd(Text(*rows, "AddData"))});
        } catch (const core::ETopUpCodeError& e) {
            KeepUndecoded("DelayedBonusAdds", recId, e);
        }
    }
    rows.reset();
    if (!closing) DeleteDelayedRows(db, "DelayedBonusAdds", spent);
    return found;
}

}  // namespace station
