// The C tables of discounts and payments (see payment_abi.h). Each slot is a
// captureless lambda that unwraps its object, converts texts and values at
// the boundary (code page 1251 outside, UTF-8 inside) and turns every
// exception into a result code.
#include "devices/terminals/shared/payment_abi.h"

#include <atomic>
#include <cstring>
#include <string>

#include "core/values/prop_list.h"
#include "devices/terminals/shared/seq_loadable_p.h"
#include "platform/rtl/codec.h"

namespace terminals::abi {

namespace {

// Each value stands for a pair: the C table a wrapper shows and the host interface its typed
// pointer was made from. A new kind must be added in VtblOf, in the list inside Ours, in OwnKindOf
// and in QueryInterface; left out of Ours, its wrappers would be refused as foreign when a library
// hands them back. Unknown serves host objects that have no table of their own, such as property
// lists.
enum class Kind { Unknown, Discount, DiscountList, Snapshot, PaymentItem, PaymentList, SeqStreamable };

// The stored form's interface as the C tables name it.
constexpr rtl::Guid kSeqStreamableIid = rtl::Guid::Parse("{1E00DEC5-AF7A-46D5-808E-7DB1F182A7D2}");

// Counts wrappers, not host objects: Wrap adds one and the last Release takes one away, so three
// wrappers around the same item count as three.
std::atomic<std::int64_t> g_live{0};

// The C side sees a pointer to this structure as its object. The table pointer must stay the first
// member, since callers find their slots through it and Ours recognises a wrapper by it.
struct TWrapper {
    const void* vtbl;
    // Starts at 1, and that reference belongs to whoever receives the pointer. It counts
    // references to this wrapper only; the host object has its own count, on which hold keeps one
    // share.
    std::atomic<std::uint32_t> refs{1};
    Kind kind;
    // Stored without its type, so it may only be cast back to the interface that Wrap was given or
    // to one at the same address. An object with several interfaces can have a different address
    // for each of them, which is why typed is kept beside hold.
    void* typed;                    // the host interface of the kind
    IntfPtr<rtl::IInterface> hold;  // keeps the host object alive
};

// Kept per thread, so a library must ask for the text on the thread where the call failed. Success
// does not clear it: the text stands until the next failure on that thread replaces it, and it
// means something only right after a failing result code.
thread_local std::string t_lastError;

// An error the slot reports with its own code.
struct TAbiError {
    // This type does not derive from std::exception, so Guard needs its own handler for it, and
    // that handler is the one that returns a code other than NR_E_FAIL.
    std::int32_t code;
    std::string message;
};

// Slots run their body in here because an exception must not unwind into a library built by
// another compiler or in another language. A TAbiError gives its own code, while any other
// exception becomes NR_E_FAIL with its text kept for LastErrorText. For example, the host's error
// for a bad item index arrives as NR_E_FAIL plus that message.
template <class F>
std::int32_t Guard(F&& body) noexcept
{
    try {
        body();
        return NR_OK;
    } catch (const TAbiError& e) {
        t_lastError = e.message;
        return e.code;
    } catch (const std::exception& e) {
        t_lastError = e.what();
        return NR_E_FAIL;
    } catch (...) {
        t_lastError = "unknown error";
        return NR_E_FAIL;
    }
}

// For arguments that must be given. Arg lets null pass as "no object", so a slot that can not do
// without an object calls this first.
void Need(const void* p)
{
    if (!p) throw TAbiError{NR_E_POINTER, "null pointer argument"};
}

std::string FromText(const char* text, std::uint32_t length)
{
    // Null with length 0 counts as an empty text, so a library need not supply a pointer for one.
    // Null with a length is refused before it could be read.
    if (!text) {
        if (length) throw TAbiError{NR_E_POINTER, "null text with a length"};
        return {};
    }
    // The length alone bounds the text: no closing zero is needed, and one inside the length is
    // taken as part of the text.
    return rtl::codec::ToUtf8(std::string_view(text, length));
}

// Copies the 1251 form of a text; NR_E_BUFFER when it did not fit. No
// buffer at all asks only for the length.
void PutText(const std::string& utf8, char* buffer, std::uint32_t capacity, std::uint32_t* length)
{
    // Converted before measuring, because the length reported and the capacity count bytes of code
    // page 1251, not of UTF-8. A Cyrillic letter takes two bytes inside and one outside.
    const std::string bytes = rtl::codec::FromUtf8(utf8);
    // Written before any check of the buffer, so a caller who gets NR_E_BUFFER already knows the
    // size to allocate: this length plus one for the closing zero.
    if (length) *length = static_cast<std::uint32_t>(bytes.size());
    if (!buffer && capacity == 0) return;
    if (buffer && capacity > 0) {
        // One byte is held back for the closing zero. A text of 5 bytes with capacity 5 puts 4
        // bytes and the zero into the buffer, reports length 5 and ends in NR_E_BUFFER; capacity 6
        // is the smallest that succeeds.
        const std::size_t n = std::min<std::size_t>(bytes.size(), capacity - 1);
        std::memcpy(buffer, bytes.data(), n);
        buffer[n] = '\0';
    }
    // The comparison is >= and not > because the closing zero needs room too. An empty text fits
    // into capacity 1, but a buffer with capacity 0 fails even for an empty text.
    if (!buffer || bytes.size() >= capacity) throw TAbiError{NR_E_BUFFER, "text buffer too small"};
}

// Declared ahead because Wrap needs the tables through VtblOf, while the slots inside the tables
// call Wrap. Building a table only stores function pointers and must not ask for that same table,
// since this would re-enter the initialisation of its static.
const NrUnknownVtbl& UnknownVtbl();
const NrDiscountVtbl& DiscountVtbl();
const NrDiscountListVtbl& DiscountListVtbl();
const NrDiscountListSnapshotVtbl& SnapshotVtbl();
const NrPaymentItemVtbl& PaymentItemVtbl();
const NrPaymentListVtbl& PaymentListVtbl();
const NrSeqStreamableVtbl& SeqStreamableVtbl();

// The address of a table is the identity of its kind: Wrap stores it and Ours compares against it.
// The switch has no default, which lets a compiler warn when a new kind is not handled here.
const void* VtblOf(Kind kind)
{
    switch (kind) {
        case Kind::Discount:
            return &DiscountVtbl();
        case Kind::DiscountList:
            return &DiscountListVtbl();
        case Kind::Snapshot:
            return &SnapshotVtbl();
        case Kind::PaymentItem:
            return &PaymentItemVtbl();
        case Kind::PaymentList:
            return &PaymentListVtbl();
        case Kind::SeqStreamable:
            return &SeqStreamableVtbl();
        case Kind::Unknown:
            break;
    }
    return &UnknownVtbl();
}

// Makes a new wrapper on every call, with one reference for the receiver. Two calls for the same
// object give two different pointers, so a library can not tell by comparing pointers whether it
// holds the same object.
template <class I>
void* Wrap(Kind kind, const IntfPtr<I>& object)
{
    // An empty result crosses as a plain null pointer, with no wrapper to release. QueryInterface
    // builds on this: an interface the object lacks ends up as null.
    if (!object) return nullptr;
    auto* w = new TWrapper{
        VtblOf(kind), {1}, kind, object.Get(), IntfPtr<rtl::IInterface>(static_cast<rtl::IInterface*>(object.Get()))};
    ++g_live;
    return w;
}

// The most specific kind the object offers.
void* WrapAny(rtl::IInterface* object)
{
    if (!object) return nullptr;
    // The first match wins, so the order decides which table an object with several of these
    // interfaces gets. An object with none of them still crosses, as a plain Unknown wrapper that
    // can be passed back later.
    if (auto p = rtl::Supports<IPaymentList>(object)) return Wrap(Kind::PaymentList, p);
    if (auto p = rtl::Supports<IPaymentItem>(object)) return Wrap(Kind::PaymentItem, p);
    if (auto p = rtl::Supports<IDiscountList>(object)) return Wrap(Kind::DiscountList, p);
    if (auto p = rtl::Supports<IDiscount>(object)) return Wrap(Kind::Discount, p);
    return Wrap(Kind::Unknown, IntfPtr<rtl::IInterface>(object));
}

// Our wrapper behind a C object, or null for one of another origin.
TWrapper* Ours(const void* object)
{
    if (!object) return nullptr;
    // Reads the first pointer of the object, so whatever a library passes must be a C object that
    // starts with its table pointer. An object implemented by the library has a table at another
    // address, matches none of ours and gives null.
    const void* vtbl = *static_cast<const void* const*>(object);
    for (Kind k : {Kind::Unknown, Kind::Discount, Kind::DiscountList, Kind::Snapshot, Kind::PaymentItem,
                   Kind::PaymentList, Kind::SeqStreamable})
        if (vtbl == VtblOf(k)) return static_cast<TWrapper*>(const_cast<void*>(object));
    return nullptr;
}

// Goes through hold rather than typed, so the host object is asked and not the kind of the
// wrapper. A payment item's wrapper can therefore be imported as IWithContext as well. Null, a
// foreign object and a missing interface all give null, and the wrapper's own count stays as it
// was.
template <class I>
IntfPtr<I> Import(const void* object)
{
    TWrapper* w = Ours(object);
    if (!w) return nullptr;
    return rtl::Supports<I>(w->hold.Get());
}

// An object argument: null stays null; a foreign or wrong object is refused.
template <class I>
IntfPtr<I> Arg(const void* object)
{
    if (!object) return nullptr;
    IntfPtr<I> p = Import<I>(object);
    if (!p) throw TAbiError{NR_E_INVALIDARG, "object of another kind or origin"};
    return p;
}

template <class I, class Self>
I& Obj(Self* self)
{
    Need(self);
    return *static_cast<I*>(reinterpret_cast<TWrapper*>(self)->typed);
}

// Turns a library's value into a host variant. The kind says which member of value is read: i for
// integers and booleans, d for floats and dates, cy for currency, text with length for strings,
// intf for objects. A null pointer gives an empty variant, so a tag or default can be left out.
rtl::Variant FromNr(const NrVariant* v)
{
    if (!v) return {};
    switch (v->kind) {
        case rtl::varEmpty:
            return {};
        case rtl::varNull:
            return rtl::Variant::Null();
        case rtl::varSmallint:
            // Integers arrive in one wide member and are cut to the width the kind names. A
            // varByte carrying 300, for example, becomes 44, since only the low 8 bits remain.
            return rtl::Variant(static_cast<short>(v->value.i));
        case rtl::varInteger:
            return rtl::Variant(static_cast<int>(v->value.i));
        case rtl::varSingle:
            return rtl::Variant(static_cast<float>(v->value.d));
        case rtl::varDouble:
            return rtl::Variant(v->value.d);
        case rtl::varCurrency:
            // Currency crosses as its raw integer, so no digit is lost on a way through double.
            return rtl::Variant(rtl::Currency::FromRaw(v->value.cy));
        case rtl::varDate:
            return rtl::Variant(rtl::TDateTime(v->value.d));
        case rtl::varBoolean:
            return rtl::Variant(v->value.i != 0);
        case rtl::varShortInt:
            return rtl::Variant(static_cast<signed char>(v->value.i));
        case rtl::varByte:
            return rtl::Variant(static_cast<unsigned char>(v->value.i));
        case rtl::varWord:
            return rtl::Variant(static_cast<unsigned short>(v->value.i));
        case rtl::varLongWord:
            return rtl::Variant(static_cast<unsigned>(v->value.i));
        case rtl::varInt64:
            return rtl::Variant(static_cast<long long>(v->value.i));
        case rtl::varString:
        case rtl::varOleStr:
            return rtl::Variant(FromText(v->value.text, v->length));
        case rtl::varUnknown:
        case rtl::varDispatch: {
            // A null object of an interface kind becomes a variant that holds a nil interface,
            // which is not the same as the empty variant made for a null NrVariant.
            if (!v->value.intf) return rtl::Variant(IntfPtr<rtl::IInterface>());
            TWrapper* w = Ours(v->value.intf);
            if (!w) throw TAbiError{NR_E_INVALIDARG, "interface value of another origin"};
            // The host object itself goes into the variant, not its wrapper. The host gets back
            // what it once exported, and the library may release its wrapper afterwards.
            return rtl::Variant(w->hold);
        }
        default:
            break;
    }
    throw TAbiError{NR_E_INVALIDARG, "unsupported value kind " + std::to_string(v->kind)};
}

// The reverse of FromNr. A caller that may receive a text sets value.text and capacity before the
// call, because this function writes into the caller's buffer and does not allocate one.
void ToNr(const rtl::Variant& value, NrVariant* out)
{
    Need(out);
    const rtl::TVarType kind = value.VType();
    if (kind == rtl::varString || kind == rtl::varOleStr) {
        // Set before the text is copied, so that after NR_E_BUFFER the caller can see that a text
        // is waiting and read its size from length. Both string kinds leave as varString, always
        // in code page 1251.
        out->kind = rtl::varString;
        PutText(value.StrValue(), out->value.text, out->capacity, &out->length);
        return;
    }
    out->length = 0;
    switch (kind) {
        case rtl::varEmpty:
        case rtl::varNull:
            out->value.i = 0;
            break;
        case rtl::varSmallint:
        case rtl::varInteger:
        case rtl::varShortInt:
        case rtl::varByte:
        case rtl::varWord:
        case rtl::varLongWord:
        case rtl::varInt64:
            out->value.i = value.IntValue();
            break;
        case rtl::varBoolean:
            out->value.i = value.BoolValue() ? 1 : 0;
            break;
        case rtl::varSingle:
        case rtl::varDouble:
        case rtl::varDate:
            out->value.d = value.FloatValue();
            break;
        case rtl::varCurrency:
            out->value.cy = value.CurrencyValue().Raw();
            break;
        case rtl::varUnknown:
        case rtl::varDispatch:
            // The caller gets a new wrapper with the best matching table and has to release it; a
            // nil interface gives null. Dispatch values leave as varUnknown, so a library has one
            // object kind to handle.
            out->value.intf = static_cast<NrUnknown*>(WrapAny(value.IntfValue()));
            out->kind = rtl::varUnknown;
            return;
        default:
            throw TAbiError{NR_E_INVALIDARG, "value kind " + std::to_string(kind) + " does not cross into drivers"};
    }
    // Reached only for kinds that were converted. A refused kind throws above and leaves the
    // caller's kind field as it was.
    out->kind = kind;
}

// Both parameters must deduce the same T, hence the std::int32_t{...} around booleans in the
// slots: a bare bool would not compile against an int32 pointer. The value is an argument, so the
// host call that yields it has already run when a null out is refused.
template <class T>
void Out(T* out, T value)
{
    Need(out);
    *out = value;
}

// The object handed out is a new wrapper, or null for an empty result, and the caller owes it one
// Release.
template <class C, class I>
void OutObj(C** out, Kind kind, const IntfPtr<I>& object)
{
    Need(out);
    *out = static_cast<C*>(Wrap(kind, object));
}

// Out parameters a caller may leave null.
template <class T, class U>
void OutIf(T* out, U value)
{
    if (out) *out = static_cast<T>(value);
}
template <class C, class I>
void OutObjIf(C** out, Kind kind, const IntfPtr<I>& object)
{
    // With a null out no wrapper is made at all; one that nobody receives could never be released.
    if (out) OutObj(out, kind, object);
}

// Raw and Cy carry money across as the integer it is stored in. They neither round nor scale, so a
// value that goes out and comes back is the same to the last digit.
NrCurrency Raw(rtl::Currency c) { return c.Raw(); }
rtl::Currency Cy(NrCurrency raw) { return rtl::Currency::FromRaw(raw); }

void FillResult(NrDiscountCalcResult* out, const TDiscountCalcResult& r)
{
    Need(out);
    out->Price = r.Price.Raw();
    out->DiscountedPrice = r.DiscountedPrice.Raw();
    out->PriceDiscount = r.PriceDiscount.Raw();
    out->Quantity = r.Quantity;
    out->Amount = r.Amount.Raw();
    out->CostAtDiscountedPrice = r.CostAtDiscountedPrice.Raw();
    out->AppliedAmountDiscount = r.AppliedAmountDiscount.Raw();
}

// A library's matcher seen as a host matcher; its failures end the
// operation with the library's code.
class TForeignMatcher final : public IDiscountMatcher {
public:
    // The matcher is borrowed and its count is not touched. The adapter must not outlive the slot
    // call, which WithMatcher ensures by keeping it on the stack.
    explicit TForeignMatcher(NrDiscountMatcher* m) : m_(m) {}
    bool Matches(const IntfPtr<IDiscount>& d) override
    {
        // Each discount gets its own short-lived wrapper. A library that wants to keep it after
        // answering must call AddRef, because the reference made here is given back right after
        // the call.
        NrDiscount* arg = ExportDiscount(d);
        std::int32_t result = 0;
        const std::int32_t rc = m_->vtbl->Matches(m_, arg, &result);
        // Released before the result code is looked at, so a failing matcher leaves no wrapper
        // behind.
        if (arg) arg->vtbl->Release(arg);
        // Only negative codes are failures. The library's code travels inside the TAbiError, so
        // Guard can return it instead of NR_E_FAIL.
        if (rc < 0) throw TAbiError{rc, "discount matcher failed"};
        return result != 0;
    }

private:
    NrDiscountMatcher* m_;
};

// The kind whose table an identifier names; Unknown for the others.
Kind OwnKindOf(const rtl::Guid& g)
{
    // These identifiers are also the ones the host interfaces carry, so one GUID names both a C
    // table and the interface behind it. A new table needs its line here to be reachable through
    // QueryInterface.
    if (g == IDiscount::kIid) return Kind::Discount;
    if (g == IDiscountList::kIid) return Kind::DiscountList;
    if (g == IDiscountListSnapshot::kIid) return Kind::Snapshot;
    if (g == IPaymentItem::kIid) return Kind::PaymentItem;
    if (g == IPaymentList::kIid) return Kind::PaymentList;
    if (g == kSeqStreamableIid) return Kind::SeqStreamable;
    return Kind::Unknown;
}

// Sets the three slots that begin a table's object protocol. Self is the C type of the object, so
// each table gets slots with its own signature, while the code behind them works on TWrapper
// alone.
template <class Vtbl, class Self>
void FillUnknown(Vtbl& v)
{
    // First tries to answer with the same wrapper, and only then asks the host object and makes a
    // new one. The caller owes one Release in both cases. An item asked for its stored form gets a
    // second wrapper with the SeqStreamable table; asking that one for IPaymentItem makes a third.
    v.QueryInterface = [](Self* self, const NrGuid* iid, void** out) noexcept -> std::int32_t {
        return Guard([&] {
            Need(self);
            Need(iid);
            Need(out);
            *out = nullptr;
            TWrapper* w = reinterpret_cast<TWrapper*>(self);
            rtl::Guid g;
            // The fields are copied one by one because the C and the host GUID are separate types;
            // the last 8 bytes have the same order in both.
            g.data1 = iid->data1;
            g.data2 = iid->data2;
            g.data3 = iid->data3;
            std::memcpy(g.data4.data(), iid->data4, 8);
            // OwnKindOf answers Unknown for an identifier it does not know. The test own !=
            // Kind::Unknown below is needed for that reason: without it an Unknown wrapper would
            // equal its own kind and claim to support every unknown interface.
            const Kind own = OwnKindOf(g);
            // These four tables are the ones filled by FillContext. Snapshot, SeqStreamable and
            // Unknown have no context slots, so their wrappers must not answer a context request
            // with themselves.
            const bool hasContext = w->kind == Kind::Discount || w->kind == Kind::DiscountList ||
                                    w->kind == Kind::PaymentItem || w->kind == Kind::PaymentList;
            const bool isDiscountBase = w->kind == Kind::Discount || w->kind == Kind::DiscountList;
            // Tables that begin with the requested one answer with themselves.
            if (g == rtl::IInterface::kIid || (g == IWithContext::kIid && hasContext) ||
                (g == IDiscountBase::kIid && isDiscountBase) || (own != Kind::Unknown && own == w->kind)) {
                // The same pointer goes out once more, so it needs a reference of its own; the
                // caller will release both.
                w->refs.fetch_add(1);
                *out = w;
                return;
            }
            rtl::IInterface* object = w->hold.Get();
            void* found = nullptr;
            // From a table without the context or calculation slots: the
            // object's own table, which begins with them.
            if (g == IWithContext::kIid) {
                // The check comes first because WrapAny also succeeds for an object without a
                // context, giving it the Unknown table, which would then be taken for a context
                // table.
                if (rtl::Supports<IWithContext>(object)) found = WrapAny(object);
            } else if (g == IDiscountBase::kIid) {
                // A discount is tried before a list. When the object is neither, the second
                // Supports gives nil, Wrap turns it into null and the request ends in
                // NR_E_NOINTERFACE.
                found = rtl::Supports<IDiscount>(object)
                            ? Wrap(Kind::Discount, rtl::Supports<IDiscount>(object))
                            : Wrap(Kind::DiscountList, rtl::Supports<IDiscountList>(object));
            } else if (own == Kind::Discount)
                found = Wrap(own, rtl::Supports<IDiscount>(object));
            else if (own == Kind::DiscountList)
                found = Wrap(own, rtl::Supports<IDiscountList>(object));
            else if (own == Kind::Snapshot)
                found = Wrap(own, rtl::Supports<IDiscountListSnapshot>(object));
            else if (own == Kind::PaymentItem)
                found = Wrap(own, rtl::Supports<IPaymentItem>(object));
            else if (own == Kind::PaymentList)
                found = Wrap(own, rtl::Supports<IPaymentList>(object));
            else if (own == Kind::SeqStreamable)
                found = Wrap(own, rtl::Supports<core::ISeqStreamable>(object));
            // One test covers the branches above, since a missing interface and an unknown
            // identifier both leave found null.
            if (!found) throw TAbiError{NR_E_NOINTERFACE, "interface not supported"};
            *out = found;
        });
    };
    // Returns the new count, which is the old value from fetch_add plus one; null gives 0.
    v.AddRef = [](Self* self) noexcept -> std::uint32_t {
        return self ? reinterpret_cast<TWrapper*>(self)->refs.fetch_add(1) + 1 : 0;
    };
    v.Release = [](Self* self) noexcept -> std::uint32_t {
        if (!self) return 0;
        TWrapper* w = reinterpret_cast<TWrapper*>(self);
        // fetch_sub gives the old value, so 1 means this was the last reference and left becomes
        // 0. The result is kept in a local because the wrapper may not be read after the delete,
        // nor by a thread that has just given up its reference.
        const std::uint32_t left = w->refs.fetch_sub(1) - 1;
        if (left == 0) {
            // Deleting the wrapper also drops hold, and with it the share this wrapper had in the
            // host object's lifetime.
            delete w;
            --g_live;
        }
        return left;
    };
}

template <class Vtbl, class Self>
void FillLastError(Vtbl& v)
{
    v.LastErrorText = [](Self*, char* buffer, std::uint32_t capacity, std::uint32_t* length) noexcept -> std::int32_t {
        // Copied first, because a failure inside Guard overwrites t_lastError, the very text being
        // handed out. Asking with no buffer and capacity 0 does not fail for lack of room, so the
        // size can be queried while the text stays in place.
        const std::string text = t_lastError;
        return Guard([&] { PutText(text, buffer, capacity, length); });
    };
}

// Shared by the tables of discounts, discount lists, payment items and payment lists. It calls
// through IWithContext, so the interface stored in typed must begin with that base.
template <class Vtbl, class Self>
void FillContext(Vtbl& v)
{
    v.Context = [](Self* self, NrUnknown** list) noexcept {
        // Property lists have no C table here, so the context leaves as an Unknown wrapper. A
        // library can not look inside it, but it can hand it on to SetContext, ContextAssign or
        // AddItem, where Arg asks the host object for IPropList again.
        return Guard(
            [&] { OutObj(list, Kind::Unknown, IntfPtr<rtl::IInterface>(Obj<IWithContext>(self).Context().Get())); });
    };
    v.SetContext = [](Self* self, NrUnknown* list) noexcept {
        return Guard([&] { Obj<IWithContext>(self).SetContext(Arg<IPropList>(list)); });
    };
    v.ContextIsEmpty = [](Self* self, std::int32_t* empty) noexcept {
        return Guard([&] { Out(empty, std::int32_t{Obj<IWithContext>(self).ContextIsEmpty()}); });
    };
    v.RemoveContext = [](Self* self) noexcept { return Guard([&] { Obj<IWithContext>(self).RemoveContext(); }); };
    v.ContextAssign = [](Self* self, NrUnknown* list) noexcept {
        return Guard([&] { Obj<IWithContext>(self).ContextAssign(Arg<IPropList>(list)); });
    };
    v.ReplicateContext = [](Self* self, NrUnknown* other) noexcept {
        // Takes any of our wrappers whose host object has a context, whatever its kind, so an item
        // can take over the context of a list.
        return Guard([&] { Obj<IWithContext>(self).ReplicateContext(Arg<IWithContext>(other)); });
    };
    v.CtxHas = [](Self* self, const char* name, std::uint32_t n, std::int32_t* has) noexcept {
        return Guard([&] { Out(has, std::int32_t{Obj<IWithContext>(self).CtxHas(FromText(name, n))}); });
    };
    v.CtxGet = [](Self* self, const char* name, std::uint32_t n, NrVariant* value) noexcept {
        return Guard([&] { ToNr(Obj<IWithContext>(self).CtxGet(FromText(name, n)), value); });
    };
    v.CtxGetDef = [](Self* self, const char* name, std::uint32_t n, const NrVariant* def, NrVariant* value) noexcept {
        // C has no overloads, so this slot calls the host's two-argument CtxGet. A null def
        // becomes an empty variant as the default.
        return Guard([&] { ToNr(Obj<IWithContext>(self).CtxGet(FromText(name, n), FromNr(def)), value); });
    };
    v.CtxPut = [](Self* self, const char* name, std::uint32_t n, const NrVariant* value) noexcept {
        return Guard([&] { Obj<IWithContext>(self).CtxPut(FromText(name, n), FromNr(value)); });
    };
}

// Takes the host interface as a parameter so that Obj casts to the type Wrap stored, IDiscount for
// one table and IDiscountList for the other, with no assumption about where their common base
// lies.
template <class I, class Vtbl, class Self>
void FillDiscountBase(Vtbl& v)
{
    v.IsZero = [](Self* self, std::int32_t* zero) noexcept {
        return Guard([&] { Out(zero, std::int32_t{Obj<I>(self).IsZero()}); });
    };
    v.NotZero = [](Self* self, std::int32_t* notZero) noexcept {
        return Guard([&] { Out(notZero, std::int32_t{Obj<I>(self).NotZero()}); });
    };
    v.Zeroize = [](Self* self) noexcept { return Guard([&] { Obj<I>(self).Zeroize(); }); };
    v.CalcByQuantity = [](Self* self, NrDiscountCalcResult* result, NrCurrency price, NrQuantas quantity,
                          NrCurrency amountDiscount) noexcept {
        return Guard([&] {
            // The calculation fills a local result first. If it throws, the caller's structure
            // keeps its old contents instead of a half-written mix.
            TDiscountCalcResult r;
            Obj<I>(self).CalcByQuantity(r, Cy(price), quantity, Cy(amountDiscount));
            FillResult(result, r);
        });
    };
    v.CalcByAmount = [](Self* self, std::uint8_t method, NrDiscountCalcResult* result, NrCurrency price,
                        NrCurrency amount, NrQuantas quantum, NrCurrency amountDiscount) noexcept {
        return Guard([&] {
            TDiscountCalcResult r;
            Obj<I>(self).CalcByAmount(method, r, Cy(price), Cy(amount), quantum, Cy(amountDiscount));
            FillResult(result, r);
        });
    };
    v.CalcPriceBeforeAmountDiscount = [](Self* self, NrCurrency price, NrCurrency* result) noexcept {
        return Guard([&] { Out(result, Raw(Obj<I>(self).CalcPriceBeforeAmountDiscount(Cy(price)))); });
    };
    v.CalcAmount = [](Self* self, NrCurrency price, NrQuantas quantity, NrCurrency* amount) noexcept {
        return Guard([&] { Out(amount, Raw(Obj<I>(self).CalcAmount(Cy(price), quantity))); });
    };
    v.CalcQuantity = [](Self* self, std::uint8_t method, NrCurrency price, NrCurrency amount, NrQuantas quantum,
                        NrQuantas* quantity) noexcept {
        return Guard([&] { Out(quantity, Obj<I>(self).CalcQuantity(method, Cy(price), Cy(amount), quantum)); });
    };
    v.DisplayString = [](Self* self, char* buffer, std::uint32_t capacity, std::uint32_t* length) noexcept {
        return Guard([&] { PutText(Obj<I>(self).DisplayString(), buffer, capacity, length); });
    };
}

template <class Vtbl>
Vtbl Blank()
{
    // The braces zero the whole table, so a slot that no fill function sets stays null. Size and
    // level tell a library how far the table reaches, which is what allows operations to be added
    // at the end.
    Vtbl v{};
    v.header.size = sizeof(Vtbl);
    v.header.level = NR_PAYMENT_ABI_LEVEL;
    return v;
}

// A library's stream seen as one of ours; its failures read as short
// transfers, which the stream layer reports as read or write errors.
class TForeignStream final : public rtl::TInterfacedObject<core::ISequentialStream> {
public:
    // Borrows the library's stream without touching its count. The host may hold the adapter by
    // reference, so it is a counted object made with new, but it must not be used after the slot
    // returns.
    explicit TForeignStream(NrSequentialStream* s) : s_(s) {}
    std::int32_t Read(void* buffer, std::uint32_t count, std::uint32_t* done) override
    {
        return s_->vtbl->Read(s_, buffer, count, done);
    }
    std::int32_t Write(const void* buffer, std::uint32_t count, std::uint32_t* done) override
    {
        return s_->vtbl->Write(s_, buffer, count, done);
    }

private:
    NrSequentialStream* s_;
};

// The stored form of an object: its class id, saving and loading. Save and GetClassID go through
// ISeqStreamable, loading through the separate ISeqLoadable, so an object can be writable without
// being readable.
const NrSeqStreamableVtbl& SeqStreamableVtbl()
{
    using S = NrSeqStreamable;
    static const NrSeqStreamableVtbl table = [] {
        auto v = Blank<NrSeqStreamableVtbl>();
        FillUnknown<NrSeqStreamableVtbl, S>(v);
        FillLastError<NrSeqStreamableVtbl, S>(v);
        v.GetClassID = [](S* self, NrGuid* id) noexcept {
            return Guard([&] {
                Need(id);
                rtl::Guid g;
                // This host method reports failure by a code and not by an exception, so the code
                // has to be turned into a TAbiError for Guard to see it.
                if (Obj<core::ISeqStreamable>(self).GetClassID(g) < 0)
                    throw TAbiError{NR_E_FAIL, "unable to get CLSID"};
                id->data1 = g.data1;
                id->data2 = g.data2;
                id->data3 = g.data3;
                std::memcpy(id->data4, g.data4.data(), 8);
            });
        };
        v.Store = [](S* self, NrSequentialStream* stream) noexcept {
            return Guard([&] {
                Need(stream);
                IntfPtr<core::ISequentialStream> s(new TForeignStream(stream));
                Obj<core::ISeqStreamable>(self).Save(*s);
            });
        };
        v.Load = [](S* self, NrSequentialStream* stream) noexcept {
            return Guard([&] {
                // Checked by hand because this slot does not use Obj, which would otherwise refuse
                // a null self.
                Need(self);
                Need(stream);
                IntfPtr<ISeqLoadable> target =
                    rtl::Supports<ISeqLoadable>(reinterpret_cast<TWrapper*>(self)->hold.Get());
                if (!target) throw TAbiError{NR_E_NOTIMPL, "the object can not be read from a stream"};
                IntfPtr<core::ISequentialStream> s(new TForeignStream(stream));
                target->LoadFrom(*s);
            });
        };
        return v;
    }();
    return table;
}

const NrUnknownVtbl& UnknownVtbl()
{
    // Only the three common slots are filled. The text of a failure here can still be read through
    // LastErrorText of another table on the same thread, since the text is kept per thread and not
    // per object.
    static const NrUnknownVtbl table = [] {
        auto v = Blank<NrUnknownVtbl>();
        FillUnknown<NrUnknownVtbl, NrUnknown>(v);
        return v;
    }();
    return table;
}

const NrDiscountVtbl& DiscountVtbl()
{
    using S = NrDiscount;
    // Built once, on first use, and never destroyed or moved while the program runs, so its
    // address can serve as the mark that Ours looks for. The other table functions work the same
    // way.
    static const NrDiscountVtbl table = [] {
        auto v = Blank<NrDiscountVtbl>();
        FillUnknown<NrDiscountVtbl, S>(v);
        FillContext<NrDiscountVtbl, S>(v);
        FillDiscountBase<IDiscount, NrDiscountVtbl, S>(v);
        FillLastError<NrDiscountVtbl, S>(v);
        v.Copy = [](S* self, S** copy) noexcept {
            return Guard([&] { OutObj(copy, Kind::Discount, Obj<IDiscount>(self).Copy()); });
        };
        v.Tag = [](S* self, NrVariant* tag) noexcept { return Guard([&] { ToNr(Obj<IDiscount>(self).Tag(), tag); }); };
        v.SetTag = [](S* self, const NrVariant* tag) noexcept {
            return Guard([&] { Obj<IDiscount>(self).SetTag(FromNr(tag)); });
        };
        // The host has two overloads of Equals; C needs two names, so the one taking a type and a
        // value has its own slot.
        v.EqualsTypeValue = [](S* self, std::uint8_t type, double value, std::int32_t* equal) noexcept {
            return Guard([&] { Out(equal, std::int32_t{Obj<IDiscount>(self).Equals(type, value)}); });
        };
        v.Equals = [](S* self, S* other, std::int32_t* equal) noexcept {
            return Guard([&] { Out(equal, std::int32_t{Obj<IDiscount>(self).Equals(Arg<IDiscount>(other))}); });
        };
        v.Setup = [](S* self, std::uint8_t type, S** same, double value) noexcept {
            // When same is given it receives a fresh wrapper, not self, so the caller owes it a
            // Release of its own. Callers who only want the change pass null.
            return Guard([&] { OutObjIf(same, Kind::Discount, Obj<IDiscount>(self).Setup(type, value)); });
        };
        v.SetupFrom = [](S* self, S* other, S** same) noexcept {
            return Guard(
                [&] { OutObjIf(same, Kind::Discount, Obj<IDiscount>(self).SetupFrom(Arg<IDiscount>(other))); });
        };
        v.SetKind = [](S* self, std::uint8_t kind) noexcept {
            return Guard([&] { Obj<IDiscount>(self).SetKind(kind); });
        };
        v.Kind = [](S* self, std::uint8_t* kind) noexcept {
            return Guard([&] { Out(kind, Obj<IDiscount>(self).Kind()); });
        };
        v.DiscountType = [](S* self, std::uint8_t* type) noexcept {
            return Guard([&] { Out(type, Obj<IDiscount>(self).DiscountType()); });
        };
        v.DiscountValue = [](S* self, double* value) noexcept {
            return Guard([&] { Out(value, Obj<IDiscount>(self).DiscountValue()); });
        };
        return v;
    }();
    return table;
}

const NrDiscountListSnapshotVtbl& SnapshotVtbl()
{
    using S = NrDiscountListSnapshot;
    static const NrDiscountListSnapshotVtbl table = [] {
        auto v = Blank<NrDiscountListSnapshotVtbl>();
        FillUnknown<NrDiscountListSnapshotVtbl, S>(v);
        FillLastError<NrDiscountListSnapshotVtbl, S>(v);
        // Reports the full number and fills as many entries as fit. With 3 discounts and capacity
        // 2 it sets count to 3, fills two entries and returns NR_OK, so the caller has to compare
        // count with its capacity. Capacity 0 asks for the number alone and needs no array.
        v.Data = [](S* self, NrDiscountSnapshotEntry* entries, std::uint32_t capacity, std::uint32_t* count) noexcept {
            return Guard([&] {
                const TDiscountListSnapshotData& data = Obj<IDiscountListSnapshot>(self).Data();
                Out(count, static_cast<std::uint32_t>(data.Discounts.size()));
                if (capacity > 0) Need(entries);
                for (std::size_t i = 0; i < data.Discounts.size() && i < capacity; ++i) {
                    NrDiscountSnapshotEntry& e = entries[i];
                    e.header.size = sizeof e;
                    e.header.level = NR_PAYMENT_ABI_LEVEL;
                    // Every filled entry carries a wrapper of its own that the caller must
                    // release.
                    e.Discount = static_cast<NrDiscount*>(Wrap(Kind::Discount, data.Discounts[i]));
                    // Kind, type and value come from the states kept in the snapshot and not from
                    // the discount object, which may have changed since. States is read with the
                    // index of Discounts, so the two must be equally long and in the same order.
                    e.Kind = data.States[i].Kind;
                    e.DiscountType = data.States[i].DiscountType;
                    e.DiscountValue = data.States[i].DiscountValue;
                }
            });
        };
        return v;
    }();
    return table;
}

// Adapts a library's matcher, or nothing for a null one.
template <class F>
auto WithMatcher(NrDiscountMatcher* m, F&& body)
{
    // The body must give the same type in both branches, as the return type is deduced. The
    // callers' lambdas take an IDiscountMatcher pointer, so nullptr converts and reaches the host
    // list as "no matcher".
    if (!m) return body(nullptr);
    TForeignMatcher matcher(m);
    return body(&matcher);
}

const NrDiscountListVtbl& DiscountListVtbl()
{
    using S = NrDiscountList;
    using D = NrDiscount;
    using L = IDiscountList;
    // Objects passed in go through Arg, which refuses foreign ones with NR_E_INVALIDARG, and
    // objects passed out are new wrappers. Counts of removed or zeroed discounts are optional;
    // found discounts and lists need an out pointer.
    static const NrDiscountListVtbl table = [] {
        auto v = Blank<NrDiscountListVtbl>();
        FillUnknown<NrDiscountListVtbl, S>(v);
        FillContext<NrDiscountListVtbl, S>(v);
        FillDiscountBase<L, NrDiscountListVtbl, S>(v);
        FillLastError<NrDiscountListVtbl, S>(v);
        v.Clear = [](S* self) noexcept { return Guard([&] { Obj<L>(self).Clear(); }); };
        v.Assign = [](S* self, S* other) noexcept { return Guard([&] { Obj<L>(self).Assign(Arg<L>(other)); }); };
        v.Equals = [](S* self, S* other, std::int32_t* equal) noexcept {
            return Guard([&] { Out(equal, std::int32_t{Obj<L>(self).Equals(Arg<L>(other))}); });
        };
        v.Fold = [](S* self, std::uint8_t* type, double* value, NrCurrency price, NrQuantas quantity) noexcept {
            return Guard([&] {
                Need(type);
                Need(value);
                // The host writes straight into the caller's variables through references, hence
                // the two checks before them.
                Obj<L>(self).Fold(*type, *value, Cy(price), quantity);
            });
        };
        v.FoldForAmount = [](S* self, std::uint8_t* type, double* value, NrCurrency amount) noexcept {
            return Guard([&] {
                Need(type);
                Need(value);
                Obj<L>(self).FoldForAmount(*type, *value, Cy(amount));
            });
        };
        v.Copy = [](S* self, S** copy) noexcept {
            return Guard([&] { OutObj(copy, Kind::DiscountList, Obj<L>(self).Copy()); });
        };
        v.Snapshot = [](S* self, NrDiscountListSnapshot** snap) noexcept {
            return Guard([&] { OutObj(snap, Kind::Snapshot, Obj<L>(self).Snapshot()); });
        };
        v.RestoreFromSnapshot = [](S* self, NrDiscountListSnapshot* snap) noexcept {
            return Guard([&] { Obj<L>(self).RestoreFromSnapshot(Arg<IDiscountListSnapshot>(snap)); });
        };
        v.Count = [](S* self, std::int32_t* count) noexcept {
            return Guard([&] { Out(count, Obj<L>(self).Count()); });
        };
        v.First = [](S* self, D** d) noexcept {
            return Guard([&] { OutObj(d, Kind::Discount, Obj<L>(self).First()); });
        };
        v.Last = [](S* self, D** d) noexcept { return Guard([&] { OutObj(d, Kind::Discount, Obj<L>(self).Last()); }); };
        v.Get = [](S* self, std::int32_t index, D** d) noexcept {
            return Guard([&] { OutObj(d, Kind::Discount, Obj<L>(self).Get(index)); });
        };
        v.Put = [](S* self, std::int32_t index, D* d) noexcept {
            return Guard([&] {
                // Null would pass through Arg as "no discount", so it is refused here before it
                // can be put into the list.
                Need(d);
                Obj<L>(self).Put(index, Arg<IDiscount>(d));
            });
        };
        v.Add = [](S* self, D* d, D* before, D** added) noexcept {
            return Guard([&] {
                Need(d);
                // The discount is required, but before may be null and then reaches the host as
                // nil. The wrapper in added is made only when asked for.
                OutObjIf(added, Kind::Discount, Obj<L>(self).Add(Arg<IDiscount>(d), Arg<IDiscount>(before)));
            });
        };
        v.AddAll = [](S* self, S* other, D* before) noexcept {
            return Guard([&] { Obj<L>(self).AddAll(Arg<L>(other), Arg<IDiscount>(before)); });
        };
        // The order here is type, then kind, while AddDiscount and SetDiscount of a payment item
        // take kind, then type. Both are plain bytes, so a swap compiles without a word.
        v.AddNew = [](S* self, std::uint8_t type, std::uint8_t kind, double value, D* before, D** added) noexcept {
            return Guard([&] {
                OutObjIf(added, Kind::Discount, Obj<L>(self).AddNew(type, kind, value, Arg<IDiscount>(before)));
            });
        };
        v.Remove = [](S* self, D* d, std::int32_t* removed) noexcept {
            return Guard([&] { OutIf(removed, Obj<L>(self).Remove(Arg<IDiscount>(d))); });
        };
        v.FindOrAddByKind = [](S* self, std::uint8_t kind, D** d) noexcept {
            return Guard([&] { OutObj(d, Kind::Discount, Obj<L>(self).FindOrAddByKind(kind)); });
        };
        v.FindOrAddByKindAndTag = [](S* self, std::uint8_t kind, const NrVariant* tag, D** d) noexcept {
            return Guard([&] { OutObj(d, Kind::Discount, Obj<L>(self).FindOrAddByKindAndTag(kind, FromNr(tag))); });
        };
        v.FindByKind = [](S* self, std::uint8_t kind, D* after, D** d) noexcept {
            return Guard([&] { OutObj(d, Kind::Discount, Obj<L>(self).FindByKind(kind, Arg<IDiscount>(after))); });
        };
        // The discount to start after stands behind the result here, but in front of it in
        // FindByKind. The order belongs to the binary layout shared with the libraries and can not
        // be evened out.
        v.FindByKindAndTag = [](S* self, std::uint8_t kind, const NrVariant* tag, D** d, D* after) noexcept {
            return Guard([&] {
                OutObj(d, Kind::Discount, Obj<L>(self).FindByKindAndTag(kind, FromNr(tag), Arg<IDiscount>(after)));
            });
        };
        v.HasKind = [](S* self, std::uint8_t kind, std::int32_t* has) noexcept {
            return Guard([&] { Out(has, std::int32_t{Obj<L>(self).HasKind(kind)}); });
        };
        v.FindAllByKind = [](S* self, std::uint8_t kind, S** found) noexcept {
            return Guard([&] { OutObj(found, Kind::DiscountList, Obj<L>(self).FindAllByKind(kind)); });
        };
        v.ExtractAllByKind = [](S* self, std::uint8_t kind, S** found) noexcept {
            return Guard([&] { OutObj(found, Kind::DiscountList, Obj<L>(self).ExtractAllByKind(kind)); });
        };
        v.RemoveAllByKind = [](S* self, std::uint8_t kind, std::int32_t* n) noexcept {
            return Guard([&] { OutIf(n, Obj<L>(self).RemoveAllByKind(kind)); });
        };
        v.RemoveAllByKindAndTag = [](S* self, std::uint8_t kind, const NrVariant* tag, std::int32_t* n) noexcept {
            return Guard([&] { OutIf(n, Obj<L>(self).RemoveAllByKindAndTag(kind, FromNr(tag))); });
        };
        v.ZeroizeAllByKind = [](S* self, std::uint8_t kind, std::int32_t* n) noexcept {
            return Guard([&] { OutIf(n, Obj<L>(self).ZeroizeAllByKind(kind)); });
        };
        v.ZeroizeAllByKindAndTag = [](S* self, std::uint8_t kind, const NrVariant* tag, std::int32_t* n) noexcept {
            return Guard([&] { OutIf(n, Obj<L>(self).ZeroizeAllByKindAndTag(kind, FromNr(tag))); });
        };
        v.RemoveAllMatching = [](S* self, NrDiscountMatcher* m, std::int32_t* n) noexcept {
            return Guard([&] {
                // The matcher may be called back many times while the host walks its list, and all
                // of that happens inside WithMatcher, while the adapter on its stack is alive.
                OutIf(n, WithMatcher(m, [&](IDiscountMatcher* hm) { return Obj<L>(self).RemoveAllMatching(hm); }));
            });
        };
        v.ExtractAllMatching = [](S* self, NrDiscountMatcher* m, S** found) noexcept {
            return Guard([&] {
                // The host's result list is complete before OutObj wraps it, so nothing handed out
                // refers to the adapter, which is gone by then.
                OutObj(found, Kind::DiscountList,
                       WithMatcher(m, [&](IDiscountMatcher* hm) { return Obj<L>(self).ExtractAllMatching(hm); }));
            });
        };
        v.FindAllMatching = [](S* self, NrDiscountMatcher* m, S** found) noexcept {
            return Guard([&] {
                OutObj(found, Kind::DiscountList,
                       WithMatcher(m, [&](IDiscountMatcher* hm) { return Obj<L>(self).FindAllMatching(hm); }));
            });
        };
        v.ZeroizeAllMatching = [](S* self, NrDiscountMatcher* m, std::int32_t* n) noexcept {
            return Guard([&] {
                OutIf(n, WithMatcher(m, [&](IDiscountMatcher* hm) { return Obj<L>(self).ZeroizeAllMatching(hm); }));
            });
        };
        v.DifferenceWith = [](S* self, S* other, S** diff) noexcept {
            return Guard([&] { OutObj(diff, Kind::DiscountList, Obj<L>(self).DifferenceWith(Arg<L>(other))); });
        };
        return v;
    }();
    return table;
}

// Before the call the caller sets up the text buffers: those inside Tag, ItemCode and ItemVAT, and
// ItemName with ItemNameCapacity. The function overwrites the other fields it touches.
void FillRecord(const TPaymentItemRecord& r, NrPaymentItemRecord* out)
{
    Need(out);
    // Texts are filled last, so that every other field is set even when a
    // buffer turns out too small.
    out->ItemType = r.ItemType;
    out->EcrItemType = r.EcrItemType;
    out->EcrItemPaymentMode = r.EcrItemPaymentMode;
    out->EcrItemTaxSystem = r.EcrItemTaxSystem;
    out->DiscountsDisabled = r.DiscountsDisabled;
    out->BonusAwardDisabled = r.BonusAwardDisabled;
    // A new wrapper on every call, set before the texts. It is there also when the call ends in
    // NR_E_BUFFER, so a caller that repeats the call with larger buffers must release the earlier
    // one as well.
    out->DiscountList = static_cast<NrDiscountList*>(Wrap(Kind::DiscountList, r.DiscountList));
    out->QuantityRoundMethod = r.QuantityRoundMethod;
    out->QuantityFractionQuantum = r.QuantityFractionQuantum;
    out->RecalcMode = r.RecalcMode;
    out->BasePrice = r.BasePrice.Raw();
    out->BaseAmount = r.BaseAmount.Raw();
    out->Quantity = r.Quantity;
    out->PriceDiscount = r.PriceDiscount.Raw();
    out->AmountDiscount = r.AmountDiscount.Raw();
    std::int32_t firstFailure = NR_OK;
    // Remembers the first code that is not NR_OK and lets later ones pass. Each text runs in a
    // Guard of its own, so one failure does not stop the rest: if both Tag and ItemName are too
    // short, both lengths are reported and one repeat with larger buffers is enough.
    auto keep = [&](std::int32_t rc) {
        if (firstFailure == NR_OK) firstFailure = rc;
    };
    keep(Guard([&] { ToNr(r.Tag, &out->Tag); }));
    keep(Guard([&] { ToNr(r.ItemCode, &out->ItemCode); }));
    keep(Guard([&] { ToNr(r.ItemVAT, &out->ItemVAT); }));
    keep(Guard([&] { PutText(r.ItemName, out->ItemName, out->ItemNameCapacity, &out->ItemNameLength); }));
    // The inner guards have already turned the exceptions into codes, so the code is thrown again
    // for the Guard around GetItemRecord, which would otherwise return NR_OK.
    if (firstFailure != NR_OK) throw TAbiError{firstFailure, t_lastError};
}

const NrPaymentItemVtbl& PaymentItemVtbl()
{
    using S = NrPaymentItem;
    using P = IPaymentItem;
    // Setters here run the item's own recalculation on the host side; the slots add no arithmetic.
    // After changing a price, quantity or discount a library has to read the derived figures
    // again, as values fetched earlier do not follow.
    static const NrPaymentItemVtbl table = [] {
        auto v = Blank<NrPaymentItemVtbl>();
        FillUnknown<NrPaymentItemVtbl, S>(v);
        FillContext<NrPaymentItemVtbl, S>(v);
        FillLastError<NrPaymentItemVtbl, S>(v);
        v.Copy = [](S* self, S** copy) noexcept {
            return Guard([&] { OutObj(copy, Kind::PaymentItem, Obj<P>(self).Copy()); });
        };
        v.GetItemRecord = [](S* self, NrPaymentItemRecord* rec) noexcept {
            return Guard([&] { FillRecord(Obj<P>(self).GetItemRecord(), rec); });
        };
        v.GetTag = [](S* self, NrVariant* tag) noexcept { return Guard([&] { ToNr(Obj<P>(self).GetTag(), tag); }); };
        v.SetTag = [](S* self, const NrVariant* tag) noexcept {
            return Guard([&] { Obj<P>(self).SetTag(FromNr(tag)); });
        };
        v.Equals = [](S* self, S* other, std::int32_t* equal) noexcept {
            return Guard([&] { Out(equal, std::int32_t{Obj<P>(self).Equals(Arg<P>(other))}); });
        };
        v.GetItemCode = [](S* self, NrVariant* code) noexcept {
            return Guard([&] { ToNr(Obj<P>(self).GetItemCode(), code); });
        };
        v.SetItemCode = [](S* self, const NrVariant* code) noexcept {
            return Guard([&] { Obj<P>(self).SetItemCode(FromNr(code)); });
        };
        v.GetItemName = [](S* self, char* buffer, std::uint32_t capacity, std::uint32_t* length) noexcept {
            return Guard([&] { PutText(Obj<P>(self).GetItemName(), buffer, capacity, length); });
        };
        v.SetItemName = [](S* self, const char* name, std::uint32_t length) noexcept {
            return Guard([&] { Obj<P>(self).SetItemName(FromText(name, length)); });
        };
        v.GetItemType = [](S* self, std::uint8_t* t) noexcept {
            return Guard([&] { Out(t, Obj<P>(self).GetItemType()); });
        };
        v.SetItemType = [](S* self, std::uint8_t t) noexcept { return Guard([&] { Obj<P>(self).SetItemType(t); }); };
        v.GetItemVAT = [](S* self, NrVariant* vat) noexcept {
            return Guard([&] { ToNr(Obj<P>(self).GetItemVAT(), vat); });
        };
        v.SetItemVAT = [](S* self, const NrVariant* vat) noexcept {
            return Guard([&] { Obj<P>(self).SetItemVAT(FromNr(vat)); });
        };
        v.GetDiscountsDisabled = [](S* self, std::int32_t* d) noexcept {
            return Guard([&] { Out(d, std::int32_t{Obj<P>(self).GetDiscountsDisabled()}); });
        };
        v.SetDiscountsDisabled = [](S* self, std::int32_t d) noexcept {
            // Flags come in as integers and any value other than 0 counts as true; on the way out
            // they are 0 or 1.
            return Guard([&] { Obj<P>(self).SetDiscountsDisabled(d != 0); });
        };
        v.GetBonusAwardDisabled = [](S* self, std::int32_t* d) noexcept {
            return Guard([&] { Out(d, std::int32_t{Obj<P>(self).GetBonusAwardDisabled()}); });
        };
        v.SetBonusAwardDisabled = [](S* self, std::int32_t d) noexcept {
            return Guard([&] { Obj<P>(self).SetBonusAwardDisabled(d != 0); });
        };
        v.GetEcrItemType = [](S* self, std::int32_t* x) noexcept {
            return Guard([&] { Out(x, Obj<P>(self).GetEcrItemType()); });
        };
        v.SetEcrItemType = [](S* self, std::int32_t x) noexcept {
            return Guard([&] { Obj<P>(self).SetEcrItemType(x); });
        };
        v.GetEcrItemPaymentMode = [](S* self, std::int32_t* x) noexcept {
            return Guard([&] { Out(x, Obj<P>(self).GetEcrItemPaymentMode()); });
        };
        v.SetEcrItemPaymentMode = [](S* self, std::int32_t x) noexcept {
            return Guard([&] { Obj<P>(self).SetEcrItemPaymentMode(x); });
        };
        v.GetEcrItemTaxSystem = [](S* self, std::int32_t* x) noexcept {
            return Guard([&] { Out(x, Obj<P>(self).GetEcrItemTaxSystem()); });
        };
        v.SetEcrItemTaxSystem = [](S* self, std::int32_t x) noexcept {
            return Guard([&] { Obj<P>(self).SetEcrItemTaxSystem(x); });
        };
        v.AmountDiscount = [](S* self, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).AmountDiscount())); });
        };
        v.SetAmountDiscount = [](S* self, NrCurrency a, NrCurrency* taken) noexcept {
            // The host answers the discount it really took, which can differ from the one asked
            // for. A library that goes on calculating should pass taken and use that figure; null
            // is allowed when it does not matter.
            return Guard([&] { OutIf(taken, Raw(Obj<P>(self).SetAmountDiscount(Cy(a)))); });
        };
        v.IncAmountDiscount = [](S* self, NrCurrency a, NrCurrency* taken) noexcept {
            return Guard([&] { OutIf(taken, Raw(Obj<P>(self).IncAmountDiscount(Cy(a)))); });
        };
        v.QuantityFractionQuantum = [](S* self, NrQuantas* q) noexcept {
            return Guard([&] { Out(q, Obj<P>(self).QuantityFractionQuantum()); });
        };
        v.SetQuantityFractionQuantum = [](S* self, NrQuantas q) noexcept {
            return Guard([&] { Obj<P>(self).SetQuantityFractionQuantum(q); });
        };
        v.QuantityRoundMethod = [](S* self, std::uint8_t* m) noexcept {
            return Guard([&] { Out(m, Obj<P>(self).QuantityRoundMethod()); });
        };
        v.SetQuantityRoundMethod = [](S* self, std::uint8_t m) noexcept {
            return Guard([&] { Obj<P>(self).SetQuantityRoundMethod(m); });
        };
        v.SetBasePrice = [](S* self, NrCurrency p) noexcept {
            return Guard([&] { Obj<P>(self).SetBasePrice(Cy(p)); });
        };
        v.SetQuantity = [](S* self, NrQuantas q) noexcept { return Guard([&] { Obj<P>(self).SetQuantity(q); }); };
        v.SetFltQuantity = [](S* self, double q) noexcept { return Guard([&] { Obj<P>(self).SetFltQuantity(q); }); };
        v.SetAmount = [](S* self, NrCurrency a) noexcept { return Guard([&] { Obj<P>(self).SetAmount(Cy(a)); }); };
        v.BaseAmount = [](S* self, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).BaseAmount())); });
        };
        v.AmountToPay = [](S* self, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).AmountToPay())); });
        };
        v.SetDiscounts = [](S* self, NrDiscountList* l) noexcept {
            // Null is passed on to the host as nil here, in contrast to SetDiscountList, which
            // refuses it.
            return Guard([&] { Obj<P>(self).SetDiscounts(Arg<IDiscountList>(l)); });
        };
        v.AddDiscount = [](S* self, std::uint8_t kind, std::uint8_t type, double value, NrDiscount** d) noexcept {
            return Guard([&] { OutObjIf(d, Kind::Discount, Obj<P>(self).AddDiscount(kind, type, value)); });
        };
        v.SetDiscount = [](S* self, std::uint8_t kind, std::uint8_t type, double value, NrDiscount** d) noexcept {
            return Guard([&] { OutObjIf(d, Kind::Discount, Obj<P>(self).SetDiscount(kind, type, value)); });
        };
        // The host's two RemoveDiscount overloads, by kind and by object, need separate names in
        // C.
        v.RemoveDiscountByKind = [](S* self, std::uint8_t kind) noexcept {
            return Guard([&] { Obj<P>(self).RemoveDiscount(kind); });
        };
        v.RemoveDiscount = [](S* self, NrDiscount* d) noexcept {
            return Guard([&] { Obj<P>(self).RemoveDiscount(Arg<IDiscount>(d)); });
        };
        v.ZeroizeDiscount = [](S* self, std::uint8_t kind, std::int32_t* n) noexcept {
            return Guard([&] { OutIf(n, Obj<P>(self).ZeroizeDiscount(kind)); });
        };
        v.HasDiscount = [](S* self, std::uint8_t kind, std::int32_t* has) noexcept {
            return Guard([&] { Out(has, std::int32_t{Obj<P>(self).HasDiscount(kind)}); });
        };
        v.GetDiscount = [](S* self, std::uint8_t kind, std::uint8_t* type, double* value,
                           std::int32_t* found) noexcept {
            return Guard([&] {
                // Both targets are required even if no discount of the kind exists, because the
                // host method takes them by reference. Whether they hold an answer is told by
                // found, not by the result code.
                Need(type);
                Need(value);
                Out(found, std::int32_t{Obj<P>(self).GetDiscount(kind, *type, *value)});
            });
        };
        v.FoldDiscount = [](S* self, std::uint8_t* type, double* value) noexcept {
            return Guard([&] {
                Need(type);
                Need(value);
                Obj<P>(self).FoldDiscount(*type, *value);
            });
        };
        v.RecalcMode = [](S* self, std::uint8_t* m) noexcept {
            return Guard([&] { Out(m, Obj<P>(self).RecalcMode()); });
        };
        v.SetRecalcMode = [](S* self, std::uint8_t m) noexcept {
            return Guard([&] { Obj<P>(self).SetRecalcMode(m); });
        };
        v.BasePrice = [](S* self, NrCurrency* p) noexcept {
            return Guard([&] { Out(p, Raw(Obj<P>(self).BasePrice())); });
        };
        v.Price = [](S* self, NrCurrency* p) noexcept { return Guard([&] { Out(p, Raw(Obj<P>(self).Price())); }); };
        v.PriceBeforeAmountDiscount = [](S* self, NrCurrency* p) noexcept {
            return Guard([&] { Out(p, Raw(Obj<P>(self).PriceBeforeAmountDiscount())); });
        };
        v.Quantity = [](S* self, NrQuantas* q) noexcept { return Guard([&] { Out(q, Obj<P>(self).Quantity()); }); };
        v.QuantityWithoutDiscount = [](S* self, NrQuantas* q) noexcept {
            return Guard([&] { Out(q, Obj<P>(self).QuantityWithoutDiscount()); });
        };
        v.FltQuantity = [](S* self, double* q) noexcept { return Guard([&] { Out(q, Obj<P>(self).FltQuantity()); }); };
        v.AmountDue = [](S* self, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).AmountDue())); });
        };
        v.AmountDueWithoutDiscount = [](S* self, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).AmountDueWithoutDiscount())); });
        };
        v.PriceDiscount = [](S* self, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).PriceDiscount())); });
        };
        v.DiscountList = [](S* self, NrDiscountList** l) noexcept {
            return Guard([&] { OutObj(l, Kind::DiscountList, Obj<P>(self).DiscountList()); });
        };
        v.SetDiscountList = [](S* self, NrDiscountList* l) noexcept {
            return Guard([&] {
                // The item must never be left without a list, and Arg alone would let null
                // through.
                Need(l);
                Obj<P>(self).SetDiscountList(Arg<IDiscountList>(l));
            });
        };
        v.Recalculate = [](S* self) noexcept { return Guard([&] { Obj<P>(self).Recalculate(); }); };
        v.CalcRefundAmount = [](S* self, NrQuantas q, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).CalcRefundAmount(q))); });
        };
        v.CalcPartialPayment = [](S* self, NrCurrency* amount, std::uint8_t method, NrQuantas* q) noexcept {
            return Guard([&] {
                Need(amount);
                // The amount goes in and out. The host works on a local copy that is written back
                // only after it returns, so a failing call leaves the caller's amount alone. If
                // 100.00 is offered and the quantity it buys costs 90.00, the variable ends as
                // 90.00 and the quantity is returned beside it.
                rtl::Currency a = Cy(*amount);
                const NrQuantas r = Obj<P>(self).CalcPartialPayment(a, method);
                *amount = a.Raw();
                Out(q, r);
            });
        };
        v.CalcPartialCost = [](S* self, NrQuantas q, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).CalcPartialCost(q))); });
        };
        return v;
    }();
    return table;
}

const NrPaymentListVtbl& PaymentListVtbl()
{
    using S = NrPaymentList;
    using I = NrPaymentItem;
    using P = IPaymentList;
    // Shares the item rules above for objects, flags and money. Items fetched from the list are
    // wrappers around the list's own answer, each with its own reference, so releasing one does
    // not remove the item from the list.
    static const NrPaymentListVtbl table = [] {
        auto v = Blank<NrPaymentListVtbl>();
        FillUnknown<NrPaymentListVtbl, S>(v);
        FillContext<NrPaymentListVtbl, S>(v);
        FillLastError<NrPaymentListVtbl, S>(v);
        v.Copy = [](S* self, S** copy) noexcept {
            return Guard([&] { OutObj(copy, Kind::PaymentList, Obj<P>(self).Copy()); });
        };
        v.Count = [](S* self, std::int32_t* n) noexcept { return Guard([&] { Out(n, Obj<P>(self).Count()); }); };
        v.First = [](S* self, I** item) noexcept {
            // On an empty list the host raises an error, so the library gets NR_E_FAIL with a text
            // and not a null item. Count tells beforehand whether there is a first one.
            return Guard([&] { OutObj(item, Kind::PaymentItem, Obj<P>(self).First()); });
        };
        v.Get = [](S* self, std::int32_t index, I** item) noexcept {
            return Guard([&] { OutObj(item, Kind::PaymentItem, Obj<P>(self).Get(index)); });
        };
        v.ReplaceItem = [](S* self, std::int32_t index, I* item, I** old) noexcept {
            return Guard(
                [&] { OutObjIf(old, Kind::PaymentItem, Obj<P>(self).ReplaceItem(index, Arg<IPaymentItem>(item))); });
        };
        v.Add = [](S* self, I* item) noexcept {
            return Guard([&] {
                Need(item);
                Obj<P>(self).Add(Arg<IPaymentItem>(item));
            });
        };
        v.AddItem = [](S* self, std::uint8_t method, NrUnknown* context, I** item, NrCurrency price,
                       NrQuantas quantum) noexcept {
            return Guard([&] {
                OutObjIf(item, Kind::PaymentItem,
                         Obj<P>(self).AddItem(method, Arg<IPropList>(context), Cy(price), quantum));
            });
        };
        v.IndexOfItem = [](S* self, I* item, std::int32_t* index) noexcept {
            // Arg unwraps the item first, so the search is made with the host object. A library
            // should ask here or through Contains and not compare pointers, since each Get returns
            // a new wrapper even for the same index.
            return Guard([&] { Out(index, Obj<P>(self).IndexOfItem(Arg<IPaymentItem>(item))); });
        };
        v.RemoveItemAtIndex = [](S* self, std::int32_t index) noexcept {
            return Guard([&] { Obj<P>(self).RemoveItemAtIndex(index); });
        };
        v.Remove = [](S* self, I* item) noexcept {
            return Guard([&] { Obj<P>(self).Remove(Arg<IPaymentItem>(item)); });
        };
        v.Contains = [](S* self, I* item, std::int32_t* c) noexcept {
            return Guard([&] { Out(c, std::int32_t{Obj<P>(self).Contains(Arg<IPaymentItem>(item))}); });
        };
        v.Equals = [](S* self, S* other, std::int32_t* e) noexcept {
            return Guard([&] { Out(e, std::int32_t{Obj<P>(self).Equals(Arg<P>(other))}); });
        };
        v.Recalculate = [](S* self) noexcept { return Guard([&] { Obj<P>(self).Recalculate(); }); };
        v.GetPaymentTypeCode = [](S* self, std::int32_t* c) noexcept {
            return Guard([&] { Out(c, Obj<P>(self).GetPaymentTypeCode()); });
        };
        v.SetPaymentTypeCode = [](S* self, std::int32_t c) noexcept {
            return Guard([&] { Obj<P>(self).SetPaymentTypeCode(c); });
        };
        v.GetPaymentTypeDetail = [](S* self, NrVariant* d) noexcept {
            return Guard([&] { ToNr(Obj<P>(self).GetPaymentTypeDetail(), d); });
        };
        v.SetPaymentTypeDetail = [](S* self, const NrVariant* d) noexcept {
            return Guard([&] { Obj<P>(self).SetPaymentTypeDetail(FromNr(d)); });
        };
        v.GetAmountPaid = [](S* self, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).GetAmountPaid())); });
        };
        v.SetAmountPaid = [](S* self, NrCurrency a) noexcept {
            return Guard([&] { Obj<P>(self).SetAmountPaid(Cy(a)); });
        };
        v.AmountDue = [](S* self, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).AmountDue())); });
        };
        v.AmountDueWithoutDiscount = [](S* self, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).AmountDueWithoutDiscount())); });
        };
        v.AmountToPay = [](S* self, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).AmountToPay())); });
        };
        v.IsAmountPaidProvided = [](S* self, std::int32_t* p) noexcept {
            return Guard([&] { Out(p, std::int32_t{Obj<P>(self).IsAmountPaidProvided()}); });
        };
        v.ClearAmountPaid = [](S* self) noexcept { return Guard([&] { Obj<P>(self).ClearAmountPaid(); }); };
        v.AmountDiscount = [](S* self, NrCurrency* a) noexcept {
            return Guard([&] { Out(a, Raw(Obj<P>(self).AmountDiscount())); });
        };
        v.SetAmountDiscount = [](S* self, NrCurrency a, NrCurrency* taken) noexcept {
            // As with an item, the answer is the discount actually taken, here for the whole list,
            // and taken may be null.
            return Guard([&] { OutIf(taken, Raw(Obj<P>(self).SetAmountDiscount(Cy(a)))); });
        };
        v.IncAmountDiscount = [](S* self, NrCurrency a, NrCurrency* taken) noexcept {
            return Guard([&] { OutIf(taken, Raw(Obj<P>(self).IncAmountDiscount(Cy(a)))); });
        };
        return v;
    }();
    return table;
}

}  // namespace

// The four export functions hand over a new wrapper whose single reference belongs to the
// receiver; nil gives null. The host object lives at least until that wrapper is released, even if
// the host drops its own references earlier.
NrDiscount* ExportDiscount(const IntfPtr<IDiscount>& d) { return static_cast<NrDiscount*>(Wrap(Kind::Discount, d)); }
NrDiscountList* ExportDiscountList(const IntfPtr<IDiscountList>& l)
{
    return static_cast<NrDiscountList*>(Wrap(Kind::DiscountList, l));
}
NrPaymentItem* ExportPaymentItem(const IntfPtr<IPaymentItem>& i)
{
    return static_cast<NrPaymentItem*>(Wrap(Kind::PaymentItem, i));
}
NrPaymentList* ExportPaymentList(const IntfPtr<IPaymentList>& l)
{
    return static_cast<NrPaymentList*>(Wrap(Kind::PaymentList, l));
}

// The four import functions give nil for null, for a foreign object and for a wrapper of something
// else, without raising an error, so the caller has to check. They do not take over the library's
// reference: the wrapper still has to be released by its owner.
IntfPtr<IDiscount> ImportDiscount(NrDiscount* d) { return Import<IDiscount>(d); }
IntfPtr<IDiscountList> ImportDiscountList(NrDiscountList* l) { return Import<IDiscountList>(l); }
IntfPtr<IPaymentItem> ImportPaymentItem(NrPaymentItem* i) { return Import<IPaymentItem>(i); }
IntfPtr<IPaymentList> ImportPaymentList(NrPaymentList* l) { return Import<IPaymentList>(l); }

// Covers wrappers of all kinds, including those made for contexts, variants and snapshot entries.
// It returns to its earlier value once everything handed out since has been released, so a
// difference that stays points to a missing Release. With other threads at work the number may be
// outdated as soon as it is read.
std::int64_t LiveWrapperCount() { return g_live.load(); }

}  // namespace terminals::abi
