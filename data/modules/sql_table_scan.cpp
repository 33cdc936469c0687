// SQL text scans of the database modules.
#include "data/modules/sql_table_scan.h"

#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

// A letter as the Windows character classification of code page 1251 has
// it: Latin letters and every 1251 letter that has a case (Cyrillic, Ё,
// the Ukrainian and Belarusian letters).
bool IsLetter(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    if (c < 0x80 || rtl::codec::CodePointToByte(c) < 0x80)
        return false;
    return rtl::text::UpperChar(c) != rtl::text::LowerChar(c);
}

class Scanner {
public:
    Scanner(std::string_view text, bool allowDollar) : text_(text), allowDollar_(allowDollar) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return text_[pos_]; }
    void Skip() { ++pos_; }

    void SkipBlanks()
    {
        while (!AtEnd() && static_cast<unsigned char>(Peek()) <= ' ')
            ++pos_;
    }

    // Passes a string literal standing at the current quote; false when it
    // does not end.
    bool SkipLiteral()
    {
        ++pos_;
        while (!AtEnd()) {
            if (Peek() == '\'') {
                ++pos_;
                if (!AtEnd() && Peek() == '\'') {
                    ++pos_;
                    continue;
                }
                return true;
            }
            ++pos_;
        }
        return false;
    }

    enum class Read { Name, Literal, None };

    // Passes characters up to the start of a name and reads it. A single
    // quote on the way stops the search (Literal) so that the caller skips
    // the literal whole: a word inside it is not a name.
    Read ReadIdentifier(std::string& name)
    {
        name.clear();
        while (!AtEnd()) {
            const char c = Peek();
            if (c == '\'')
                return Read::Literal;
            if (c == '"' || c == '_')
                break;
            size_t next = pos_;
            const char32_t cp = rtl::codec::DecodeUtf8(text_, next);
            if (IsLetter(cp))
                break;
            pos_ = next;
        }
        if (AtEnd())
            return Read::None;
        if (Peek() == '"') {
            const size_t close = text_.find('"', pos_ + 1);
            if (close == std::string_view::npos)
                return Read::None;
            Keep(name, text_.substr(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
            return Read::Name;
        }
        const size_t start = pos_;
        while (!AtEnd()) {
            const char c = Peek();
            if (c == '_' || (c >= '0' && c <= '9') || (allowDollar_ && c == '$')) {
                ++pos_;
                continue;
            }
            size_t next = pos_;
            const char32_t cp = rtl::codec::DecodeUtf8(text_, next);
            if (!IsLetter(cp))
                break;
            pos_ = next;
        }
        Keep(name, text_.substr(start, pos_ - start));
        return Read::Name;
    }

private:
    static void Keep(std::string& name, std::string_view text)
    {
        name = rtl::text::Length(text) > kMaxScannedIdentifier ? rtl::text::Left(text, kMaxScannedIdentifier)
                                                              : std::string(text);
    }

    std::string_view text_;
    bool allowDollar_;
    size_t pos_ = 0;
};

bool IsTableKeyword(const std::string& word)
{
    const std::string w = rtl::text::Lower(word);
    return w == "from" || w == "update" || w == "into" || w == "join";
}

bool IsWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

}  // namespace

std::vector<std::string> ExtractTablesFromSQL(std::string_view sql, bool allowDollar)
{
    std::vector<std::string> tables;
    Scanner s(sql, allowDollar);
    std::string word;
    s.SkipBlanks();
    // Up to the first keyword that names tables.
    while (true) {
        if (s.AtEnd())
            return tables;
        if (s.Peek() == '\'') {
            if (!s.SkipLiteral())
                return tables;
            s.SkipBlanks();
            continue;
        }
        const Scanner::Read r = s.ReadIdentifier(word);
        if (r == Scanner::Read::None)
            return tables;
        if (r == Scanner::Read::Name && IsTableKeyword(word))
            break;
        s.SkipBlanks();
    }
    // The tables: a comma list, or names joined by JOIN.
    while (true) {
        if (s.ReadIdentifier(word) != Scanner::Read::Name)
            return tables;
        tables.push_back(word);
        s.SkipBlanks();
        if (s.AtEnd())
            return tables;
        if (s.Peek() == ',') {
            s.Skip();
            continue;
        }
        if (s.ReadIdentifier(word) != Scanner::Read::Name || rtl::text::Lower(word) != "join")
            return tables;
    }
}

bool StartsWithWord(std::string_view text, std::size_t position, std::string_view word)
{
    if (position == 0 || position - 1 + word.size() > text.size())
        return false;
    const size_t at = position - 1;
    if (text.substr(at, word.size()) != word)
        return false;
    auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (at > 0 && capital(text[at - 1]))
        return false;
    const size_t after = at + word.size();
    return !(after < text.size() && capital(text[after]));
}

std::string ConvertBoolsToNums(std::string_view sql)
{
    // Upper case of the Latin letters only: the byte positions stay those of
    // the text, whatever else it holds.
    std::string upper(sql);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    // StartsWithWord looks only at capitals around the word; digits, "_" and
    // "$" are name characters too (IS_TRUE, TRUE2 are names, not booleans).
    auto wordAt = [&](std::string_view word) {
        if (!StartsWithWord(upper, i + 1, word))
            return false;
        const size_t after = i + word.size();
        return !(i > 0 && IsWordChar(upper[i - 1])) && !(after < upper.size() && IsWordChar(upper[after]));
    };
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // A literal, or a quoted name, copied whole with its doubled quotes.
            size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const size_t end = j < sql.size() ? j + 1 : sql.size();
            out.append(sql.substr(i, end - i));
            i = end;
            continue;
        }
        if (wordAt("FALSE")) {
            out += '0';
            i += 5;
            continue;
        }
        if (wordAt("TRUE")) {
            out += '1';
            i += 4;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace data
