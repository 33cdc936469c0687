/*
 * Walks SQL text once from left to right, building the output text and reporting each parameter
 * marker through a callback. The character at the current position, with one character of
 * lookahead, decides whether a string, a comment, a marker or plain text begins there. Each branch
 * moves the position past everything it consumed, so a colon inside a string or comment is not
 * tested as a marker. Two byte tests, driven by the caller's rules, decide where an unquoted name
 * starts and ends.
 */
#include "platform/db/param_scan.h"

#include "platform/db/db_error.h"

namespace db {

namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsNameChar(unsigned char c, const ParamScanRules& rules)
{
    return IsAsciiLetter(c) || IsDigit(c) || c == '_' || (rules.highBytesInNames && c >= 0x80) ||
           (rules.dollarInNames && c == '$');
}

// A dollar sign cannot start a name even when dollarInNames lets it continue one: under that rule
// ":a$1" gives the name "a$1", while ":$1" is no marker.
bool StartsName(unsigned char c, const ParamScanRules& rules)
{
    if (c == '$' || (IsDigit(c) && !rules.digitStartsName))
        return false;
    return IsNameChar(c, rules);
}

}  // namespace

std::string ScanParamMarkers(const std::string& text, const ParamScanRules& rules,
                             const std::function<void(const ParamMarker&)>& onMarker)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        const unsigned char next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == '\'' || c == '"') {
            size_t end = text.find(c, i + 1);
            if (end == std::string::npos) {
                if (rules.strict)
                    DatabaseError("Unfinished string in query");
                end = n;
            } else {
                ++end;
            }
            out.append(text, i, end - i);
            i = end;
        } else if (c == '-' && next == '-') {
            size_t end = text.find_first_of("\r\n", i);
            if (end == std::string::npos)
                end = n;
            // Dropped or kept, the line break stays: "a--c\nb" must not become
            // "ab".
            if (rules.keepComments)
                out.append(text, i, end - i);
            i = end;
        } else if (c == '/' && next == '*') {
            size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) {
                if (rules.strict)
                    DatabaseError("Unfinished comment in query");
                end = n;
            } else {
                end += 2;
            }
            // A dropped comment still separates the words around it.
            if (rules.keepComments)
                out.append(text, i, end - i);
            else
                out.push_back(' ');
            i = end;
        } else if (c == ':' || (c == '?' && rules.questionMarks)) {
            ParamMarker marker;
            if (next == '"') {
                const size_t end = text.find('"', i + 2);
                if (end == std::string::npos)
                    DatabaseError("Unfinished quoted parameter name");
                // For :"a b" at i = 0 the closing quote is at 5, so the name is the 3 characters
                // from 2 and the scan resumes at 6.
                marker.name = text.substr(i + 2, end - i - 2);
                marker.quoted = true;
                i = end + 1;
            } else if (i + 1 < n && StartsName(next, rules)) {
                size_t end = i + 1;
                while (end < n && IsNameChar(static_cast<unsigned char>(text[end]), rules))
                    ++end;
                marker.name = text.substr(i + 1, end - i - 1);
                i = end;
            } else if (c == '?') {
                marker.positional = true;
                ++i;
            } else if (rules.strict) {
                DatabaseError("Invalid parameter name");
            } else {
                // "::" is one literal colon; a colon before anything else is
                // text.
                out.push_back(':');
                // Skipping both colons at once keeps the second from starting a marker: "a::b"
                // becomes "a:b" and nothing is reported.
                i += next == ':' ? 2 : 1;
                continue;
            }
            onMarker(marker);
            out.push_back('?');
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

}  // namespace db
