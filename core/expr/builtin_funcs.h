// The built-in functions of the expression language: 52 names served by 48
// routines, registered in the function registry (expr_lexer.h) in a fixed
// order. Each routine is an instruction: it takes its arguments from the
// value stack (the last one on top), removes them and pushes one result.
#pragma once

#include "core/expr/expr_lexer.h"
#include "platform/rtl/datetime.h"

namespace core {

// Registers the built-ins; the registry calls it once, on first use.
void InitBuiltinFuncs(TFuncRegistry& registry);

// The clock behind CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP, NOW and
// CUR_DAY_OF_WEEK; null restores the local wall clock. For tests.
using TExprClock = rtl::TDateTime (*)();
void SetExprClock(TExprClock clock);

// How deeply EVAL may run EVAL before the run fails.
inline constexpr int kMaxEvalDepth = 64;

}  // namespace core
