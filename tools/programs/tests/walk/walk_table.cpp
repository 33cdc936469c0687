/*
 * Reads the text of a walk table into a TWalkTable and answers what a walk asks of it: which
 * window bears a name, which answer fits a message, whether a box text or a caption is one to
 * report. ParseWalkTable cuts the text into lines, SplitWords cuts a line into words, and indented
 * lines add to the window line above them. Checks that need the whole table run after the last
 * line. Message texts are compared through PatternMatches, which folds white space in pattern and
 * text alike. Nothing is kept between calls, so the table passed back is the whole result.
 */
#include "tools/programs/tests/walk/walk_table.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

namespace walk {

namespace {

// Takes a plain char, so the bytes of Cyrillic letters, negative where char is signed, need no
// cast as they would for std::isspace.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// White space runs as one space, none at either end.
std::string Folded(const std::string& text)
{
    std::string out;
    // A space is noted here and written just before the next other character, so trailing space is
    // dropped: " a \n b " becomes "a b".
    bool space = false;
    for (char c : text) {
        if (IsSpace(c)) {
            // With nothing written yet there is no word to part from, which drops leading space.
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// '*' any text, "\*" a star; pattern and text folded already.
bool Matches(const std::string& p, std::size_t pi, const std::string& t, std::size_t ti)
{
    while (pi < p.size()) {
        if (p[pi] == '*') {
            while (pi < p.size() && p[pi] == '*')
                ++pi;
            if (pi == p.size())
                return true;
            // Tries the rest of the pattern at each later place in the text. "a*c" against "abcc"
            // fails at the first c, where text is left over, and succeeds at the second.
            for (std::size_t k = ti; k <= t.size(); ++k)
                if (Matches(p, pi, t, k))
                    return true;
            return false;
        }
        char want = p[pi];
        // A backslash before anything but a star stands for itself. Inside a quoted word of a
        // table the star needs two backslashes, since SplitWords takes one of them away.
        if (want == '\\' && pi + 1 < p.size() && p[pi + 1] == '*') {
            want = '*';
            ++pi;
        }
        if (ti >= t.size() || t[ti] != want)
            return false;
        ++pi;
        ++ti;
    }
    // The pattern must use up the whole text; a pattern for a part of it needs a star at each open
    // end.
    return ti == t.size();
}

bool HasCyrillic(const std::string& text)
{
    // U+0400..U+04FF are 0xD0 or 0xD1 followed by a continuation byte.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c == 0xD0 || c == 0xD1) && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
            return true;
    }
    return false;
}

bool IsLatin(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The longest run of Latin words (two letters or more, apostrophes inside)
// that only spaces part, and its text.
std::string LongestLatinRun(const std::string& text, int& words)
{
    // Set even when no word is found, so the caller can test for 0. In "Error 5: Address already
    // in use" the digit parts the runs, and the result is the last four words.
    words = 0;
    std::string best;
    int run = 0;
    std::size_t runStart = 0, runEnd = 0;
    std::size_t i = 0;
    auto close = [&] {
        // The strict comparison keeps the earlier of two runs of equal length.
        if (run > words) {
            words = run;
            best = text.substr(runStart, runEnd - runStart);
        }
        run = 0;
    };
    while (i < text.size()) {
        // Skipping does not end the run yet: what lies between two words is judged once the second
        // one is found.
        if (!IsLatin(text[i])) {
            ++i;
            continue;
        }
        const std::size_t from = i;
        while (i < text.size() && (IsLatin(text[i]) || (text[i] == '\'' && i + 1 < text.size() && IsLatin(text[i + 1]))))
            ++i;
        // A letter glued to digits, dots or slashes is a name, not a word.
        const bool glued = (from > 0 && !IsSpace(text[from - 1]) && text[from - 1] != '(' && text[from - 1] != '"') ||
                           (i < text.size() && !IsSpace(text[i]) && text[i] != ':' && text[i] != ',' &&
                            text[i] != '.' && text[i] != ')' && text[i] != '"' && text[i] != '!' && text[i] != '?');
        // A single letter or a glued word ends the run and is not counted, so "Select a file"
        // gives one word, not three. A Cyrillic letter right beside a Latin one glues it too.
        if (i - from < 2 || glued) {
            close();
            continue;
        }
        if (run > 0) {
            bool spacesOnly = runEnd < from;
            // A line break or a tab parts two runs here, unless the caller has folded the text
            // first, as EnglishCaption does and ForbiddenBoxText does not.
            for (std::size_t k = runEnd; k < from; ++k)
                spacesOnly = spacesOnly && text[k] == ' ';
            if (!spacesOnly)
                close();
        }
        if (run == 0)
            runStart = from;
        runEnd = i;
        ++run;
    }
    // The last run has no later word to end it.
    close();
    return best;
}

std::string Lower(std::string text)
{
    // The cast matters: std::tolower is undefined for the negative values that non-ASCII bytes
    // have where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Keeps the first error of a parse, with the line it came from; the parse loop stops once error is
// set.
struct TLineReader {
    std::string error;
    // Counted from 1 while lines are read; 0 in a message means the table as a whole.
    int line = 0;

    // Returns false so that a check can end in it. A later call leaves the first message in place,
    // so a branch may call Fail again after need() has already given the more exact one.
    bool Fail(const std::string& what)
    {
        if (error.empty())
            error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
};

// Puts one space between the words, whatever the line had there; nothing at or after from gives an
// empty text.
std::string Rest(const std::vector<std::string>& words, std::size_t from)
{
    std::string out;
    for (std::size_t i = from; i < words.size(); ++i)
        out += (out.empty() ? "" : " ") + words[i];
    return out;
}

}  // namespace

// The pointer goes into windows, so it is good just until that vector grows. Names are compared
// exactly, case included.
const TWalkWindow* TWalkTable::Window(const std::string& name) const
{
    for (const TWalkWindow& w : windows)
        if (w.name == name)
            return &w;
    return nullptr;
}

// The first one marked main, or null: ParseWalkTable refuses two of them but accepts a table with
// none.
const TWalkWindow* TWalkTable::MainWindow() const
{
    for (const TWalkWindow& w : windows)
        if (w.main)
            return &w;
    return nullptr;
}

// An answer tied to this opener wins over a general one, wherever the two stand in the table.
// Within each pass the earlier line wins, so a narrow pattern belongs above a broad one such as
// "*". Null means that no line fits.
const TWalkAnswer* TWalkTable::Answer(const std::string& text, const std::string& opener) const
{
    for (const TWalkAnswer& a : answers)
        if (!a.opener.empty() && a.opener == opener && PatternMatches(a.pattern, text))
            return &a;
    for (const TWalkAnswer& a : answers)
        if (a.opener.empty() && PatternMatches(a.pattern, text))
            return &a;
    return nullptr;
}

bool PatternMatches(const std::string& pattern, const std::string& text)
{
    return Matches(Folded(pattern), 0, Folded(text), 0);
}

// Returns the reason for a finding, or an empty text for none. The order decides which reason is
// given when several fit, and latin lifts just the last test.
std::string ForbiddenBoxText(const std::string& text, bool latin)
{
    if (text.find("std::") != std::string::npos)
        return "the standard library's own text";
    // The words of std::future_error for a future or promise without a shared state; lowered
    // first, so their case does not matter.
    if (Lower(text).find("no associated state") != std::string::npos)
        return "a broken promise of the program's own code";
    if (PatternMatches("*Поле '*' не может быть изменено*", text) ||
        PatternMatches("*Поле «*» не может быть изменено*", text))
        return "a field refuses the value the walk typed";
    int words = 0;
    const std::string run = LongestLatinRun(text, words);
    // One word is enough when there is no Cyrillic at all. A text of digits and signs has no words
    // and passes.
    if (!HasCyrillic(text) && words > 0)
        return "a text in English";
    // In a text that also has Cyrillic, one or two Latin words may be a name; from three on they
    // count as a message, as in "Ошибка: Address already in use" with its four.
    if (!latin && words >= 3)
        return "an English system message («" + run + "»)";
    return {};
}

// Returns the English part to report, or an empty text when the caption is fine.
std::string EnglishCaption(const std::string& text)
{
    // Qt marks a button's shortcut letter with '&', so "&Save" has to be read as "Save".
    std::string plain;
    for (char c : text)
        if (c != '&')
            plain += c;
    plain = Folded(plain);
    static const char* const kWords[] = {"cancel", "open",  "save",   "close",  "yes",    "no",     "apply",
                                         "reset",  "help",  "discard", "abort", "retry",  "ignore", "choose",
                                         "back",   "forward", "finish", "next", "delete", "browse", "file",
                                         "directory", "folder", "detail", "list", "print", "preview", "restore"};
    // End marks are removed for the word list alone: "Directory:" is found as "directory" but
    // reported with its colon.
    std::string bare = plain;
    while (!bare.empty() && (bare.back() == ':' || bare.back() == '.'))
        bare.pop_back();
    for (const char* w : kWords)
        if (Lower(bare) == w)
            return plain;
    // Comes after the list, which compares whole captions, so a Russian caption with a Latin name
    // in it is not reported.
    if (HasCyrillic(plain))
        return {};
    int words = 0;
    const std::string run = LongestLatinRun(plain, words);
    if (words >= 3)
        return run;
    // A single word that is not in the list may be a name, so it passes.
    if (words < 2)
        return {};
    // Two words are a phrase when one of them is an ordinary word ("Look
    // in", "File name"), not two names ("Nirtek Systems").
    std::stringstream split(run);
    for (std::string word; split >> word;) {
        // Ordinary means without a capital A to Z. "File name:" gives the run "File name", and
        // "name" makes it a phrase.
        bool lower = true;
        for (char c : word)
            lower = lower && !(c >= 'A' && c <= 'Z');
        if (lower)
            return run;
    }
    return {};
}

// Writes a text so that SplitWords reads it back as one word; a "\r\n" comes back as "\n" alone.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            // A line break of two characters is one; a lone one is shown.
            if (i + 1 >= text.size() || text[i + 1] != '\n')
                out += "\\r";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The error may be null. It is written just for an open quote and not cleared otherwise, so the
// caller passes an empty one.
std::vector<std::string> SplitWords(const std::string& line, std::string* error)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsSpace(line[i])) {
            ++i;
            continue;
        }
        // Starts a comment at the beginning of a word alone: "a#b" stays one word, and so does a
        // '#' within quotes.
        if (line[i] == '#')
            break;
        std::string word;
        // Quotes count at the beginning of a word alone. NAME="a b" splits in two, so the whole of
        // it is to be quoted: "NAME=a b". An empty pair gives an empty word, which is kept and
        // counted.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size()) {
                    const char next = line[i++];
                    // Any character but n and r stands for itself after a backslash, which covers
                    // the quote and the backslash that Quoted escapes.
                    word += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
                    continue;
                }
                word += c;
            }
            if (!closed && error)
                *error = "a quote is not closed";
        } else {
            while (i < line.size() && !IsSpace(line[i]))
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

std::string Expand(const std::string& word, const std::string& station, const std::string& walkFolder,
                   const std::string& bin)
{
    // No name begins another, so the order in which the map offers them does not matter.
    const std::map<std::string, std::string> names{{"{station}", station}, {"{walk}", walkFolder}, {"{bin}", bin}};
    std::string out;
    std::size_t i = 0;
    while (i < word.size()) {
        bool replaced = false;
        if (word[i] == '{') {
            for (const auto& [name, value] : names) {
                if (word.compare(i, name.size(), name) == 0) {
                    // The value is not scanned again: a "{bin}" inside the station's text would
                    // stay as it is. Braces that fit no name are copied too.
                    out += value;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += word[i++];
    }
    return out;
}

// On failure the result is empty and error holds the first fault; on success error is left as it
// was.
std::optional<TWalkTable> ParseWalkTable(const std::string& text, std::string& error)
{
    TWalkTable table;
    TLineReader r;
    // Points into table.windows, which moves its elements when it grows; it is therefore dropped
    // at each unindented line and taken anew after a window is added.
    TWalkWindow* window = nullptr;
    std::size_t at = 0;
    // The "<=" lets a last line without a line break be read, and an empty one after the final
    // break; at then lies past the end and the loop stops.
    while (at <= text.size() && r.error.empty()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++r.line;
        std::string quoteError;
        const std::vector<std::string> w = SplitWords(line, &quoteError);
        if (!quoteError.empty()) {
            r.Fail(quoteError);
            break;
        }
        // Skipped before window is reset, so a blank or comment line does not end a window's
        // block.
        if (w.empty())
            continue;
        const bool indented = IsSpace(line[0]);
        // Refers to w, not to words, which is shortened below.
        const std::string& key = w[0];
        // A trailing from "<window>|<command>" qualifies a window's step or closers.
        std::string qualifier;
        std::vector<std::string> words = w;
        // The line press "OK" from "Main|Open" has four words: the last becomes the qualifier and
        // two remain. The keys left out have a from of their own or end in free text or a plain
        // value.
        if (indented && key != "from" && key != "skip" && key != "value" && words.size() >= 4 &&
            words[words.size() - 2] == "from") {
            qualifier = words.back();
            words.resize(words.size() - 2);
            if (qualifier.find('|') == std::string::npos) {
                r.Fail(key + ": from \"<window>|<command>\"");
                break;
            }
        }
        const std::size_t n = words.size();
        // Gives true when there are words enough, else records the expected form and gives false.
        auto need = [&](std::size_t least, const char* form) { return n >= least || r.Fail(key + ": " + form); };
        if (indented) {
            if (!window) {
                r.Fail("an indented line before any window");
                break;
            }
            if (key == "from") {
                // A window that is there from the start gets an opener with empty window and
                // command, which also satisfies the check for a from line at the end.
                if (n == 2 && words[1] == "start")
                    window->openers.push_back({"", "", r.line});
                else if (need(3, "from <window> \"<command>\" or from start") && n == 3)
                    window->openers.push_back({words[1], words[2], r.line});
                else
                    r.Fail("from: one window and one command");
            } else if (key == "close") {
                if (need(2, "close \"<closer>\"…")) {
                    const std::vector<std::string> closers(words.begin() + 1, words.end());
                    // A second plain close line replaces the first, while qualified ones add up,
                    // each with its own opener.
                    if (qualifier.empty())
                        window->closers = closers;
                    else
                        window->closersFrom.push_back({qualifier, closers});
                }
            } else if (key == "press" || key == "key" || key == "fill") {
                if (need(2, "one command, key or grid") && n == 2) {
                    const auto kind = key == "press" ? TWalkStep::Kind::Press
                                      : key == "key" ? TWalkStep::Kind::Key
                                                     : TWalkStep::Kind::Fill;
                    // Steps of every kind share one list, so they keep the order of the table's
                    // lines.
                    window->steps.push_back({kind, words[1], {}, qualifier, r.line});
                } else {
                    r.Fail(key + ": one word");
                }
            } else if (key == "type" || key == "choose") {
                if (need(3, "\"<field>\" \"<text>\"") && n == 3)
                    window->steps.push_back({key == "type" ? TWalkStep::Kind::Type : TWalkStep::Kind::Choose, words[1],
                                             words[2], qualifier, r.line});
                else
                    r.Fail(key + ": a field and a text");
            } else if (key == "value") {
                if (need(3, "value \"<field>\" \"<text>\"") && n == 3)
                    window->values.push_back({words[1], words[2]});
                else
                    r.Fail("value: a field and a text");
            } else if (key == "skip") {
                if (need(3, "skip \"<command>\" <reason…>"))
                    window->skips.push_back({words[1], Rest(words, 2), r.line});
            } else {
                r.Fail("unknown window line '" + key + "'");
            }
            continue;
        }
        // Any unindented line ends the window's block; an indented line after, say, an env line is
        // an error.
        window = nullptr;
        if (key == "program") {
            if (need(2, "program <name>"))
                table.program = w[1];
        } else if (key == "start") {
            // A second start line replaces the first, while demo, beside, restart and with gather
            // words over several lines.
            table.start.assign(w.begin() + 1, w.end());
        } else if (key == "cwd") {
            if (need(2, "cwd <folder>"))
                table.cwd = w[1];
        } else if (key == "env") {
            if (need(2, "env NAME=value")) {
                if (n != 2 || w[1].find('=') == std::string::npos)
                    r.Fail("env: one NAME=value");
                else
                    table.env.push_back(w[1]);
            }
        } else if (key == "demo") {
            table.demo.insert(table.demo.end(), w.begin() + 1, w.end());
        } else if (key == "beside") {
            table.beside.insert(table.beside.end(), w.begin() + 1, w.end());
        } else if (key == "restart") {
            table.restart.insert(table.restart.end(), w.begin() + 1, w.end());
        } else if (key == "with") {
            table.with.insert(table.with.end(), w.begin() + 1, w.end());
        } else if (key == "up") {
            if (need(2, "up <window>"))
                table.up = w[1];
        } else if (key == "limit" || key == "depth" || key == "slow") {
            // std::atoi gives 0 for a word that is no number, so the one test below refuses that,
            // a wrong count of words, zero and negatives.
            const int value = n == 2 ? std::atoi(w[1].c_str()) : 0;
            if (value <= 0)
                r.Fail(key + ": a positive number");
            else
                (key == "limit" ? table.limitSeconds : key == "depth" ? table.depth : table.slowSeconds) = value;
        } else if (key == "account") {
            if (need(4, "account <name> <uid> <home>"))
                table.accounts.push_back({w[1], std::atoi(w[2].c_str()), w[3]});
        } else if (key == "refuse") {
            if (need(2, "refuse \"<pattern>\""))
                table.refusals.push_back(w[1]);
        } else if (key == "answer") {
            if (need(3, "answer \"<pattern>\" \"<button>\" [latin] [<note…>] [from \"<window>|<command>\"]")) {
                TWalkAnswer a{w[1], w[2], false, false, {}, {}, r.line};
                std::vector<std::string> rest = w;
                // Without a '|' in the last word the from stays part of the note, where a window's
                // step would be refused. With pattern, button, from and opener, n is 5 and rest
                // keeps 3 words, so the note is empty.
                if (n >= 5 && w[n - 2] == "from" && w[n - 1].find('|') != std::string::npos) {
                    a.opener = w[n - 1];
                    rest.resize(n - 2);
                }
                std::size_t from = 3;
                // Counts as the mark just when it directly follows the button; further on it is a
                // word of the note.
                if (rest.size() > 3 && rest[3] == "latin") {
                    a.latin = true;
                    from = 4;
                }
                a.note = Rest(rest, from);
                table.answers.push_back(a);
            }
        } else if (key == "danger") {
            // Goes into the same list as the answers and without an opener, so Answer looks at it
            // in the second pass, in the order of the lines.
            if (need(4, "danger \"<pattern>\" \"<Нет|Отмена>\" <reason…>")) {
                if (w[2] != "Нет" && w[2] != "Отмена")
                    r.Fail("danger: a dangerous question is answered \"Нет\" or \"Отмена\"");
                else
                    table.answers.push_back({w[1], w[2], true, false, Rest(w, 3), {}, r.line});
            }
        } else if (key == "window") {
            if (need(2, "window <name> [main] [progress] [stays] [depth <n>]")) {
                // Window() returns the first match, so a second window of the same name could not
                // be reached.
                if (table.Window(w[1])) {
                    r.Fail("window " + w[1] + " twice");
                    break;
                }
                TWalkWindow made;
                made.name = w[1];
                made.line = r.line;
                for (std::size_t i = 2; i < n; ++i) {
                    if (w[i] == "main")
                        made.main = true;
                    else if (w[i] == "progress")
                        made.progress = true;
                    else if (w[i] == "stays")
                        made.stays = true;
                    else if (w[i] == "depth" && i + 1 < n && std::atoi(w[i + 1].c_str()) >= 0)
                        made.depth = std::atoi(w[++i].c_str());
                    else
                        r.Fail("window: unknown word '" + w[i] + "'");
                }
                table.windows.push_back(made);
                window = &table.windows.back();
            }
        } else {
            r.Fail("unknown line '" + key + "'");
        }
    }
    // These checks wait for the end because an up line may name a window that is listed further
    // down.
    if (r.error.empty()) {
        r.line = 0;
        if (table.program.empty())
            r.Fail("no program line");
        int mains = 0;
        for (const TWalkWindow& w : table.windows) {
            mains += w.main ? 1 : 0;
            // A window needs a from line unless it is the main one or shows progress.
            if (!w.main && w.openers.empty() && !w.progress) {
                r.line = w.line;
                r.Fail("window " + w.name + " has no from line: say where the walk meets it");
            }
        }
        // MainWindow would return the first and pass over the others.
        if (mains > 1)
            r.Fail("more than one main window");
        if (!table.up.empty() && !table.Window(table.up)) {
            r.Fail("up names " + table.up + ", which no window line lists");
        }
    }
    if (!r.error.empty()) {
        error = r.error;
        return std::nullopt;
    }
    return table;
}

}  // namespace walk
