// The compiled form of an expression: threaded code in a byte buffer, where
// each instruction is the address of the routine that carries it out,
// followed by its operands. The run loop (TExecutionContext::Exec) calls the
// routines one after another; there is no decoding switch. The code lives in
// memory for the life of one prepared expression and is never stored.
//
// Operands: 32-bit integer (4 bytes LE), 64-bit integer (8 bytes LE),
// double (8 bytes), byte, varint (7-bit groups, lowest first, top bit set
// on all but the last byte), jump offset (int32; the target is the position
// just after the offset field plus the offset). Example: `1 + 2` compiles to
//   &_PushInt 01 00 00 00  &_PushInt 02 00 00 00  &_Add
// where &x is the routine's 8-byte address.
//
// A two-operand instruction removes the right operand first, then the left.
// Built-in functions are instructions of the same kind (builtin_funcs.h).
#pragma once

#include <string_view>

#include "core/expr/execution_context.h"

namespace core {

using TInstruction = void (*)(TExecutionContext&);

// The comparisons _CompareFieldWithNumber carries.
enum TFieldComparison : std::uint8_t { kCompareEq, kCompareNeq, kCompareLt, kCompareGt, kCompareLeq, kCompareGeq };

// LIKE: '%' any run, '_' any one character, everything else itself, case
// counted, no escape. Characters are whole UTF-8 sequences.
bool match(std::string_view text, std::string_view pattern);

namespace instr {

// Stack and literals.
void _Drop(TExecutionContext& c);
void _SwapDrop(TExecutionContext& c);
void _DupTos(TExecutionContext& c);
void _DropAndPushTrue(TExecutionContext& c);
void _DropAndPushFalse(TExecutionContext& c);
void _PushNull(TExecutionContext& c);
void _PushTrue(TExecutionContext& c);
void _PushFalse(TExecutionContext& c);
void _PushInt(TExecutionContext& c);
void _PushInt64(TExecutionContext& c);
void _PushDbl(TExecutionContext& c);
void _PushStrLit(TExecutionContext& c);

// Data access.
void _PushFieldByIndex(TExecutionContext& c);
// A field compared with a number literal, in one instruction: operands the
// comparison (kCompare*), the literal's kind (vkInt or vkDouble), the
// literal, the field index (varint). The same answer as pushing both and
// comparing, which it does for any field value it does not read directly.
void _CompareFieldWithNumber(TExecutionContext& c);
void _PushUnnamedParam(TExecutionContext& c);
void _PushParamByIndex(TExecutionContext& c);
void _PushParamByName(TExecutionContext& c);
void _PushVar(TExecutionContext& c);
void _SetVar(TExecutionContext& c);
void _PushLocalVar(TExecutionContext& c);
void _SetLocalVar(TExecutionContext& c);

// Arithmetic and bits.
void _Add(TExecutionContext& c);
void _Sub(TExecutionContext& c);
void _Mul(TExecutionContext& c);
void _Div(TExecutionContext& c);
void _Mod(TExecutionContext& c);
void _BitAnd(TExecutionContext& c);
void _BitOr(TExecutionContext& c);
void _BitXor(TExecutionContext& c);
void _Shl(TExecutionContext& c);
void _Shr(TExecutionContext& c);
void _Concat(TExecutionContext& c);
void _Neg(TExecutionContext& c);
void _BitInvert(TExecutionContext& c);

// Comparison and logic.
void _Eq(TExecutionContext& c);
void _Neq(TExecutionContext& c);
void _Lt(TExecutionContext& c);
void _Gt(TExecutionContext& c);
void _Leq(TExecutionContext& c);
void _Geq(TExecutionContext& c);
void _StrEq(TExecutionContext& c);
void _Like(TExecutionContext& c);
void _BetweenAnd(TExecutionContext& c);
void _IsNull(TExecutionContext& c);
void _IsNotNull(TExecutionContext& c);
void _Not(TExecutionContext& c);

// Jumps.
void _Jump(TExecutionContext& c);
void _Goto(TExecutionContext& c);
void _PopAndJumpIfNotTruth(TExecutionContext& c);
void _JumpIfTruthOrDrop(TExecutionContext& c);
void _JumpIfNotTruthOrDrop(TExecutionContext& c);
void _JumpIfNotNullOrDrop(TExecutionContext& c);
void _CmpJEqWithTrueOrDrop(TExecutionContext& c);
void _CmpJEqWithFalseOrDrop(TExecutionContext& c);

// Subroutines.
void _Call(TExecutionContext& c);
void _Return(TExecutionContext& c);

}  // namespace instr
}  // namespace core
