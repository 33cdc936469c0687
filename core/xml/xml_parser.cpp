// The XML reader: a six-state machine over a few byte primitives.
//
//   1 before the root   "<?...?>" once (the declaration), then "<" name -> 2
//   2 element name      creates the node; blank -> 4, "/" -> 3, ">" -> 5
//   3 after "/"         ">" closes the node -> 5, or 6 after the root
//   4 inside a tag      attributes and comments; "/" -> 3, ">" -> 5
//   5 content           text into the node's value, comments, a closing tag
//                       (-> 5, or 6 after the root) or a child -> 2
//   6 finished          only bytes up to 32 may follow
//
// A stream is read in 4096-byte blocks; bytes already in memory (a file read
// whole, a string) are one block the reader walks in place, with no copy and
// no call per block. Push-back steps over the byte just taken, which is
// always in the current block. Bytes are taken raw and the
// texts decoded by the declared encoding once collected: every byte that
// steers the machine is ASCII, in 1251 and UTF-8 alike. The line and column
// of the last byte taken go into every error so that a log says where a
// file went wrong. They are counted only when asked for (an error, the line
// of a start tag), from a mark the reader moves forward: before a block is
// dropped, before the encoding changes and at every start tag, so each byte
// is counted once and the byte loops carry no position.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml/xml_document.h"
#include "core/xml/xml_text_p.h"
#include "platform/rtl/codec.h"

namespace core::xml_detail {

namespace {

constexpr std::int64_t kBlockSize = 4096;

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the reader stands: the line and column of the last byte taken.
struct Position {
    std::int32_t line = 1;
    std::int32_t column = 0;
    bool lineEnded = false;
};

class TXmlReader {
public:
    TXmlReader(rtl::TStream& stream, TXMLDocument& document) : stream_(&stream), document_(document), block_(buffer_)
    {
    }
    TXmlReader(std::string_view bytes, TXMLDocument& document)
        : document_(document),
          block_(reinterpret_cast<const unsigned char*>(bytes.data())),
          count_(static_cast<std::int64_t>(bytes.size()))
    {
    }

    void Run();

private:
    // Reported where the offending byte stands: after a push-back that is
    // the byte pushed back, not the one before it.
    [[noreturn]] void Fail(const std::string& message) const
    {
        const Position at = PositionAfter(pushedBack_ ? pos_ + 1 : pos_);
        EXMLParseError error(message, at.line, at.column);
        if (current_)
            error.SetContext(current_->GetName(), current_->GetSourceLine(), foundName_);
        throw error;
    }

    // The position after taking the current block's bytes before end
    // (end >= the mark).
    Position PositionAfter(std::int64_t end) const;
    // The mark moved up to pos_.
    void MoveMark();
    // The bytes of the current block from pos_ that satisfy the test, taken
    // at once; how many.
    template <class Test>
    std::int64_t TakeWhile(Test test);
    [[gnu::always_inline]] inline bool TryNext(unsigned char& c);
    [[gnu::always_inline]] inline unsigned char Next();
    [[gnu::always_inline]] inline void PushBack();
    void Expect(char expected);
    unsigned char SkipBlanks();
    // Into out (cleared first), so that one buffer serves every run.
    // Both true when what they read is plain, seen as the bytes go by:
    // ASCII without a reference reads as it stands in 1251 and UTF-8
    // alike, so most names and texts of a document need no decoding.
    bool ReadUntil(std::string& out, char stop, std::string_view stopSet = {});
    bool ReadName(std::string& out);
    void SkipComment();

    std::string Shown(unsigned char c) const;
    std::string DecodeName(const std::string& raw) const;
    std::string DecodeText(const std::string& raw) const { return XMLDecode(ToUtf8(raw)); }
    // The text appended to out as DecodeText gives it.
    void AppendText(std::string& out, const std::string& raw, bool plain) const
    {
        if (plain)
            out += raw;
        else
            out += DecodeText(raw);
    }
    std::string ToUtf8(const std::string& raw) const;
    void ApplyDeclaration(std::string_view declaration);

    // nameRead: the name is as ReadName took it, all ASCII.
    void OpenElement(std::string_view name, bool nameRead);
    // The current node is complete: true when it was the root.
    bool CloseElement();
    void ReadAttribute();

    rtl::TStream* stream_ = nullptr;  // none: the bytes are all in block_
    TXMLDocument& document_;
    unsigned char buffer_[kBlockSize];
    const unsigned char* block_;
    std::int64_t pos_ = 0;
    std::int64_t count_ = 0;
    // The position after every byte before markAt_ of the current block.
    Position mark_;
    std::int64_t markAt_ = 0;
    // The byte at pos_ was taken and put back (or looked at): an error
    // stands at it rather than at the byte before.
    bool pushedBack_ = false;
    XmlEncoding encoding_ = XmlEncoding::Utf8;

    TXMLNode* current_ = nullptr;
    // The text of each open element, set on the node when it closes; a
    // depth's string is kept for the next element at that depth.
    std::vector<std::string> values_;
    std::size_t depth_ = 0;
    // Reused for every name, attribute value and text run.
    std::string name_;
    std::string raw_;
    // The name of a closing tag that does not match, for the error.
    std::string foundName_;
};

// The column counts characters (a UTF-8 continuation byte belongs to the
// character before it); a line feed ends its line when the byte after it is
// taken, so an error at a line feed stands at the end of its line.
Position TXmlReader::PositionAfter(std::int64_t end) const
{
    Position at = mark_;
    if (end <= markAt_)
        return at;
    const unsigned char* const from = block_ + markAt_;
    const unsigned char* const last = block_ + end - 1;
    if (at.lineEnded) {
        ++at.line;
        at.column = 0;
        at.lineEnded = false;
    }
    const unsigned char* lineStart = from;
    for (const void* feed; (feed = std::memchr(lineStart, '\n', static_cast<std::size_t>(last - lineStart))) != nullptr;) {
        ++at.line;
        lineStart = static_cast<const unsigned char*>(feed) + 1;
    }
    if (lineStart != from)
        at.column = 0;
    if (encoding_ == XmlEncoding::Utf8) {
        for (const unsigned char* p = lineStart; p <= last; ++p)
            at.column += (*p & 0xC0) != 0x80;
    } else {
        at.column += static_cast<std::int32_t>(last - lineStart + 1);
    }
    at.lineEnded = *last == '\n';
    return at;
}

void TXmlReader::MoveMark()
{
    mark_ = PositionAfter(pos_);
    markAt_ = pos_;
}

inline bool TXmlReader::TryNext(unsigned char& c)
{
    if (pos_ >= count_) {
        if (!stream_)
            return false;
        MoveMark();
        markAt_ = 0;
        count_ = stream_->Read(buffer_, kBlockSize);
        pos_ = 0;
        if (count_ <= 0) {
            count_ = 0;
            return false;
        }
    }
    c = block_[pos_++];
    pushedBack_ = false;
    return true;
}

// Names, texts and blanks are taken a run of the block at a time rather
// than a call per byte.
template <class Test>
std::int64_t TXmlReader::TakeWhile(Test test)
{
    // Kept in locals for the run: stores into the members could alias the
    // bytes read and force every byte to be loaded again.
    const std::int64_t from = pos_;
    const unsigned char* const bytes = block_;
    const std::int64_t count = count_;
    std::int64_t pos = from;
    while (pos < count && test(bytes[pos]))
        ++pos;
    pos_ = pos;
    if (pos > from)
        pushedBack_ = false;
    return pos - from;
}

inline unsigned char TXmlReader::Next()
{
    unsigned char c = 0;
    if (!TryNext(c))
        Fail("Unexpected end of stream");
    return c;
}

inline void TXmlReader::PushBack()
{
    --pos_;
    pushedBack_ = true;
}

void TXmlReader::Expect(char expected)
{
    const unsigned char c = Next();
    if (c != static_cast<unsigned char>(expected))
        Fail("Unexpected symbol: " + Shown(c) + " (#" + std::to_string(c) + ")");
}

unsigned char TXmlReader::SkipBlanks()
{
    for (;;) {
        TakeWhile(IsBlank);
        if (pos_ < count_) {
            // The byte that ended the run is looked at, not taken: the
            // state is the one a take and a push-back leave.
            pushedBack_ = true;
            return block_[pos_];
        }
        const unsigned char c = Next();
        if (!IsBlank(c)) {
            PushBack();
            return c;
        }
    }
}

bool TXmlReader::ReadUntil(std::string& out, char stop, std::string_view stopSet)
{
    out.clear();
    unsigned char bits = 0;
    bool reference = false;
    const auto taken = [&](unsigned char c) {
        if (c == static_cast<unsigned char>(stop) || stopSet.find(static_cast<char>(c)) != std::string_view::npos)
            return false;
        bits |= c;
        reference |= c == '&';
        return true;
    };
    for (;;) {
        const std::int64_t from = pos_;
        if (const std::int64_t n = TakeWhile(taken); n > 0)
            out.append(reinterpret_cast<const char*>(block_) + from, static_cast<std::size_t>(n));
        const unsigned char c = Next();
        if (!taken(c)) {
            PushBack();
            return (bits & 0x80) == 0 && !reference;
        }
        out += static_cast<char>(c);
    }
}

bool TXmlReader::ReadName(std::string& out)
{
    out.clear();
    unsigned char bits = 0;
    for (;;) {
        const std::int64_t from = pos_;
        // Only the run's first byte can be the name's first.
        bool first = out.empty();
        if (const std::int64_t n = TakeWhile([&first, &bits](unsigned char c) {
                if (!IsNameByte(c, first))
                    return false;
                first = false;
                bits |= c;
                return true;
            });
            n > 0)
            out.append(reinterpret_cast<const char*>(block_) + from, static_cast<std::size_t>(n));
        const unsigned char c = Next();
        if (!IsNameByte(c, out.empty())) {
            PushBack();
            return (bits & 0x80) == 0;
        }
        bits |= c;
        out += static_cast<char>(c);
    }
}

void TXmlReader::SkipComment()
{
    Expect('-');
    Expect('-');
    int dashes = 0;
    for (;;) {
        const unsigned char c = Next();
        if (c == '-')
            ++dashes;
        else if (c == '>' && dashes >= 2)
            return;
        else
            dashes = 0;
    }
}

std::string TXmlReader::Shown(unsigned char c) const
{
    if (c < 0x80)
        return std::string(1, static_cast<char>(c));
    if (encoding_ == XmlEncoding::Win1251)
        return rtl::codec::ToUtf8(std::string(1, static_cast<char>(c)));
    return "\xEF\xBF\xBD";  // a lone byte of a UTF-8 sequence
}

std::string TXmlReader::ToUtf8(const std::string& raw) const
{
    if (encoding_ == XmlEncoding::Win1251)
        return rtl::codec::ToUtf8(raw);
    if (!rtl::codec::IsValidUtf8(raw))
        Fail("Invalid UTF-8 text");
    return raw;
}

std::string TXmlReader::DecodeName(const std::string& raw) const
{
    return ToUtf8(raw);
}

// The declaration's encoding decides how every later text is decoded; the
// other pseudo-attributes are not read.
void TXmlReader::ApplyDeclaration(std::string_view declaration)
{
    // The bytes read so far are counted in the encoding they were read in.
    MoveMark();
    if (declaration.substr(0, 3) != "xml" || (declaration.size() > 3 && !IsBlank(declaration[3])))
        return;
    std::size_t at = 3;
    for (;;) {
        at = declaration.find("encoding", at);
        if (at == std::string_view::npos)
            return;  // none declared: UTF-8
        if (IsBlank(declaration[at - 1]))
            break;
        at += 8;
    }
    std::size_t i = at + 8;
    auto skipBlanks = [&] {
        while (i < declaration.size() && IsBlank(declaration[i])) ++i;
    };
    skipBlanks();
    if (i >= declaration.size() || declaration[i] != '=')
        Fail("Bad encoding declaration");
    ++i;
    skipBlanks();
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        Fail("Bad encoding declaration");
    const char quote = declaration[i++];
    const std::size_t end = declaration.find(quote, i);
    if (end == std::string_view::npos)
        Fail("Bad encoding declaration");
    const std::string_view name = declaration.substr(i, end - i);
    if (!EncodingFromName(name, encoding_)) {
        std::string shown;
        for (const char c : name) shown += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        Fail("Unsupported encoding: " + shown);
    }
}

void TXmlReader::OpenElement(std::string_view name, bool nameRead)
{
    if (!current_) {
        current_ = TTreeBuilder::Root(document_, name, nameRead);
    } else {
        if (static_cast<std::int32_t>(depth_) >= kMaxXmlDepth)
            Fail("Elements nested too deep");
        current_ = TTreeBuilder::Child(*current_, name, nameRead);
    }
    MoveMark();
    current_->SetSourceLine(mark_.line);
    if (depth_ == values_.size())
        values_.emplace_back();
    else
        values_[depth_].clear();
    ++depth_;
}

bool TXmlReader::CloseElement()
{
    --depth_;
    current_->SetValue(values_[depth_]);
    current_ = current_->GetParent();
    return current_ == nullptr;
}

void TXmlReader::ReadAttribute()
{
    const bool plainName = ReadName(name_);
    const std::string& name = name_;
    if (name.empty())
        Fail("attribute name expected");
    SkipBlanks();
    if (Next() != '=')
        Fail("= expected");
    SkipBlanks();
    const unsigned char quote = Next();
    std::string& raw = raw_;
    bool plainValue = false;
    if (quote == '"' || quote == '\'') {
        plainValue = ReadUntil(raw, static_cast<char>(quote));
        Next();
    } else if (document_.AllowUnquotedValues) {
        plainValue = ReadUntil(raw, ' ', "\t\r\n/>") && quote < 0x80 && quote != '&';
        raw.insert(raw.begin(), static_cast<char>(quote));
    } else {
        Fail("' or \" expected");
    }
    // The name is decoded before the value, as a bad byte in either is
    // reported in that order.
    if (plainName) {
        if (plainValue)
            TTreeBuilder::Attribute(*current_, name, true, raw);
        else
            TTreeBuilder::Attribute(*current_, name, true, DecodeText(raw));
    } else {
        const std::string decoded = DecodeName(name);
        TTreeBuilder::Attribute(*current_, decoded, false, DecodeText(raw));
    }
}

void TXmlReader::Run()
{
    // State 1: the declaration, then the root's "<".
    bool declared = false;
    for (;;) {
        if (Next() != '<')
            Fail("Unexpected symbol");
        if (Next() != '?') {
            PushBack();
            SkipBlanks();
            break;
        }
        if (declared)
            Fail("Document params already parsed");
        std::string declaration;
        ReadUntil(declaration, '?');
        Next();
        Expect('>');
        SkipBlanks();
        declared = true;
        ApplyDeclaration(declaration);
    }

    int state = 2;
    while (state != 6) {
        switch (state) {
        case 2: {
            const bool plain = ReadName(name_);
            if (name_.empty())
                Fail("node name expected");
            if (plain)
                OpenElement(name_, true);
            else
                OpenElement(DecodeName(name_), false);
            const unsigned char c = Next();
            if (IsBlank(c))
                state = 4;
            else if (c == '/')
                state = 3;
            else if (c == '>')
                state = 5;
            else
                Fail("Unexpected symbol: " + Shown(c));
            break;
        }
        case 3: {
            const unsigned char c = Next();
            if (c != '>')
                Fail("Unexpected symbol: " + Shown(c));
            state = CloseElement() ? 6 : 5;
            break;
        }
        case 4: {
            const unsigned char c = SkipBlanks();
            if (c == '/') {
                Next();
                state = 3;
            } else if (c == '>') {
                Next();
                state = 5;
            } else if (c == '<') {
                Next();
                Expect('!');
                SkipComment();
            } else {
                ReadAttribute();
            }
            break;
        }
        case 5: {
            const bool plain = ReadUntil(raw_, '<');
            AppendText(values_[depth_ - 1], raw_, plain);
            Next();
            const unsigned char c = Next();
            if (c == '!') {
                SkipComment();
            } else if (c == '/') {
                SkipBlanks();
                if (!ReadName(name_))
                    name_ = DecodeName(name_);
                if (name_ != current_->GetName()) {
                    foundName_ = name_;
                    Fail("Unexpected end of element");
                }
                SkipBlanks();
                if (Next() != '>')
                    Fail("> expected");
                state = CloseElement() ? 6 : 5;
            } else {
                PushBack();
                SkipBlanks();
                state = 2;
            }
            break;
        }
        default: break;
        }
    }

    // State 6: blanks, line breaks and other control bytes may follow.
    unsigned char c = 0;
    while (TryNext(c))
        if (c > 32)
            Fail("Unexpected character after last close tag");
}

}  // namespace

void ParseXml(rtl::TStream& stream, TXMLDocument& document)
{
    TXmlReader reader(stream, document);
    reader.Run();
}

void ParseXml(std::string_view bytes, TXMLDocument& document)
{
    TXmlReader reader(bytes, document);
    reader.Run();
}

}  // namespace core::xml_detail
