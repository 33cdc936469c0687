// Named parameters of SQL text: the rewrite into the positional form the
// server takes. Pure text work, fuzzed; the statement calls it whenever its
// text changes.
#include <cctype>

#include "data/firebird/ib_statement.h"
#include "platform/rtl/text.h"

namespace data {
namespace {

constexpr size_t kMaxParamName = 64;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first keyword, upper-cased, after blanks and comments; and the
// position just after it.
std::string Keyword(const std::string& s, size_t& i)
{
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) <= 32) {
            ++i;
        } else if (s.compare(i, 2, "--") == 0) {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            const auto end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 2;
        } else {
            break;
        }
    }
    std::string word;
    while (i < s.size() && IsLetter(s[i]))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
    if (i < s.size() && (s[i] == '$' || IsDigit(s[i]) || s[i] == '_'))
        return {};
    return word;
}

bool NeedsPreprocessing(const std::string& sql)
{
    if (sql.find_first_of(":?.") == std::string::npos)
        return false;
    size_t i = 0;
    const std::string first = Keyword(sql, i);
    if (first == "SELECT" || first == "INSERT" || first == "UPDATE" || first == "DELETE")
        return true;
    if (first == "EXECUTE")
        return Keyword(sql, i) != "BLOCK";
    return false;
}

void AddParam(ParsedSql& out, std::string name, int position)
{
    bool isOld = false;
    if (name.size() >= 5 && rtl::text::SameText(name.substr(0, 4), "OLD.")) {
        name = name.substr(4);
        isOld = true;
        out.hasOld = true;
    } else if (name.size() >= 5 && rtl::text::SameText(name.substr(0, 4), "NEW.")) {
        name = name.substr(4);
    }
    if (name.size() > kMaxParamName)
        throw EDatabaseError("Имя параметра длиннее " + std::to_string(kMaxParamName) + " символов: " + name);
    for (auto& p : out.params) {
        if (p.isOld == isOld && rtl::text::SameText(p.name, name)) {
            p.positions.push_back(position);
            return;
        }
    }
    IbcParam p;
    p.name = name;
    p.isOld = isOld;
    p.positions.push_back(position);
    out.params.push_back(std::move(p));
}

}  // namespace

ParsedSql ParseSqlText(const std::string& sql)
{
    ParsedSql out;
    if (!NeedsPreprocessing(sql)) {
        out.text = sql;
        return out;
    }
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const auto end = sql.find(c, i + 1);
            if (end == std::string::npos)
                throw EDatabaseError("Unfinished string in query");
            out.text.append(sql, i, end - i + 1);
            i = end + 1;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\r' && sql[i] != '\n')
                ++i;
            if (i < n && sql[i] == '\r')
                ++i;
            if (i < n && sql[i] == '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const auto end = sql.find("*/", i + 2);
            if (end == std::string::npos)
                throw EDatabaseError("Unfinished comment in query");
            i = end + 2;
        } else if (c == ':' || c == '?') {
            const char next = i + 1 < n ? sql[i + 1] : '\0';
            if (IsLetter(next) || next == '_' || next == '"') {
                std::string name;
                if (next == '"') {
                    const auto end = sql.find('"', i + 2);
                    if (end == std::string::npos)
                        throw EDatabaseError("Unfinished quoted parameter name");
                    name = sql.substr(i + 2, end - i - 2);
                    i = end + 1;
                } else {
                    size_t j = i + 1;
                    while (j < n && (IsLetter(sql[j]) || IsDigit(sql[j]) || sql[j] == '_' || sql[j] == '$'))
                        ++j;
                    name = sql.substr(i + 1, j - i - 1);
                    i = j;
                }
                out.text += '?';
                AddParam(out, name, out.positions++);
            } else if (c == ':') {
                throw EDatabaseError("Invalid parameter name");
            } else {
                out.text += '?';
                ++out.positions;
                out.hasPositional = true;
                ++i;
            }
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

}  // namespace data
