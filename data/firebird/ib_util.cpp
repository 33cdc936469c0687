/*
 * Sends SQL text to a process-wide trace sink with passwords masked, and adds a token splitter, a
 * separator helper and a check on bound arguments. The formatting SqlLog fills in its argument and
 * hands over to the plain one, which copies the current sink under the mutex and gives it the
 * output of MaskSqlPasswords. The sink and its mutex are the state shared here; the other
 * functions work on their arguments alone.
 */
#include "data/firebird/ib_util.h"

#include <mutex>

namespace data {
namespace {

std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

// Callers hold SinkMutex for as long as they use the reference.
SqlTraceSink& Sink()
{
    static SqlTraceSink sink;
    return sink;
}

bool IsWordChar(char c)
{
    // Bytes from 0x80 up count as letters, so a UTF-8 name stays one word and no piece of it is
    // compared with PASSWORD by itself.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsPasswordWord(std::string_view word)
{
    static constexpr std::string_view kWord = "PASSWORD";
    if (word.size() != kWord.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != kWord[i])
            return false;
    }
    return true;
}

}  // namespace

std::string MaskSqlPasswords(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size());
    bool afterPassword = false;
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'') {
            // A doubled quote stays inside the literal: PASSWORD 'a''b' comes out as PASSWORD
            // '***'. An unterminated literal runs to the end of the text and is masked too.
            size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == '\'' && j + 1 < sql.size() && sql[j + 1] == '\'')
                    j += 2;
                else if (sql[j] == '\'')
                    break;
                else
                    ++j;
            }
            const size_t end = j < sql.size() ? j + 1 : j;
            if (afterPassword)
                out += "'***'";
            else
                out.append(sql.substr(i, end - i));
            afterPassword = false;
            i = end;
        } else if (c == '"') {
            size_t j = i + 1;
            while (j < sql.size() && !(sql[j] == '"' && !(j + 1 < sql.size() && sql[j + 1] == '"')))
                j += sql[j] == '"' ? 2 : 1;
            const size_t end = j < sql.size() ? j + 1 : j;
            out.append(sql.substr(i, end - i));
            afterPassword = false;
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const size_t eol = sql.find('\n', i);
            const size_t end = eol == std::string_view::npos ? sql.size() : eol;
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t close = sql.find("*/", i + 2);
            const size_t end = close == std::string_view::npos ? sql.size() : close + 2;
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (IsWordChar(c)) {
            size_t j = i;
            while (j < sql.size() && IsWordChar(sql[j]))
                ++j;
            const std::string_view word = sql.substr(i, j - i);
            afterPassword = IsPasswordWord(word);
            out.append(word);
            i = j;
        } else {
            // Blanks and line breaks keep the flag, so the literal may stand on the next line.
            if (static_cast<unsigned char>(c) > ' ')
                afterPassword = false;
            out += c;
            ++i;
        }
    }
    return out;
}

SqlTraceSink SetSqlTraceSink(SqlTraceSink sink)
{
    std::lock_guard lock(SinkMutex());
    std::swap(Sink(), sink);
    return sink;
}

void SqlLog(const std::string& text)
{
    // The sink is called on a copy, after the lock is released: the mutex is not recursive, so a
    // sink that logs or replaces the sink would otherwise deadlock. A sink just replaced may
    // therefore still get a line.
    SqlTraceSink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    if (sink)
        sink(MaskSqlPasswords(text));
}

void SqlLog(std::string_view format, std::string_view argument)
{
    std::string text(format);
    // Only the first %s is filled. Masking follows the substitution, so it covers literals that
    // arrive in the argument.
    const auto at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    SqlLog(text);
}

std::string strtok(char separator, std::string_view text, int& position)
{
    if (position < 1)
        position = 1;
    // For "a;b" the calls give "a" with position 3, then "b" with position 4, one past the end. An
    // empty token also comes from two adjacent separators, so position, not the token, tells when
    // the text is used up.
    const size_t start = static_cast<size_t>(position - 1);
    if (start >= text.size()) {
        position = static_cast<int>(text.size()) + 1;
        return {};
    }
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
        position = static_cast<int>(text.size()) + 1;
        return std::string(text.substr(start));
    }
    position = static_cast<int>(end) + 2;
    return std::string(text.substr(start, end - start));
}

std::string MayBeSep(std::string_view text, std::string_view separator)
{
    return text.empty() ? std::string() : std::string(separator);
}

rtl::Variant VRecToVariant(const rtl::Variant& argument, const std::string& errorMessage)
{
    // Flag bits outside the type mask are dropped first, so they cannot hide a refused kind.
    const rtl::TVarType kind = argument.VType() & rtl::varTypeMask;
    if (kind == rtl::varUnknown || kind == rtl::varDispatch || kind == rtl::varError)
        throw EDatabaseError(errorMessage);
    return argument;
}

}  // namespace data
