// The report functions every template of both programs may call: null
// handling in the manner of SQL, rounding and money in the station's money
// units, amounts and numbers in words, a shop barcode with its check digit,
// the modifier keys, the program's version and the event stream's record
// time.
//
// The library is a set of names, each with the routine that computes it.
// OnFunction answers a call of one of its names (names ignore case) and
// says false for any other, so that the caller asks the next library. A
// routine gets its arguments as the unevaluated texts of the call (an
// empty text for one not given) and evaluates those it needs, in order,
// through the caller's context; MODKEYISDOWN and PROGVER read theirs as
// texts. Conversion errors of TRUNC, MAKEBARCODE and SPELLINT reach the
// report engine as errors of the expression.
//
// The programs register the library with the report layer's function
// registry at start-up; a program's own library registers after it, so a
// name of its own wins.
//
// A name the expression language knows itself (TRUNC) is computed by the
// language inside expressions; the library's routine still answers a
// caller that asks the library.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/report/report_expr.h"
#include "platform/rtl/variant.h"

namespace report {

struct TProgramVersionNumbers {
    int major = 0, minor = 0, release = 0, build = 0;
};

// What the library reads of the program; an unset member reads the
// program's own (the platform's key state, the program file's version).
struct TCommonFunctionServices {
    std::function<bool(int virtualKey)> isKeyDown;
    std::function<TProgramVersionNumbers()> programVersion;
};

// The virtual key of a key name as templates write it: "'CTRL'" 17,
// "'SHIFT'" 16, "'ALT'" 18 (quotes included, blanks around ignored), any
// other text 0.
int KeyCode(std::string_view text);
// The EAN check digit of the first length digits.
char BarCodeCheckSum(std::string_view digits, std::size_t length);
// A shop barcode of a ware code: "20", the code padded to width digits,
// zeros to twelve digits and the check digit; a code longer than the width
// is padded to eleven digits behind one more "0". A negative code has no
// barcode and raises.
std::string MakeShopBarcode(std::int64_t code, int width);

class TCommonFrFunctionLibrary {
public:
    explicit TCommonFrFunctionLibrary(TCommonFunctionServices services = {});
    // Takes its names back when they are still registered.
    ~TCommonFrFunctionLibrary();
    TCommonFrFunctionLibrary(const TCommonFrFunctionLibrary&) = delete;
    TCommonFrFunctionLibrary& operator=(const TCommonFrFunctionLibrary&) = delete;

    // True with the result set when the name is one of the library's.
    bool OnFunction(std::string_view name, IReportFunctionContext& context, const std::vector<std::string>& args,
                    rtl::Variant& result);

    void Register();
    void Unregister();
    bool Registered() const { return registered_; }

    // The names in the library's order.
    static std::vector<std::string> FunctionNames();

    // PROGVER's answer for its argument text; the version is read once.
    rtl::Variant ProgramVersion(const std::vector<std::string>& args);
    // Whether the key is held now; 0 is never down.
    bool KeyDown(int virtualKey) const;

private:
    TCommonFunctionServices services_;
    bool versionRead_ = false;
    TProgramVersionNumbers version_;
    bool registered_ = false;
};

}  // namespace report
