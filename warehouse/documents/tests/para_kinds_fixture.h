// The document kinds of the warehouse on a current trade database: the
// storage frame's fixture (shop storage, office event file read back as
// records) with a station's store set up as start-up sets it, and wares
// in known states.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/events/catalogue_records.h"
#include "data/events/ware_movement_records.h"
#include "data/tradedocs/storage/tests/para_docs_fixture.h"

namespace warehouse::testing {

class KindsTest : public data::testing::TradeDocsTest {
public:
    void SetUp() override
    {
        TradeDocsTest::SetUp();
        data::SetMainStore(false);
        data::SetTradeObjectID(7);
        data::SetEventLog(log.get());
        data::SetNumPrefix("A");
        data::SetNumSeparator("-");
        // 101: ten in stock at 30, sold at 50; 102: none, sold at 20;
        // 103: a set, none yet, sold at 100, made of two of 101.
        AddWare(101, 10, 50, 30);
        AddWare(102, 0, 20, 0);
        AddWare(103, 0, 100, 0);
        Sql("insert into Wares_Bundling (service_code, ware_code, amount) values (103, 101, 2)");
        Sql("insert into TradeObjs (Code, Name) values (4, 'АЗС 4')");
        Sql("insert into Providers (ProviderCode, ProviderName) values (3, 'ООО Поставщик')");
    }

    double Cost(int ware) { return Num("select AvgSelfPrice from Wares where Code = ?", {ware}); }
    // A posted supplier receipt of ware 101 at the purchase price, with
    // the id given, as another editor stored it.
    void StoredReceipt(int code, const std::string& docId, double incPrice, bool reversed = false)
    {
        Sql("insert into wareComings (code, docNo, dateTime, docID, providerCode, isInternal, flags, isComplete, "
            "fMainStore, nds, np, includeNDS, includeNP, primaryDocNo, primaryDocDT, retExtra, IsReversed, "
            "ReverseDate, primaryInvoiceDocNo) values (" +
            std::to_string(code) + ", 'П-1', '2026-12-01 10:00:00', '" + docId +
            "', 3, 0, 0, 1, 0, 20, 0, 1, 0, 'Н-77', '2026-11-30 00:00:00', 5, " + (reversed ? "1" : "0") + ", " +
            (reversed ? "'2026-12-02 00:00:00'" : "NULL") + ", 'СФ-9')");
        Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, incPrice, selfPrice, retPrice) "
            "values (" +
            std::to_string(code * 10) + ", " + std::to_string(code) + ", 101, 10, " + std::to_string(incPrice) + ", " +
            std::to_string(incPrice) + ", 50)");
    }
};

template <class T>
const T& As(const data::TDataRec& rec)
{
    return dynamic_cast<const T&>(rec);
}

}  // namespace warehouse::testing
