// Named parameters of SQL text: the rewrite into the positional form the
// server takes. Pure text work, fuzzed; the statement calls it whenever its
// text changes.
#include <cctype>

#include "data/firebird/ib_statement.h"
#include "platform/db/param_scan.h"
#include "platform/rtl/text.h"

namespace data {
namespace {

constexpr size_t kMaxParamName = 64;

// The server's client-side rules: malformed text raises; comments do not
// reach the server; "?" marks too ("?name" named, a bare "?" positional);
// names start with a letter or "_" and may hold "$", as identifiers in the
// server's own SQL do, and Cyrillic letters, as the data set's parameter list
// accepts them (the names never reach the server).
constexpr db::ParamScanRules kRules{.strict = true,
                                    .questionMarks = true,
                                    .keepComments = false,
                                    .digitStartsName = false,
                                    .highBytesInNames = true,
                                    .dollarInNames = true};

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
    if (rtl::text::Length(name) > kMaxParamName)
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
    out.text = db::ScanParamMarkers(sql, kRules, [&](const db::ParamMarker& marker) {
        if (marker.positional) {
            ++out.positions;
            out.hasPositional = true;
        } else {
            AddParam(out, marker.name, out.positions++);
        }
    });
    return out;
}

}  // namespace data
