// Card information markup (see card_info_markup.h).
#include "station/cards/card_info_markup.h"

#include <map>

namespace station {

namespace {

// A tag on the parser's stack of open elements. An empty optional means the tag did not give that
// attribute, so Resolve looks for it in the tags further out.
struct TElement {
    std::string name;
    std::optional<std::string> face;
    std::optional<std::int32_t> size;
    std::optional<TMarkupColor> color;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string TrimBlanks(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Changes A to Z only; other bytes pass through untouched whatever the locale.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// name=value pairs in their order; raises on a malformed list.
std::vector<std::pair<std::string, std::string>> ParseAttributes(std::string rest)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Each turn takes one pair off the front of rest. For size=3 color="red" the first turn yields
    // size and 3 and leaves color="red" for the second. Text after the last pair that holds no '='
    // is ignored.
    for (std::size_t eq = rest.find('='); eq != std::string::npos; eq = rest.find('=')) {
        const std::string name = TrimBlanks(rest.substr(0, eq));
        std::string valueText = TrimBlanks(rest.substr(eq + 1));
        if (name.empty() || valueText.empty()) throw EMarkupError("Ошибка в атрибутах");
        std::string value;
        if (valueText[0] == '"' || valueText[0] == '\'') {
            const std::size_t close = valueText.find(valueText[0], 1);
            if (close == std::string::npos) throw EMarkupError("Ошибка в атрибутах");
            // Quotes let a value hold spaces, as a font name may. A quoted value can be empty and
            // still pass here, so callers check for that themselves.
            value = valueText.substr(1, close - 1);
            rest = valueText.substr(close + 1);
        } else {
            const std::size_t space = valueText.find(' ');
            value = valueText.substr(0, space);
            rest = space == std::string::npos ? std::string() : valueText.substr(space + 1);
        }
        out.emplace_back(name, value);
    }
    return out;
}

// Works out the look of text at the current depth. The walk goes from the innermost tag outwards
// and fills only what is still unset, so the nearest font wins attribute by attribute: a size=5
// inside a color=red gives size 5 in red. Bold, italic and underline simply add up.
TMarkupAttrs Resolve(const std::vector<TElement>& stack, const std::optional<TMarkupColor>& defaultText)
{
    TMarkupAttrs a;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->name == "b") a.bold = true;
        if (it->name == "i") a.italic = true;
        if (it->name == "u") a.underline = true;
        if (it->name == "font") {
            if (!a.face && it->face) a.face = it->face;
            if (!a.size && it->size) a.size = it->size;
            if (!a.color && it->color) a.color = it->color;
        }
    }
    // The body's text colour applies only when no open font names one; it may itself be unset.
    if (!a.color) a.color = defaultText;
    return a;
}

}  // namespace

// Accepts a colour name or '#' with one to eight hex digits, in either case. Digits are read as
// one number, so short forms are not expanded: "#f" is red 0, green 0, blue 15.
TMarkupColor ParseMarkupColor(const std::string& raw)
{
    static const std::map<std::string, std::string> names = {
        {"black", "000000"},  {"silver", "c0c0C0"}, {"gray", "808080"},   {"white", "ffffff"},
        {"maroon", "800000"}, {"red", "ff0000"},    {"purple", "800080"}, {"fuchsia", "ff00ff"},
        {"green", "008000"},  {"lime", "00ff00"},   {"olive", "808000"},  {"yellow", "ffff00"},
        {"navy", "000080"},   {"blue", "0000ff"},   {"teal", "008080"},   {"aqua", "00ffff"},
    };
    std::string value = Lower(raw);
    if (value.empty()) throw EMarkupError("Неопределён цвет");
    // The table's digits are lowered too, because the digit loop below knows only a to f and one
    // entry has a capital C.
    if (auto it = names.find(value); it != names.end()) value = "#" + Lower(it->second);
    if (value[0] != '#') throw EMarkupError("Неизвестный цвет");
    const std::string digits = value.substr(1);
    if (digits.empty() || digits.size() > 8) throw EMarkupError("Неверно задан цвет");
    std::uint64_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else throw EMarkupError("Неверно задан цвет");
        v = v * 16 + static_cast<std::uint64_t>(d);
    }
    // Eight digits can exceed a signed 32-bit value, which is refused. Below that limit the top
    // byte is dropped: "#7f102030" gives 0x10, 0x20, 0x30.
    if (v > 0x7FFFFFFF) throw EMarkupError("Неверно задан цвет");
    return {static_cast<std::uint8_t>((v >> 16) & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
            static_cast<std::uint8_t>(v & 0xFF)};
}

TMarkupDocument ParseCardInfoMarkup(const std::string& text)
{
    TMarkupDocument doc;
    std::vector<TElement> stack;
    // Adds text in the current look, extending the last run when the attributes match, so ignored
    // tags do not split the text into needless runs.
    auto append = [&](const std::string& run) {
        if (run.empty()) return;
        TMarkupAttrs attrs = Resolve(stack, doc.defaultText);
        if (!doc.runs.empty() && doc.runs.back().attrs == attrs)
            doc.runs.back().text += run;
        else
            doc.runs.push_back({run, attrs});
    };
    std::size_t pos = 0;
    try {
        while (pos < text.size()) {
            if (text[pos] != '<') {
                const std::size_t next = text.find('<', pos);
                append(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
                pos = next == std::string::npos ? text.size() : next;
                continue;
            }
            const std::size_t close = text.find('>', pos);
            if (close == std::string::npos) throw EMarkupError("Не обнаружен закрывающий элемент тага");
            std::string content = text.substr(pos + 1, close - pos - 1);
            // Moved past the tag before it is examined, so that the continue statements below
            // cannot meet the same tag again.
            pos = close + 1;
            if (content.empty()) continue;
            const bool closing = content.front() == '/';
            const bool selfClosing = content.back() == '/';
            // A tag holding a single '/' is both at once and ends here too, so the two removals
            // below never compete for the same character.
            if (closing && selfClosing)
                throw EMarkupError("Таг не может быть одновременно открывающим и открывающе-закрывающим");
            if (closing) content.erase(0, 1);
            if (selfClosing) content.pop_back();
            content = TrimBlanks(content);
            const std::size_t space = content.find(' ');
            const std::string name = content.substr(0, space);
            const std::string attributes = space == std::string::npos ? std::string() : content.substr(space + 1);
            if (name.empty()) throw EMarkupError("Неопределено имя тага");

            TElement e{name, {}, {}, {}};
            if (name == "b" || name == "i" || name == "u") {
            } else if (name == "br") {
                append("\r\n");
            } else if (name == "font") {
                for (const auto& [attr, value] : ParseAttributes(attributes)) {
                    // The first occurrence of an attribute wins; a repeated one is skipped without
                    // its value being checked.
                    if (attr == "face" && !e.face) {
                        if (value.empty()) throw EMarkupError("Неопределёно имя шрифта");
                        e.face = value;
                    } else if (attr == "size" && !e.size) {
                        std::int64_t n = 0;
                        // Nine digits at most keep the number within 32 bits, so neither stoll nor
                        // the cast below can overflow.
                        bool ok = !value.empty() && value.size() <= 9;
                        for (char c : value) ok = ok && c >= '0' && c <= '9';
                        if (ok) n = std::stoll(value);
                        if (!ok || n <= 0) throw EMarkupError("Неверный размер шрифта");
                        e.size = static_cast<std::int32_t>(n);
                    } else if (attr == "color" && !e.color) {
                        e.color = ParseMarkupColor(value);
                    }
                }
            } else if (name == "body") {
                bool text = false, bg = false;
                for (const auto& [attr, value] : ParseAttributes(attributes)) {
                    if (attr == "text" && !text) {
                        // Affects only text appended from here on, since each run stores its
                        // resolved colour when it is made.
                        doc.defaultText = ParseMarkupColor(value);
                        text = true;
                    } else if (attr == "bgcolor" && !bg) {
                        doc.background = ParseMarkupColor(value);
                        bg = true;
                    }
                }
            } else {
                continue;  // not ours: ignored entirely
            }
            // A self-closing tag is pushed and taken off again at once, so it does not change the
            // look of later text. An unclosed br stays on the stack without effect, as Resolve
            // ignores its name.
            if (!closing) stack.push_back(e);
            if (closing || selfClosing) {
                // Closes the innermost open tag of that name even when others were opened after
                // it: in <b><i>x</b>y the y stays italic. A closing tag with no match changes
                // nothing.
                for (auto it = stack.rbegin(); it != stack.rend(); ++it)
                    if (it->name == name) {
                        // A reverse iterator's base lies one past its element, hence the next. The
                        // erase invalidates the iterators, so the loop must end here.
                        stack.erase(std::next(it).base());
                        break;
                    }
            }
        }
    } catch (const EMarkupError& error) {
        // Parsing stops at the first error, but the runs and colours gathered before it are still
        // returned with the message.
        doc.error = error.what();
    }
    return doc;
}

}  // namespace station
