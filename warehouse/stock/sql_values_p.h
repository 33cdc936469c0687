// The stock room's small readers of database values and its transaction
// wrapper, shared by its units (Null reads as 0, false or the zero date).
#pragma once

#include <cmath>

#include "data/tradedb/trade_statements.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse::stock::detail {

inline bool Missing(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }
inline double Num(const rtl::Variant& v) { return Missing(v) ? 0.0 : rtl::VarToDouble(v); }
inline bool Flag(const rtl::Variant& v) { return !Missing(v) && rtl::VarToInt(v) != 0; }
inline rtl::TDateTime When(const rtl::Variant& v) { return Missing(v) ? rtl::TDateTime() : rtl::VarToDateTime(v); }

// Runs body in one transaction of the storage: committed after it, rolled
// back and raised again on failure.
template <typename Body>
void InTransaction(data::tradedb::ITradeStatements& db, Body body)
{
    db.StartTransaction();
    try {
        body();
        db.CommitTransaction();
    } catch (...) {
        if (db.InTransaction())
            db.RollbackTransaction();
        throw;
    }
}

}  // namespace warehouse::stock::detail
