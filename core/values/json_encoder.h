// The JSON writer: UTF-8 text in memory, compact or indented, from dynamic
// values, from objects described by their class information, and from
// anything that implements IJsonEncodable. Requests to the card server,
// values re-encoded for the logs, and the containers and property lists
// that write themselves all come through here.
//
// Layout. Pretty layout breaks lines with CR LF and indents one space per
// level; compact layout writes no blank at all. A writer created at level n
// indents its first members by n + 1, so a caller can nest its output
// inside text of its own.
//
// Before changing this, know:
// 1. Texts are UTF-8 inside and are written as they stand, with the JSON
//    escapes: \b \t \n \f \r, \" and \\, other control characters as \u00XX.
//    The apostrophe and the slash are written as themselves.
// 2. Numbers never follow the regional settings: the point is always ".",
//    floats have at most 15 significant digits (17 only within rounding
//    distance of the largest double, whose 15-digit text no reader takes
//    back), money one to four fraction digits. A float that is not a number or is infinite is written as null
//    (JSON has no form for it).
// 3. A container or object met again inside itself is refused with
//    EJsonEncodeError (kSelfHoldingEncode) instead of recursing until the
//    stack runs out.
// 4. After an error the writer keeps what it wrote so far; callers discard
//    the writer.
// 5. One writer belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/json_encodable.h"
#include "core/values/json_errors.h"
#include "core/values/prop_descriptors.h"
#include "platform/rtl/class_info.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/interface.h"
#include "platform/rtl/variant.h"

namespace core {

inline constexpr char kJsonCannotEncodeInterface[] = "can not encode interface to json";
inline constexpr char kJsonUnsupportedVariant[] = "Unsupported variant type for json encoding: ";

// The writer's state and layout; derived classes decide where the bytes go
// by making room (Reserve) in the window [cur_, limit_).
class TAbstractJsonEncoderImpl : public rtl::TInterfacedObject<IJsonEncoder> {
public:
    bool GetSkipNulls() override { return skipNulls_; }
    void SetSkipNulls(bool skip) override { skipNulls_ = skip; }

    void EncodeValue(const rtl::Variant& value) override;
    void PutValue(std::string_view name, const rtl::Variant& value) override;
    void AddValue(const rtl::Variant& value) override;
    void EncodeObject(const rtl::TObject* object) override;
    void PutObject(std::string_view name, const rtl::TObject* object) override;
    void AddObject(const rtl::TObject* object) override;

    void BeginArray() override { Open('['); }
    void EndArray() override { Close(']'); }
    void BeginArrayField(std::string_view name) override { OpenField(name, '['); }
    void EndArrayItem() override
    {
        Close(']');
        separatorPending_ = true;
    }
    void BeginObject() override { Open('{'); }
    void EndObject() override { Close('}'); }
    void BeginObjectField(std::string_view name) override { OpenField(name, '{'); }
    void EndObjectItem() override
    {
        Close('}');
        separatorPending_ = true;
    }

protected:
    TAbstractJsonEncoderImpl(bool pretty, int startLevel) : pretty_(pretty), level_(startLevel) {}

    // Makes room for at least n more bytes at cur_ (cur_ and limit_ may
    // move).
    virtual void Reserve(std::size_t n) = 0;

    char* Room(std::size_t n)
    {
        if (static_cast<std::size_t>(limit_ - cur_) < n) Reserve(n);
        return cur_;
    }
    void Commit(std::size_t n) { cur_ += n; }

    void WriteBytes(const char* p, std::size_t n);
    void WriteChar(char c)
    {
        *Room(1) = c;
        Commit(1);
    }
    void WriteTwoChars(char a, char b)
    {
        char* p = Room(2);
        p[0] = a;
        p[1] = b;
        Commit(2);
    }
    // A UTF-8 text between quotes, escaped.
    void WriteQuoted(std::string_view text);

    char* cur_ = nullptr;
    char* limit_ = nullptr;

private:
    void LineBreak();
    void Indent();
    void Separator();
    void NamePart(std::string_view name);
    void Open(char bracket);
    void OpenField(std::string_view name, char bracket);
    void Close(char bracket);

    void WriteInt(std::int64_t v);
    void WriteFloat(double v);
    void WriteCurrency(rtl::Currency v);
    void WriteInterface(rtl::IInterface* intf);
    void WriteProperty(const rtl::TObject& object, const TPropertyDescriptor& d);
    void WriteArrayElement(const rtl::Variant& element, int elementCode);

    // An empty name means an array element, except directly inside an
    // object, where only a member can stand: there it is the empty name
    // (a map may well have the key "").
    bool IsNamed(std::string_view name) const { return !name.empty() || (!inObject_.empty() && inObject_.back()); }

    // Marks a container or object as on the current path; see 3. above.
    class PathGuard;

    bool pretty_;
    int level_;
    bool separatorPending_ = false;
    bool skipNulls_ = false;
    std::vector<const void*> path_;
    std::vector<bool> inObject_;  // per open container: an object, not an array
};

// Keeps the output in one growing block.
// Always on the heap, held by IntfPtr (NewJsonEncoder): values it writes
// may take references to it.
class TJsonEncoderToMemory final : public TAbstractJsonEncoderImpl {
public:
    TJsonEncoderToMemory(bool pretty, int startLevel);

    std::string AsWideString() override;
    std::string AsUtf8() override;
    std::string AsAnsiString() override;

    // The bytes written so far, without a copy.
    std::string_view Output() const { return {data_, static_cast<std::size_t>(cur_ - data_)}; }
    std::size_t Capacity() const { return static_cast<std::size_t>(limit_ - data_); }

protected:
    ~TJsonEncoderToMemory() override;
    void Reserve(std::size_t n) override;

private:
    char* data_ = nullptr;
};

rtl::IntfPtr<TJsonEncoderToMemory> NewJsonEncoder(bool pretty, int startLevel = 0);
// A new writer at level 0, EncodeValue / EncodeObject, and its UTF-8 bytes.
// Into out: out is replaced whole, or left as it was when writing raises;
// the room out had is kept by the thread for its next call.
void JsonEncodeValue(const rtl::Variant& value, bool pretty, std::string& out);
std::string JsonEncodeValue(const rtl::Variant& value, bool pretty = false);
void JsonEncodeObject(const rtl::TObject* object, bool pretty, std::string& out);
std::string JsonEncodeObject(const rtl::TObject* object, bool pretty = false);

// The number texts of the writer (see 2. above): 1.5, 100, 1E20, 1.5E-7;
// 12.0, 12.5, 0.0001, -0.5.
std::string FloatToJsonText(double value);
std::string CurrencyToJsonText(rtl::Currency value);
// The JSON escapes of a UTF-8 text, without the quotes.
std::string JsonEscape(std::string_view text);

}  // namespace core
