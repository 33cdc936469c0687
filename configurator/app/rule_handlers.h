// What the table rules of the data module share: the silent cancel, the
// state and value reads every rule makes, and the two ways a handler is
// installed (only while the module's handlers run, or always, also during
// the module's own set-up).
#pragma once

#include <cstdint>
#include <string>

#include "configurator/app/config_dm.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace configurator::rules {

// Ends the post, insert or delete without a word.
[[noreturn]] inline void Cancel() { throw rtl::EAbort(); }

inline bool Inserting(const db::TDataSet& t) { return t.State() == db::TDataSetState::dsInsert; }
inline bool Editing(const db::TDataSet& t)
{
    return t.State() == db::TDataSetState::dsEdit || t.State() == db::TDataSetState::dsInsert;
}

inline std::int32_t IntOf(const db::TField& f, std::int32_t def = 0) { return f.IsNull() ? def : f.AsInteger(); }
inline double FloatOf(const db::TField& f, double def = 0) { return f.IsNull() ? def : f.AsFloat(); }
inline bool BoolOf(const db::TField& f) { return !f.IsNull() && f.AsBoolean(); }
// Empty also for a text of blanks only.
inline bool Blank(const db::TField& f) { return f.IsNull() || rtl::text::TrimView(f.AsString()).empty(); }

// The handler runs only while the module's handlers are not suspended.
template <class F>
db::TDataSet::TDataSetNotifyEvent Unsuspended(TDM& dm, F f)
{
    return [&dm, f](db::TDataSet& t) {
        if (!dm.HandlersSuspended())
            f(static_cast<TConfigTable&>(t));
    };
}

template <class F>
db::TDataSet::TDataSetNotifyEvent Always(F f)
{
    return [f](db::TDataSet& t) { f(static_cast<TConfigTable&>(t)); };
}

}  // namespace configurator::rules
