// Backtracking pattern matcher; see the header for the language. Matching
// runs over the 1251 bytes of text and pattern, so one byte is one
// character and positions come out in characters.
#include "core/text/pattern_match.h"

#include <string.h>

#include <algorithm>
#include <cstddef>
#include <limits>

#include "platform/rtl/codec.h"

namespace core {

namespace {

// Captures and nesting are both bounded: the first by the fixed array in Matcher, the second to
// keep recursion from using up the stack. The two negative values stand in a capture's length
// field, where real lengths are 0 or more.
constexpr int kMaxCaptures = 10;
constexpr int kMaxDepth = 200;
constexpr std::ptrdiff_t kCapUnfinished = -1;
constexpr std::ptrdiff_t kCapPosition = -2;
constexpr char kEscape = '%';

[[noreturn]] void Fail(std::string message)
{
    throw EPatMatchError(std::move(message));
}

// ASCII only and independent of the locale, so Cyrillic bytes of 1251 are not letters here: "%a"
// refuses them and "%A" takes them.
bool IsAsciiLetter(unsigned c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(unsigned c)
{
    return c >= '0' && c <= '9';
}

// One class letter against one character; see the header for the table.
bool MatchClass(unsigned c, unsigned cl)
{
    // Or-ing 0x20 folds the class letter to lower case for the switch; the case of cl itself
    // decides at the end whether the answer is turned round, so "%D" takes whatever "%d" refuses.
    bool result;
    switch (cl | 0x20u) {
    case 'a': result = IsAsciiLetter(c); break;
    case 'c': result = c <= 30; break;
    case 'd': result = IsDigit(c); break;
    case 'g': result = c >= 33; break;
    case 'l': result = c >= 'a' && c <= 'z'; break;
    case 'p':
        result = (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126) ||
                 c == 185;  // "№" in code page 1251
        break;
    case 's': result = c <= 32; break;
    case 'u': result = c >= 'A' && c <= 'Z'; break;
    case 'w': result = IsDigit(c) || IsAsciiLetter(c); break;
    case 'x': result = IsDigit(c) || ((c | 0x20u) >= 'a' && (c | 0x20u) <= 'f'); break;
    case 'z': result = c == 0; break;
    default:
        // Not a class: an upper-case letter excludes itself, anything else
        // stands for itself.
        if (cl >= 'A' && cl <= 'Z') return c != cl;
        return c == cl;
    }
    return (cl >= 'A' && cl <= 'Z') ? !result : result;
}

// The limit grows with the text: 1000 characters give 104000 steps. From 536845912 characters on,
// the formula would exceed the 32-bit maximum (4 * 536845912 + 100000 = 2147483648), so it is
// capped there.
std::int64_t StepBudget(std::size_t textLength)
{
    if (textLength >= 536845912u) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(textLength) * 4 + 100000;
}

// Matches one pattern against one text. It keeps bare pointers into both strings, which must
// outlive it unchanged. The step budget is shared by all attempts made with one object, so trying
// many starting points cannot multiply the work allowed; captures start afresh with each attempt.
class Matcher {
public:
    Matcher(const std::string& text, const std::string& pattern)
        : srcInit_(text.data()), srcEnd_(text.data() + text.size()), patEnd_(pattern.data() + pattern.size()),
          steps_(StepBudget(text.size()))
    {
    }

    // One attempt at s; the end of the match or nullptr.
    const char* Attempt(const char* s, const char* p)
    {
        // Each normal return from Match gives its level back, so depth_ is full again between
        // attempts. After an exception it is not, and the object must not be used again.
        if (depth_ != kMaxDepth) Fail("ASSERTION FAILURE");
        level_ = 0;
        return Match(s, p);
    }

    // Call only after a successful Attempt, with its start and end. Without captures the one range
    // is the whole match; with captures only they are listed, in the order of their "(". "(%d)%1"
    // on "1211" matches the last two characters but reports {3, 1}. Starts count from 1, and a
    // position capture has length -1.
    void Ranges(const char* s, const char* e, TMatchRangeDynArray& ranges) const
    {
        ranges.clear();
        if (level_ == 0) {
            ranges.push_back({static_cast<std::int32_t>(s - srcInit_ + 1), static_cast<std::int32_t>(e - s)});
            return;
        }
        for (int i = 0; i < level_; ++i) {
            const Capture& c = captures_[i];
            // A pattern such as "(a" can match to its end with the capture still open; it is
            // refused here.
            if (c.length == kCapUnfinished) Fail("unfinished capture");
            ranges.push_back({static_cast<std::int32_t>(c.init - srcInit_ + 1),
                              c.length == kCapPosition ? -1 : static_cast<std::int32_t>(c.length)});
        }
    }

private:
    struct Capture {
        const char* init;
        std::ptrdiff_t length;
    };

    // The end of the item at p (a single character, class or set).
    const char* ClassEnd(const char* p) const
    {
        // Steps over one item without looking at the text, so a malformed item raises even where
        // the text would not have matched. The caller makes sure that p is inside the pattern.
        const char c = *p++;
        if (c == kEscape) {
            if (p >= patEnd_) Fail("malformed pattern (ends with '%')");
            return p + 1;
        }
        if (c == '[') {
            if (p < patEnd_ && *p == '^') ++p;
            // The first member is taken whatever it is, so "]" can be one.
            do {
                if (p >= patEnd_) Fail("malformed pattern (missing ']')");
                // An escaped character is skipped together with its "%", so "%]" does not close
                // the set.
                if (*p++ == kEscape && p < patEnd_) ++p;
            } while (p >= patEnd_ || *p != ']');
            return p + 1;
        }
        return p;
    }

    // p at "[", ec at the closing "]".
    static bool MatchBracketClass(unsigned c, const char* p, const char* ec)
    {
        // member is the answer to give when c is found in the set; "^" turns it round, and falling
        // out of the loop gives the opposite.
        bool member = true;
        if (p[1] == '^') {
            member = false;
            ++p;
        }
        while (++p < ec) {
            if (*p == kEscape) {
                ++p;
                if (MatchClass(c, static_cast<unsigned char>(*p))) return member;
            } else if (p[1] == '-' && p + 2 < ec) {
                p += 2;
                if (static_cast<unsigned char>(p[-2]) <= c && c <= static_cast<unsigned char>(*p)) return member;
            } else if (static_cast<unsigned char>(*p) == c) {
                return member;
            }
        }
        return !member;
    }

    bool SingleMatch(const char* s, const char* p, const char* ep) const
    {
        // The end of the text matches no item, not even "."; this is also what stops the loops in
        // MaxExpand and MinExpand.
        if (s >= srcEnd_) return false;
        const unsigned c = static_cast<unsigned char>(*s);
        switch (*p) {
        case '.': return true;
        case kEscape: return MatchClass(c, static_cast<unsigned char>(p[1]));
        case '[': return MatchBracketClass(c, p, ep - 1);
        default: return static_cast<unsigned char>(*p) == c;
        }
    }

    // Counts single characters matched in Match. Backtracking can repeat the same stretch
    // exponentially often, and this ends it with an error.
    void UseStep()
    {
        if (--steps_ < 0) Fail("pattern too complex");
    }

    // p is at the two delimiters after "%b". For "%b()" on "(a(b)c)d" the depth goes 1, 2, 1, 0
    // and the result points at "d". Text that ends before the depth is 0 gives no match.
    const char* MatchBalance(const char* s, const char* p) const
    {
        if (p + 1 >= patEnd_) Fail("malformed pattern (missing arguments to '%b'");
        if (s >= srcEnd_ || *s != *p) return nullptr;
        const char open = p[0];
        const char close = p[1];
        int depth = 1;
        while (++s < srcEnd_) {
            // The closing character is tested first, so with two equal delimiters the next one
            // closes the stretch instead of nesting.
            if (*s == close) {
                if (--depth == 0) return s + 1;
            } else if (*s == open) {
                ++depth;
            }
        }
        return nullptr;
    }

    // Takes as many characters as the item allows, then gives them back one by one until the rest
    // of the pattern fits. "a*ab" on "aaab" takes three, fails, and succeeds with two. For "+" the
    // caller passes s + 1, so the required first character is never given back.
    const char* MaxExpand(const char* s, const char* p, const char* ep)
    {
        std::ptrdiff_t count = 0;
        while (SingleMatch(s + count, p, ep)) ++count;
        while (count >= 0) {
            if (const char* r = Match(s + count, ep + 1)) return r;
            --count;
        }
        return nullptr;
    }

    // The reverse of MaxExpand: the rest of the pattern is tried first and one more character
    // taken only when it fails, so "<.->" on "<a><b>" stops at "<a>".
    const char* MinExpand(const char* s, const char* p, const char* ep)
    {
        for (;;) {
            if (const char* r = Match(s, ep + 1)) return r;
            if (!SingleMatch(s, p, ep)) return nullptr;
            ++s;
        }
    }

    const char* StartCapture(const char* s, const char* p, std::ptrdiff_t what)
    {
        if (level_ >= kMaxCaptures) Fail("too many captures");
        captures_[level_] = {s, what};
        ++level_;
        const char* r = Match(s, p);
        // The slot is released on failure, so that another path through the pattern numbers its
        // captures from the same place.
        if (r == nullptr) --level_;
        return r;
    }

    // Closes the innermost capture still open, hence the search from the top.
    const char* EndCapture(const char* s, const char* p)
    {
        int open = -1;
        for (int i = level_ - 1; i >= 0; --i) {
            if (captures_[i].length == kCapUnfinished) {
                open = i;
                break;
            }
        }
        if (open < 0) Fail("invalid pattern capture");
        captures_[open].length = s - captures_[open].init;
        const char* r = Match(s, p);
        // Opened again, so that a shorter or longer try can close it elsewhere. In "(a*)ab" on
        // "aab" the capture is first closed with length 2, reopened when "ab" does not follow,
        // then closed with length 1.
        if (r == nullptr) captures_[open].length = kCapUnfinished;
        return r;
    }

    const char* MatchCapture(const char* s, char digit) const
    {
        // "%1" is index 0. "%0" gives -1 and raises, as does a capture not yet begun or still
        // open. A tenth capture can be reported but not referred to, since one digit is read.
        const int index = digit - '1';
        if (index < 0 || index >= level_ || captures_[index].length == kCapUnfinished)
            Fail(std::string("invalid capture index ") + digit);
        const std::ptrdiff_t length = captures_[index].length;
        // A position capture has no text to repeat.
        if (length < 0 || srcEnd_ - s < length) return nullptr;
        if (memcmp(captures_[index].init, s, static_cast<std::size_t>(length)) != 0) return nullptr;
        return s + length;
    }

    // Matches the pattern from p at s and returns the end of the match or nullptr. Single items
    // advance in the loop; captures, "?" and the repeats call Match again for the rest of the
    // pattern, so that they can undo their choice when it fails. Only such nesting uses depth, and
    // a long literal pattern needs one level.
    const char* Match(const char* s, const char* p)
    {
        // The matcher is dropped with the exception, so the budget need
        // not be restored on the way out.
        if (--depth_ == 0) Fail("pattern too complex");
        for (;;) {
            // The pattern is used up, so the match ends at s; text left over does not matter
            // unless "$" asks for the end.
            if (p >= patEnd_) break;
            if (s == nullptr) break;
            bool item = false;
            switch (*p) {
            case '(':
                if (p + 1 < patEnd_ && p[1] == ')') s = StartCapture(s, p + 2, kCapPosition);
                else s = StartCapture(s, p + 1, kCapUnfinished);
                goto done;
            case ')': s = EndCapture(s, p + 1); goto done;
            case '$':
                // "$" is an anchor only as the last character; elsewhere it is taken as itself.
                if (p + 1 == patEnd_) {
                    if (s != srcEnd_) s = nullptr;
                    goto done;
                }
                item = true;
                break;
            case kEscape:
                if (p + 1 < patEnd_ && p[1] == 'b') {
                    s = MatchBalance(s, p + 2);
                    if (s == nullptr) goto done;
                    // Past "%b" and its two delimiters.
                    p += 4;
                    continue;
                }
                if (p + 1 < patEnd_ && p[1] == 'f') {
                    p += 2;
                    if (p >= patEnd_ || *p != '[') Fail("missing '[' after '%f' in pattern");
                    const char* ep = ClassEnd(p);
                    // A zero byte stands for the missing neighbour at either end of the text. The
                    // character before s is looked up in the whole text, even when the search
                    // began later. "%f[%a]" on "12 abc" holds at "a": the blank before it is
                    // outside the set and "a" is inside. Nothing is consumed, so s stays.
                    const unsigned previous = s == srcInit_ ? 0u : static_cast<unsigned char>(s[-1]);
                    const unsigned next = s < srcEnd_ ? static_cast<unsigned char>(*s) : 0u;
                    if (!MatchBracketClass(previous, p, ep - 1) && MatchBracketClass(next, p, ep - 1)) {
                        p = ep;
                        continue;
                    }
                    s = nullptr;
                    goto done;
                }
                if (p + 1 < patEnd_ && IsDigit(static_cast<unsigned char>(p[1]))) {
                    s = MatchCapture(s, p[1]);
                    if (s == nullptr) goto done;
                    p += 2;
                    continue;
                }
                item = true;
                break;
            default: item = true; break;
            }
            if (item) {
                const char* ep = ClassEnd(p);
                // Zero means no repeat mark, also at the end of the pattern, where *ep must not be
                // read.
                const char mark = ep < patEnd_ ? *ep : '\0';
                if (!SingleMatch(s, p, ep)) {
                    // These three marks allow zero occurrences, so the item is passed over; "+"
                    // needs one and fails below.
                    if (mark == '*' || mark == '?' || mark == '-') {
                        p = ep + 1;
                        continue;
                    }
                    s = nullptr;
                    goto done;
                }
                UseStep();
                switch (mark) {
                case '?':
                    // First the rest is tried with the character taken; if that fails, the loop
                    // goes on from the same s as though it were absent.
                    if (const char* r = Match(s + 1, ep + 1)) {
                        s = r;
                        goto done;
                    }
                    p = ep + 1;
                    continue;
                case '+': s = MaxExpand(s + 1, p, ep); goto done;
                case '*': s = MaxExpand(s, p, ep); goto done;
                case '-': s = MinExpand(s, p, ep); goto done;
                default:
                    ++s;
                    p = ep;
                    continue;
                }
            }
        }
    done:
        // Normal ways out come through here, so that depth_ is restored for the caller's next try.
        ++depth_;
        return s;
    }

    const char* srcInit_;
    const char* srcEnd_;
    const char* patEnd_;
    std::int64_t steps_;
    int depth_ = kMaxDepth;
    int level_ = 0;
    Capture captures_[kMaxCaptures] = {};
};

// The characters that stop a literal prefix. "^" is among them, so an anchored pattern never has a
// prefix and is never taken for a plain one.
bool IsSpecial(char c)
{
    static constexpr std::string_view kSpecials = "$%(*+-.?[]^";
    return kSpecials.find(c) != std::string_view::npos;
}

// The literal characters a match must begin with. A character followed by
// "*", "-" or "?" may be left out of a match, so it does not belong to the
// prefix ("ab*" matches "a").
std::size_t PlainPrefixLength(const std::string& pattern)
{
    std::size_t n = 0;
    while (n < pattern.size() && !IsSpecial(pattern[n])) ++n;
    if (n > 0 && n < pattern.size()) {
        const char mark = pattern[n];
        // "ab+" keeps the prefix "ab", since "+" needs at least one "b".
        if (mark == '*' || mark == '-' || mark == '?') --n;
    }
    return n;
}

// Finds the first match at or after start, counted from 1. False leaves ranges empty. A start
// beyond the text returns before the patterns are checked, so an empty text raises no pattern
// error.
bool Find1251(const std::string& text, const std::vector<std::string>& patterns, TMatchRangeDynArray& ranges,
              std::int32_t start)
{
    ranges.clear();
    const auto length = static_cast<std::int64_t>(text.size());
    if (start > length) return false;
    if (patterns.empty()) Fail("invalid (empty) pattern");
    if (start < 1) start = 1;
    const auto from = static_cast<std::size_t>(start - 1);

    // A pattern is plain when its prefix is all of it. If every one is, a text search does the
    // work with no matcher and no budget.
    bool allPlain = true;
    std::vector<std::size_t> prefixes;
    prefixes.reserve(patterns.size());
    for (const std::string& p : patterns) {
        if (p.empty()) Fail("invalid (empty) pattern");
        prefixes.push_back(PlainPrefixLength(p));
        if (prefixes.back() != p.size()) allPlain = false;
    }

    if (allPlain) {
        std::size_t bestAt = std::string::npos;
        std::size_t bestLength = 0;
        for (const std::string& p : patterns) {
            const std::size_t at = text.find(p, from);
            // The leftmost hit wins; at the same place the pattern listed first wins, whatever its
            // length.
            if (at != std::string::npos && (bestAt == std::string::npos || at < bestAt)) {
                bestAt = at;
                bestLength = p.size();
            }
        }
        if (bestAt == std::string::npos) return false;
        ranges.push_back({static_cast<std::int32_t>(bestAt + 1), static_cast<std::int32_t>(bestLength)});
        return true;
    }

    bool found = false;
    TMatchRangeDynArray candidate;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const std::string& p = patterns[i];
        // "^" ties the match to the start asked for, not to the beginning of the text: one attempt
        // is made there. FindAllMatches therefore finds "^a" twice in "aab", at 1 and at 2.
        const bool anchored = p[0] == '^';
        const char* patternStart = p.data() + (anchored ? 1 : 0);
        const std::string_view prefix(p.data(), prefixes[i]);
        // A matcher for each pattern, so each has a budget of its own.
        Matcher matcher(text, p);
        std::size_t s = from;
        // No attempt is made at the very end of the text, so an empty match there is not reported.
        while (s < text.size()) {
            if (!prefix.empty()) {
                // Jumps to the next place where the literal beginning occurs; other places cannot
                // match.
                s = text.find(prefix, s);
                if (s == std::string::npos) break;
            }
            const char* begin = text.data() + s;
            if (const char* end = matcher.Attempt(begin, patternStart)) {
                matcher.Ranges(begin, end, candidate);
                const TMatchRange& first = candidate.front();
                // Patterns compete by their first range, which is the first capture where there is
                // one. The smaller start wins, then the greater length, and on a full tie the
                // pattern listed first stays.
                if (!found || first.start < ranges.front().start ||
                    (first.start == ranges.front().start && first.length > ranges.front().length)) {
                    ranges = candidate;
                }
                found = true;
                break;
            }
            if (anchored) break;
            ++s;
        }
    }
    return found;
}

std::vector<std::string> To1251(const std::vector<std::string>& patterns)
{
    std::vector<std::string> out;
    out.reserve(patterns.size());
    for (const std::string& p : patterns) out.push_back(rtl::codec::FromUtf8(p));
    return out;
}

}  // namespace

// start and the resulting ranges count characters of the 1251 text, not bytes of the UTF-8 passed
// in.
bool PatternFind(std::string_view text, const std::vector<std::string>& patterns, TMatchRangeDynArray& ranges,
                 std::int32_t start)
{
    return Find1251(rtl::codec::FromUtf8(text), To1251(patterns), ranges, start);
}

// Adds to matches without clearing it, and what was added before an exception stays. With
// captures, the text added is the first capture, not the whole match.
void FindAllMatches(std::string_view text, const std::vector<std::string>& patterns,
                    std::vector<std::string>& matches)
{
    const std::string bytes = rtl::codec::FromUtf8(text);
    const std::vector<std::string> converted = To1251(patterns);
    TMatchRangeDynArray ranges;
    std::int32_t position = 1;
    while (Find1251(bytes, converted, ranges, position)) {
        const TMatchRange first = ranges.front();
        // A position capture in first place has length -1 and no text to return.
        if (first.length < 0) Fail("invalid pattern");
        matches.push_back(
            rtl::codec::ToUtf8(std::string_view(bytes).substr(static_cast<std::size_t>(first.start - 1),
                                                              static_cast<std::size_t>(first.length))));
        std::int32_t next = first.start + first.length;
        // Position must grow each round or the loop would not end. "a*" on "baa" gives an empty
        // match at 1, moves on to 2, finds "aa" there, and stops at 4, past the text.
        if (next <= position) next = position + 1;  // an empty match: move on
        position = next;
    }
}

void MatchAllPatterns(std::string_view text, std::string_view patternList, std::vector<std::string>& matches)
{
    std::vector<std::string> patterns;
    std::size_t at = 0;
    while (at <= patternList.size()) {
        std::size_t bar = patternList.find('|', at);
        if (bar == std::string_view::npos) bar = patternList.size();
        // Empty parts are dropped, so "a||b" is two patterns. A list with nothing in it gives
        // none, which Find1251 refuses when there is text to search. Each "|" divides, even after
        // "%" or inside a set.
        if (bar > at) patterns.emplace_back(patternList.substr(at, bar - at));
        at = bar + 1;
    }
    FindAllMatches(text, patterns, matches);
}

}  // namespace core
