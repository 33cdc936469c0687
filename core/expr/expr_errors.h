// The three error classes of the expression language. Callers tell a text
// that does not compile (EParseError) from one that fails while running
// (EEvalError), and the formula's own ERROR call (EEvalExplicitError) from
// both; each carries only its message, the parse error also where in the
// text the fault was found.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"

namespace core {

NR_DECLARE_EXCEPTION(EEvalError, rtl::Exception);
NR_DECLARE_EXCEPTION(EEvalExplicitError, EEvalError);

class EParseError : public rtl::Exception {
public:
    explicit EParseError(std::string message, std::int32_t position = -1)
        : Exception(std::move(message)), position_(position)
    {
    }
    // Character index (0-based) in the expression text of the token or
    // character the parser stopped at; -1 when not known.
    std::int32_t Position() const noexcept { return position_; }

private:
    std::int32_t position_;
};

// Runs f, raising the platform's conversion error (a text that does not
// read as a number or a date) as an evaluator error with the same message,
// so that callers of a run catch one class.
template <class F>
auto ConvertErrorsToEval(F f) -> decltype(f())
{
    try {
        return f();
    } catch (const rtl::EConvertError& e) {
        throw EEvalError(e.Message());
    }
}

}  // namespace core
