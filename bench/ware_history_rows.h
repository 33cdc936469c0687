// The movements of a ware that the history programs read: 20 000 (times a
// scale) each of receipt lines, transfer lines, stock operation lines,
// closed-shift sale rows and open-shift sales of ware 1, with as many rows
// of ware 2 beside them, a second apart per stream from 2026-01-01; and the
// five bare selects of ware 1's streams.
#pragma once

#include <string>
#include <vector>

#include "bench_firebird.h"
#include "data/firebird/ib_statement.h"

namespace bench {

// n rows of the body (":I" is 1..n) in one EXECUTE BLOCK.
inline void HistoryLoop(data::TibcDatabase& db, long n, const std::string& body)
{
    // The body is pasted in front of the counter step, so each statement in it must end with its
    // own semicolon. The loop runs inside the server, so n rows cost one statement instead of n,
    // and n = 0 inserts nothing.
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(n) + ") DO BEGIN " + body +
                 " I = I + 1; END END");
}

// Every movement of both wares, a second apart per stream from 2026-01-01.
inline void FillWareHistory(data::TibcDatabase& db, long perStream)
{
    const std::string at = "DATEADD(:I SECOND TO TIMESTAMP '2026-01-01 00:00:00')";
    HistoryLoop(db, perStream,
         "INSERT INTO wareComings (code, docNo, dateTime, docID, isInternal, isComplete, fMainStore, flags) VALUES "
         "(:I, 'П', " +
             at +
             ", LPAD(:I, 16, '0'), 0, 1, 0, 0);"
             "INSERT INTO waresInComings (code, wareComingCode, wareCode, incAmount, selfPrice, retPrice) "
             "VALUES (2 * :I, :I, 1, 3, 10 + MOD(:I, 7), 15);"
             "INSERT INTO waresInComings (code, wareComingCode, wareCode, incAmount, selfPrice, retPrice) "
             "VALUES (2 * :I + 1, :I, 2, 3, 10, 15);");
    // Transfers use the same even and odd line codes. isComplete = 1 and fMainStore = 0 must stay
    // as the selects below filter on them, or the rows drop out of the count.
    HistoryLoop(db, perStream,
         "INSERT INTO wareMovings (code, docNo, dateTime, flags, isComplete, fMainStore) VALUES (:I, 'М', " + at +
             ", 0, 1, 0);"
             "INSERT INTO waresInMovings (code, wareMovingCode, wareCode, incAmount) VALUES (2 * :I, :I, 1, 1);"
             "INSERT INTO waresInMovings (code, wareMovingCode, wareCode, incAmount) VALUES (2 * :I + 1, :I, 2, 1);");
    // opType cycles through 1 to 4: I = 1 gives 2, I = 4 gives 1. One operation in twenty (I = 1,
    // 21, 41 and so on) carries a sourceDocID, padded exactly like the docID of the receipt with
    // the same I, so the two match as text.
    HistoryLoop(db, perStream,
         "INSERT INTO wareOps (code, opType, docNo, dateTime, isComplete, fMainStore, sourceDocID) VALUES (:I, "
         "1 + MOD(:I, 4), 'О', " +
             at +
             ", 1, 0, IIF(MOD(:I, 20) = 1, LPAD(:I, 16, '0'), NULL));"
             "INSERT INTO waresInOps (code, wareOpCode, wareCode, newAmount, incSelfPrice, newPrice) "
             "VALUES (2 * :I, :I, 1, 1, 11, 16);"
             "INSERT INTO waresInOps (code, wareOpCode, wareCode, newAmount, incSelfPrice, newPrice) "
             "VALUES (2 * :I + 1, :I, 2, 1, 11, 16);");
    // Each interval starts and ends at the same moment and holds one detail row per ware, so the
    // grouped select yields one row per interval for ware 1.
    HistoryLoop(db, perStream,
         "INSERT INTO relay_sell_intervals (code, relay_code, start_dt, end_dt) VALUES (:I, 1, " + at + ", " + at +
             ");"
             "INSERT INTO relay_sell_details (interval_code, ws_id, ware_code, payment_id, amount) VALUES (:I, 1, 1, "
             "1, 1);"
             "INSERT INTO relay_sell_details (interval_code, ws_id, ware_code, payment_id, amount) VALUES (:I, 1, 2, "
             "1, 1);");
    // Odd checks of ware 1 are returns and even ones sales, while ware 2 has sales only. TIMESTAMP
    // is a type name in SQL, so as a column it has to stay quoted.
    HistoryLoop(db, perStream,
         "INSERT INTO wareSell (wsID, checkID, \"TIMESTAMP\", isReturn, wareCode, amount) VALUES (1, :I, " + at +
             ", MOD(:I, 2), 1, 1);"
             "INSERT INTO wareSell (wsID, checkID, \"TIMESTAMP\", isReturn, wareCode, amount) VALUES (1, :I, " +
             at + ", 0, 2, 1);");
}

// The history's five selects as they stand, fetched to the end.
inline long BareHistorySelects(data::TibcDatabase& db)
{
    // Each select takes two parameters, ware first and store second, so that one Open call serves
    // them all. The two sale selects have no store column and use up the second one in "0 = ?",
    // which holds for store 0 and would give no rows for another store.
    const std::vector<std::string> selects = {
        "SELECT c.dateTime, c.isInternal, l.incAmount, l.selfPrice, l.retPrice, l.wareComingCode "
        "FROM wareComings c JOIN waresInComings l ON l.wareComingCode = c.code "
        "WHERE c.isComplete = 1 AND COALESCE(c.flags, 0) <> 1 AND l.wareCode = ? AND c.fMainStore = ? "
        "ORDER BY c.dateTime, c.code, l.code",
        "SELECT m.dateTime, l.incAmount, l.wareMovingCode "
        "FROM wareMovings m JOIN waresInMovings l ON l.wareMovingCode = m.code "
        "WHERE m.isComplete = 1 AND l.wareCode = ? AND m.fMainStore = ? ORDER BY m.dateTime, m.code, l.code",
        "SELECT o.dateTime, o.opType, o.sourceDocID, l.newAmount, l.incSelfPrice, l.newPrice, l.wareOpCode "
        "FROM wareOps o JOIN waresInOps l ON l.wareOpCode = o.code "
        "WHERE o.isComplete = 1 AND l.wareCode = ? AND o.fMainStore = ? ORDER BY o.dateTime, o.code, l.code",
        "SELECT i.end_dt, i.code, SUM(d.amount) FROM relay_sell_intervals i JOIN relay_sell_details d ON "
        "d.interval_code = i.code WHERE d.ware_code = ? AND 0 = ? GROUP BY i.end_dt, i.code ORDER BY i.end_dt, i.code",
        "SELECT s.\"TIMESTAMP\", s.amount, s.isReturn FROM wareSell s WHERE s.wareCode = ? AND 0 = ? "
        "ORDER BY s.\"TIMESTAMP\"",
    };
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    // A snapshot: the five selects see one state of the data, and only rows committed before
    // Start.
    tr.SetIsolationLevel(data::TTransactionIsolationLevel::Concurrency);
    tr.SetReadOnly(true);
    tr.Start();
    long rows = 0;
    for (const std::string& sql : selects) {
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        st.SetSQL(sql);
        st.Open({rtl::Variant(1), rtl::Variant(0)});
        while (st.FetchNext()) {
            // Reads every column of every row, so that the run includes getting the values out and
            // not just moving the cursor.
            for (int i = 0; i < st.FieldCount(); ++i) (void)st.GetFieldValue(i);
            ++rows;
        }
        st.Close();
    }
    // Nothing was changed, so a rollback is enough to end the transaction. With only
    // FillWareHistory's rows in the tables the result is five times perStream: 100 000 for 20 000.
    tr.Rollback();
    return rows;
}

}  // namespace bench
