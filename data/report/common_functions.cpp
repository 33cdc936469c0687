/*
 * Computes the shared report functions from one table that pairs each name with a captureless
 * routine. OnFunction searches that table, while Register, Unregister and FunctionNames walk it,
 * so a new entry is answered, registered and listed without further changes. Routines evaluate
 * their argument texts through Arg, which lets them skip an argument whose value cannot matter.
 * The registered callbacks hold a pointer to the library object, so it has to outlive its
 * registration; the destructor unregisters for that reason. Between calls the object keeps only
 * its services, the version it has read and the registration flag.
 */
#include "data/report/common_functions.h"

#include <cmath>
#include <utility>

#include "core/base/runtime/runtime_services.h"
#include "core/base/system/system_helpers.h"
#include "core/base/system/version_info.h"
#include "data/events/event_values.h"
#include "data/report/number_words.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace report {

namespace {

using rtl::Variant;
using TArgs = std::vector<std::string>;

constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkMenu = 18;

// An argument not given, or given as an empty text, is the unassigned value.
Variant Arg(IReportFunctionContext& ctx, const TArgs& args, std::size_t i)
{
    // Trimming serves the test only; the context receives the text as written.
    if (i >= args.size() || rtl::text::Trim(args[i]).empty()) return Variant();
    return ctx.Evaluate(args[i]);
}

// Null and unassigned are different states. Routines that test IsNull alone let an unassigned
// value through as if it were a real one.
bool Absent(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// A Null or Empty number is refused like a text that is not a number.
void RequireNumber(const Variant& v, const char* function)
{
    // Only absence is caught here; a text that is no number fails later, in the caller's
    // conversion.
    if (Absent(v)) throw rtl::Exception(std::string(function) + ": требуется число, а не пустое значение");
}

// An absent flag counts as false, so optional switches are off by default.
bool True(const Variant& v) { return !Absent(v) && rtl::VarToBool(v); }

Variant RoundA(const Variant& x, const Variant& n)
{
    // Null stays Null, while an absent digit count means rounding to a whole number.
    if (x.IsNull()) return Variant::Null();
    const int digits = Absent(n) ? 0 : rtl::VarToInt(n);
    // On the binary value, with no decimal correction: 1.005, held as
    // 1.00499..., stays below the half and gives 1.0. The product is taken
    // in extended precision so that it cannot itself round up to a half.
    const long double p = digits <= 0 ? 1.0L : std::pow(10.0L, digits);
    const long double v = rtl::VarToDouble(x);
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. A negative digit count leaves p at
    // 1, so it rounds to a whole number and not to tens.
    return Variant(static_cast<double>((v >= 0 ? std::trunc(v * p + 0.5L) : std::trunc(v * p - 0.5L)) / p));
}

Variant QuantityText(const Variant& x, const Variant& hideZero)
{
    if (Absent(x)) return Variant("0");
    std::string text = rtl::FormatFloat("0.##", rtl::VarToDouble(x));
    // The formatted text is tested, not the value, so 0.004 is hidden as well. An absent quantity
    // has already returned "0" and is not affected by hideZero.
    if (text == "0" && True(hideZero)) text.clear();
    return Variant(text);
}

// An absent amount is zero money, so the money routines need no null handling of their own.
rtl::Currency Money(const Variant& x) { return Absent(x) ? rtl::Currency() : rtl::VarToCurrency(x); }

// Amounts in words only where the currency is the rouble with kopecks.
bool RoubleWithKopecks()
{
    const auto& settings = core::FormatSettingsAdapter();
    // The settings are read on each call, so a changed currency takes effect at once. Both the two
    // decimals and one of the four spellings are needed.
    if (settings.GetCurrencyDecimals() != 2) return false;
    const std::string sign = rtl::text::Lower(settings.GetCurrencyString());
    return sign == "р." || sign == "р" || sign == "руб." || sign == "руб";
}

using TRoutine = Variant (*)(TCommonFrFunctionLibrary& lib, IReportFunctionContext& ctx, const TArgs& args);

// A plain function pointer holds the routine, so the table's lambdas cannot capture; what they
// need comes in as parameters.
struct TEntry {
    const char* name;
    TRoutine fn;
};

}  // namespace

int KeyCode(std::string_view text)
{
    // The quotes belong to the comparison because the argument arrives unevaluated. Case matters
    // here, unlike in function names: 'ctrl' gives 0.
    const std::string t = rtl::text::Trim(text);
    if (t == "'CTRL'") return kVkControl;
    if (t == "'SHIFT'") return kVkShift;
    if (t == "'ALT'") return kVkMenu;
    return 0;
}

char BarCodeCheckSum(std::string_view digits, std::size_t length)
{
    int odd = 0, even = 0;
    // A length beyond the text is cut to the text, so the loop cannot read past its end.
    const std::size_t n = std::min(length, digits.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Counting starts at the last digit, so odd collects the last, third last and so on, which
        // weigh 3. The characters are taken as digits without a check.
        const int d = digits[n - 1 - i] - '0';
        if (i % 2 == 0)
            odd += d;
        else
            even += d;
    }
    const int t = 3 * odd + even;
    return static_cast<char>('0' + (10 - t % 10) % 10);
}

std::string MakeShopBarcode(std::int64_t code, int width)
{
    if (code < 0) throw rtl::Exception("MAKEBARCODE: код товара не может быть отрицательным");
    std::string s = std::to_string(code);
    // The signed comparison sends a zero or negative width to the other branch, so the unsigned
    // subtraction below cannot wrap. Code 5 with width 5 becomes 2000005, then 200000500000, and
    // with its check digit 2000005000003.
    if (static_cast<int>(s.size()) <= width) {
        s = "20" + std::string(static_cast<std::size_t>(width) - s.size(), '0') + s;
        if (s.size() < 12) s.append(12 - s.size(), '0');
    } else {
        // Code 1234567 with width 5 lands here: it is padded to 00001234567, gets the leading 0
        // and then the check digit 0, giving 0000012345670.
        if (s.size() < 11) s.insert(0, 11 - s.size(), '0');
        s.insert(0, "0");
    }
    return s + BarCodeCheckSum(s, s.size());
}

TCommonFrFunctionLibrary::TCommonFrFunctionLibrary(TCommonFunctionServices services) : services_(std::move(services)) {}

TCommonFrFunctionLibrary::~TCommonFrFunctionLibrary()
{
    if (registered_) Unregister();
}

bool TCommonFrFunctionLibrary::KeyDown(int virtualKey) const
{
    // 0 is what KeyCode returns for an unknown name, so it is answered before any key state is
    // asked for.
    if (virtualKey == 0) return false;
    return services_.isKeyDown ? services_.isKeyDown(virtualKey) : core::sysutil::IsKeyDown(virtualKey);
}

Variant TCommonFrFunctionLibrary::ProgramVersion(const TArgs& args)
{
    if (!versionRead_) {
        if (services_.programVersion) {
            version_ = services_.programVersion();
        } else {
            const core::TVersionInfo info;
            version_ = {info.Major(), info.Minor(), info.Release(), info.Build()};
        }
        // Set only after the read has succeeded; if the read throws, the next call tries again.
        versionRead_ = true;
    }
    const std::string part = args.empty() ? std::string() : rtl::text::Trim(args[0]);
    if (part.empty()) return Variant(version_.release);
    const std::string upper = rtl::text::Upper(part);
    // The first three parts match by prefix in any case, so "major" and "MAJ" are the same, while
    // the build needs one of two exact words. With no argument the release number is the answer,
    // and an unknown part yields an error text in the report instead of an exception.
    if (upper.starts_with("MAJ")) return Variant(version_.major);
    if (upper.starts_with("MIN")) return Variant(version_.minor);
    if (upper.starts_with("REL")) return Variant(version_.release);
    if (upper == "BLD" || upper == "BUILD") return Variant(version_.build);
    return Variant("### ERROR IN PROGVER: invalid parameter " + part + " ###");
}

namespace {

using Lib = TCommonFrFunctionLibrary;
using Ctx = IReportFunctionContext;

const TEntry kFunctions[] = {
    {"IFNULL",
     [](Lib&, Ctx& c, const TArgs& a) {
         Variant x = Arg(c, a, 0);
         // The second argument is evaluated only when the first is Null. An omitted first argument
         // is unassigned, not Null, and is returned as it is.
         return x.IsNull() ? Arg(c, a, 1) : x;
     }},
    {"COALESCE",
     [](Lib&, Ctx& c, const TArgs& a) {
         // An empty argument ends the search without being evaluated.
         for (std::size_t i = 0; i < 3 && i < a.size(); ++i) {
             // COALESCE(a,,c) therefore never reaches c. Arguments after the third are ignored.
             if (rtl::text::Trim(a[i]).empty()) break;
             Variant v = c.Evaluate(a[i]);
             if (!v.IsNull()) return v;
         }
         return Variant::Null();
     }},
    {"NVL",
     [](Lib&, Ctx& c, const TArgs& a) {
         Variant x = Arg(c, a, 0);
         if (!x.IsNull()) return x;
         Variant y = Arg(c, a, 1);
         // The 0 replaces a second argument that evaluates to Null; an omitted one comes back
         // unassigned.
         return y.IsNull() ? Variant(0) : y;
     }},
    {"SNVL",
     [](Lib&, Ctx& c, const TArgs& a) {
         Variant x = Arg(c, a, 0);
         if (!x.IsNull()) return x;
         Variant y = Arg(c, a, 1);
         return y.IsNull() ? Variant(std::string()) : y;
     }},
    {"NULLIF",
     [](Lib&, Ctx& c, const TArgs& a) {
         Variant x = Arg(c, a, 0);
         const Variant y = Arg(c, a, 1);
         // Null equals nothing here, not even another Null, so the comparison runs only on two
         // values that are not Null.
         if (!x.IsNull() && !y.IsNull() && rtl::VarCompareValue(x, y) == rtl::TVariantRelationship::vrEqual)
             return Variant::Null();
         return x;
     }},
    {"ROUNDA",
     [](Lib&, Ctx& c, const TArgs& a) {
         // Held in a local so that the first argument is evaluated before the second; C++ leaves
         // the order open when both calls stand in one argument list.
         const Variant x = Arg(c, a, 0);
         return RoundA(x, Arg(c, a, 1));
     }},
    {"TRUNC",
     [](Lib&, Ctx& c, const TArgs& a) {
         const Variant x = Arg(c, a, 0);
         RequireNumber(x, "TRUNC");
         // Cuts toward zero: -2.7 gives -2.
         return Variant(static_cast<std::int32_t>(std::trunc(rtl::VarToDouble(x))));
     }},
    {"ROUNDCURR", [](Lib&, Ctx& c, const TArgs& a) { return Variant(data::RoundCurr(Money(Arg(c, a, 0)))); }},
    {"CURRSTR", [](Lib&, Ctx& c, const TArgs& a) { return Variant(data::CurrStr(true, Money(Arg(c, a, 0)))); }},
    {"CURRTOSTR",
     [](Lib&, Ctx& c, const TArgs& a) {
         const rtl::Currency x = Money(Arg(c, a, 0));
         // Zero is judged after conversion to money units, so any amount that converts to 0 units
         // is hidden when the flag is set.
         if (True(Arg(c, a, 1)) && data::CurrToUnits(x) == 0) return Variant(std::string());
         return Variant(data::CurrStr(false, x));
     }},
    {"LTRSTR",
     [](Lib&, Ctx& c, const TArgs& a) {
         const Variant x = Arg(c, a, 0);
         return QuantityText(x, Arg(c, a, 1));
     }},
    {"KGSTR",
     [](Lib&, Ctx& c, const TArgs& a) {
         const Variant x = Arg(c, a, 0);
         return QuantityText(x, Arg(c, a, 1));
     }},
    {"MONEYSTR",
     [](Lib&, Ctx& c, const TArgs& a) {
         const rtl::Currency x = Money(Arg(c, a, 0));
         // The rouble form gives the figures with the words in brackets; other currencies get the
         // figures alone.
         return Variant(RoubleWithKopecks() ? MoneyStr(false, x) : data::CurrStr(true, x));
     }},
    {"NUMBERINWORDS",
     [](Lib&, Ctx& c, const TArgs& a) {
         const Variant x = Arg(c, a, 0);
         // An absent number is spelled as zero, unlike in SPELLINT, which refuses it.
         return Variant(NumberInWords(true, Absent(x) ? 0.0 : rtl::VarToDouble(x)));
     }},
    {"SPELLNUM",
     [](Lib&, Ctx& c, const TArgs& a) {
         const Variant x = Arg(c, a, 0);
         return Variant(NumberInWords(true, Absent(x) ? 0.0 : rtl::VarToDouble(x)));
     }},
    {"CURRTOUNITS",
     [](Lib&, Ctx& c, const TArgs& a) {
         return Variant(static_cast<long long>(data::CurrToUnits(Money(Arg(c, a, 0)))));
     }},
    {"UNITSTOCURR",
     [](Lib&, Ctx& c, const TArgs& a) {
         const Variant n = Arg(c, a, 0);
         return Variant(data::UnitsToCurr(Absent(n) ? 0 : rtl::VarToInt64(n)));
     }},
    {"MODKEYISDOWN",
     [](Lib& lib, Ctx&, const TArgs& a) {
         // Key names are texts, never evaluated.
         if (a.empty()) return Variant(false);
         bool down = true;
         for (std::size_t i = 0; i < 3 && i < a.size(); ++i) {
             // Only the later names may be blank. A blank first name goes on to KeyCode, gives 0
             // and makes the answer false, as does any unknown name.
             if (i > 0 && rtl::text::Trim(a[i]).empty()) continue;
             down = down && lib.KeyDown(KeyCode(a[i]));
         }
         return Variant(down);
     }},
    {"MAKEBARCODE",
     [](Lib&, Ctx& c, const TArgs& a) {
         const Variant code = Arg(c, a, 0);
         RequireNumber(code, "MAKEBARCODE");
         const Variant w = Arg(c, a, 1);
         // Five digits is the width when none is given.
         return Variant(MakeShopBarcode(rtl::VarToInt64(code), Absent(w) ? 5 : rtl::VarToInt(w)));
     }},
    {"SPELLINT",
     [](Lib&, Ctx& c, const TArgs& a) {
         const Variant n = Arg(c, a, 0);
         RequireNumber(n, "SPELLINT");
         // The detour through text makes a number with a fraction fail in the conversion instead
         // of being rounded silently.
         const std::int64_t value = rtl::StrToInt64(rtl::VarToStr(n));
         return Variant(IntSpelling(True(Arg(c, a, 1)), value));
     }},
    {"PROGVER", [](Lib& lib, Ctx&, const TArgs& a) { return lib.ProgramVersion(a); }},
    {"CURRENCYSTRING",
     [](Lib&, Ctx&, const TArgs&) { return Variant(core::FormatSettingsAdapter().GetCurrencyString()); }},
    {"DATETIMETORTIME",
     [](Lib&, Ctx& c, const TArgs& a) {
         const Variant t = Arg(c, a, 0);
         return Absent(t) ? Variant(0) : Variant(static_cast<long long>(data::DateTimeToRTime(rtl::VarToDateTime(t))));
     }},
    {"RTIMETODATETIME",
     [](Lib&, Ctx& c, const TArgs& a) {
         const Variant r = Arg(c, a, 0);
         return Absent(r) ? Variant(0) : Variant(data::RTimeToDateTime(rtl::VarToInt64(r)));
     }},
};
const std::size_t kFunctionCount = std::size(kFunctions);

}  // namespace

bool TCommonFrFunctionLibrary::OnFunction(std::string_view name, IReportFunctionContext& context,
                                          const std::vector<std::string>& args, rtl::Variant& result)
{
    for (std::size_t i = 0; i < kFunctionCount; ++i) {
        if (!rtl::text::SameText(kFunctions[i].name, name)) continue;
        // The result is assigned only once the routine has returned, so an exception leaves the
        // caller's variable as it was.
        result = kFunctions[i].fn(*this, context, args);
        return true;
    }
    return false;
}

void TCommonFrFunctionLibrary::Register()
{
    for (std::size_t i = 0; i < kFunctionCount; ++i) {
        const std::string name = kFunctions[i].name;
        // The name is captured by value because the callback outlives this loop. OnFunction's
        // answer can be ignored, since the name comes from the table it searches.
        RegisterReportFunction(name, [this, name](IReportFunctionContext& ctx, const TArgs& args) {
            Variant result;
            OnFunction(name, ctx, args, result);
            return result;
        });
    }
    registered_ = true;
}

void TCommonFrFunctionLibrary::Unregister()
{
    for (std::size_t i = 0; i < kFunctionCount; ++i) UnregisterReportFunction(kFunctions[i].name);
    // Clearing the flag keeps the destructor from unregistering a second time.
    registered_ = false;
}

std::vector<std::string> TCommonFrFunctionLibrary::FunctionNames()
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kFunctionCount; ++i) names.emplace_back(kFunctions[i].name);
    return names;
}

}  // namespace report
