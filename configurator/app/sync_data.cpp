#include "configurator/app/sync_data.h"

#include <set>
#include <string>
#include <vector>

#include "configurator/app/change_marks.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "data/db/db_adapter.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;

namespace {

constexpr const char* kTag = "SYNC";

bool IsNull(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }

// The rows of a query as integers (null as def).
std::vector<std::vector<int>> Rows(const std::string& sql, int def = 0)
{
    std::vector<std::vector<int>> rows;
    auto rs = dbx::OpenRecordSet(sql);
    for (std::int32_t r = 0; r < rs->GetRowCount(); ++r) {
        std::vector<int> row;
        for (std::int32_t c = 0, n = rs->GetFieldCount(); c < n; ++c) {
            const rtl::Variant v = rs->GetRowFieldByIndexOrName(r, rtl::Variant(c));
            row.push_back(IsNull(v) ? def : rtl::VarToInt(v));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The runs of digits of a further tank list.
std::set<int> DigitRuns(const std::string& text)
{
    std::set<int> numbers;
    std::string run;
    for (char c : text + ' ') {
        if (c >= '0' && c <= '9') {
            run += c;
        } else if (!run.empty()) {
            if (run.size() <= 9)
                numbers.insert(std::stoi(run));
            run.clear();
        }
    }
    return numbers;
}

struct PumpRow {
    int pumpNo = 0, tankNo = 0;
    std::string extra;
};

std::vector<PumpRow> Pumps()
{
    std::vector<PumpRow> pumps;
    auto rs = dbx::OpenRecordSet("SELECT PumpNo, TankNo, ExtraTankNumbersEx FROM pumps ORDER BY PumpNo");
    for (std::int32_t r = 0; r < rs->GetRowCount(); ++r) {
        PumpRow p;
        const rtl::Variant no = rs->GetRowFieldByIndexOrName(r, rtl::Variant(0));
        const rtl::Variant tank = rs->GetRowFieldByIndexOrName(r, rtl::Variant(1));
        const rtl::Variant extra = rs->GetRowFieldByIndexOrName(r, rtl::Variant(2));
        if (IsNull(no))
            continue;
        p.pumpNo = rtl::VarToInt(no);
        p.tankNo = IsNull(tank) ? 0 : rtl::VarToInt(tank);
        p.extra = IsNull(extra) ? std::string() : rtl::VarToStr(extra);
        pumps.push_back(std::move(p));
    }
    return pumps;
}

// The statistics row of a pump moves to its new tank (and the sales stop
// matching) unless the old tank is one of its further tanks.
bool PumpLeavesItsTank(const PumpRow& p, int statTank) { return !DigitRuns(p.extra).count(statTank); }

}  // namespace

bool TSyncData::WouldDeleteSales() const
{
    if (viewOnly_ || marks_.ShiftOpen())
        return false;
    if (!marks_.ShiftSalesValid())
        return true;
    for (const PumpRow& p : Pumps())
        for (const auto& stat : Rows("SELECT TankNo FROM pumpstat WHERE PumpNo = " + std::to_string(p.pumpNo)))
            if (stat[0] != p.tankNo && PumpLeavesItsTank(p, stat[0]))
                return true;
    return !Rows("SELECT ProductCode FROM prodstat WHERE ProductCode NOT IN (SELECT ProductCode FROM tanks WHERE "
                 "ProductCode IS NOT NULL)")
                .empty();
}

bool TSyncData::SyncStatTables()
{
    if (viewOnly_)
        return true;
    if (WouldDeleteSales() && !core::WConfirm(kSalesWillBeDeletedText, "Подтвердите", false)) {
        core::Log(kTag, "Выравнивание статистики отложено: удаление продаж последней смены не подтверждено");
        return false;
    }
    AlignCrewRows();
    if (marks_.ShiftOpen())
        return true;
    AlignTanks();
    AlignPumps();
    AlignProducts();
    if (!marks_.ShiftSalesValid()) {
        for (const char* sql : {"delete from output", "delete from waresell", "delete from warechecks",
                                "delete from acctrans", "delete from input"})
            if (dbx::TableExists(std::string(sql).substr(12)))
                dbx::ExecSQL(sql);
        core::Log(kTag, "Продажи последней смены удалены после изменения конфигурации");
        core::WWarn(kSalesDeletedText, "Предупреждение");
    }
    return true;
}

void TSyncData::AlignCrewRows()
{
    const auto count = Rows("SELECT RelayCount FROM afscfg");
    const int wanted = count.empty() ? 0 : count[0][0];
    int have = dbx::SelectInt("SELECT COUNT(*) FROM relcomp", 0);
    for (; have < wanted; ++have)
        dbx::ExecSQL("INSERT INTO relcomp (FirstOp) VALUES (NULL)");
    if (have > wanted)
        dbx::ExecSQL("DELETE FROM relcomp WHERE rowid IN (SELECT rowid FROM relcomp ORDER BY rowid DESC LIMIT " +
                     std::to_string(have - wanted) + ")");
    for (const char* f : {"FirstOp", "SecondOp", "ThirdOp"})
        dbx::ExecSQL(std::string("UPDATE relcomp SET ") + f + " = NULL WHERE " + f + " IS NOT NULL AND " + f +
                     " NOT IN (SELECT OperatorID FROM operators WHERE OperatorID IS NOT NULL)");
}

void TSyncData::AlignTanks()
{
    std::string list;
    for (const auto& t : Rows("SELECT TankNo FROM tanks WHERE TankNo IS NOT NULL ORDER BY TankNo")) {
        list += (list.empty() ? "" : ",") + std::to_string(t[0]);
        if (!dbx::ExistsInTable("tankstat", "TankNo = " + std::to_string(t[0])))
            dbx::ExecSQL("INSERT INTO tankstat (TankNo) VALUES (" + std::to_string(t[0]) + ")");
    }
    dbx::ExecSQL("DELETE FROM tankstat WHERE TankNo IS NULL OR TankNo NOT IN (SELECT TankNo FROM tanks WHERE TankNo IS "
                 "NOT NULL)");
    if (!list.empty())
        dbx::DeleteFromTable("TankMeasurements", "TankNo not in (" + list + ")");
}

void TSyncData::AlignPumps()
{
    for (const PumpRow& p : Pumps()) {
        const auto stat = Rows("SELECT TankNo FROM pumpstat WHERE PumpNo = " + std::to_string(p.pumpNo));
        if (stat.empty()) {
            dbx::ExecSQL("INSERT INTO pumpstat (PumpNo, OnLine, TankNo) VALUES (" + std::to_string(p.pumpNo) +
                         ", TRUE, " + (p.tankNo ? std::to_string(p.tankNo) : std::string("NULL")) + ")");
        } else if (stat[0][0] != p.tankNo && PumpLeavesItsTank(p, stat[0][0])) {
            dbx::ExecSQL("UPDATE pumpstat SET TankNo = " + std::to_string(p.tankNo) +
                         " WHERE PumpNo = " + std::to_string(p.pumpNo));
            marks_.SetShiftSalesValid(false);
        }
    }
    dbx::ExecSQL("DELETE FROM pumpstat WHERE PumpNo IS NULL OR PumpNo NOT IN (SELECT PumpNo FROM pumps WHERE PumpNo IS "
                 "NOT NULL)");
}

void TSyncData::AlignProducts()
{
    for (const auto& t : Rows("SELECT DISTINCT ProductCode FROM tanks WHERE ProductCode IS NOT NULL"))
        if (!dbx::ExistsInTable("prodstat", "ProductCode = " + std::to_string(t[0])))
            dbx::ExecSQL("INSERT INTO prodstat (ProductCode, Price) VALUES (" + std::to_string(t[0]) + ", 1.00)");
    const std::string orphans =
        "ProductCode NOT IN (SELECT ProductCode FROM tanks WHERE ProductCode IS NOT NULL)";
    if (dbx::ExistsInTable("prodstat", orphans)) {
        dbx::DeleteFromTable("prodstat", orphans);
        marks_.SetShiftSalesValid(false);
    }
}

}  // namespace configurator
