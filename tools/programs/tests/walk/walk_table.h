// A program's walk table: how the walk starts the program, which windows it
// meets and from where, how each is closed, what it types, what it leaves
// alone and why, and how it answers each box. One file a program
// (tables/<program>.walk); the walker inside the program and the driver
// outside it read the same file through this parser.
//
// The file is lines of words; a word with spaces is written in double
// quotes (\" and \\ inside them); '#' outside quotes starts a comment. An
// indented line belongs to the window above it. docs/testing.md has the
// whole list of lines; in short:
//
//   program <name>            start <words…>        cwd <folder>
//   env <NAME=value>          beside <program…>     restart <table…>
//   demo <words…>             (the demo maker's own, e.g. -terminal)
//   with <table…>
//   up <window>               limit <seconds>       account <name> <uid> <home>
//   slow <seconds>
//   refuse "<pattern>"
//   answer "<pattern>" "<button>" [latin] [<note…>] [from "<window>|<command>"]
//   danger "<pattern>" "<Нет|Отмена>" <reason…>
//   window <class> [main] [progress] [stays] [depth <n>]
//     from <window> "<command>"  |  from start
//     close "<closer>"…           (<Esc>: the Escape key, <close>: the title bar's close)
//                                 (<self>: the window closes by itself)
//     press "<command>"  type "<field>" "<value>"  key "<sequence>"
//     choose "<list>" "<item>"  fill "<grid>"
//       (close and these may end in from "<window>|<command>": then they are
//        for the window as that command opens it, each time it does)
//     value "<field or column>" "<value>"   (a column after its grid's pages:
//       "Персонал > Сотрудники > ИНН"; "<none>": left for the cell's own window)
//     skip "<command>" <reason…>
//
// Patterns compare whole texts, white space folded to one space: '*'
// stands for any text, "\*" for a star. restart and with name tables by
// their file names (a program may have several: forecourt, forecourt_pos1),
// beside names programs. {station}, {walk} and {bin} in
// words are the walked station's folder, the walk's own folder and the
// folder the walk runs its programs from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace walk {

// One step of a window's script, done before the walk presses the rest.
struct TWalkStep {
    enum class Kind { Press, Type, Key, Choose, Fill };
    Kind kind = Kind::Press;
    std::string target;  // the command, the field, the key sequence, the list or the grid
    std::string value;   // the text typed or the item chosen
    // "window|command": the step is done each time that command opens the
    // window; empty: the first time the walk meets the window.
    std::string opener;
    int line = 0;
};

struct TWalkOpener {
    std::string window;   // empty: the window shows by itself (at the start or from a timer)
    std::string command;
    int line = 0;
};

struct TWalkSkip {
    std::string command;
    std::string reason;
    int line = 0;
};

struct TWalkValue {
    std::string field;
    std::string value;
};

struct TWalkWindow {
    std::string name;  // the window's object name, else its class name
    bool main = false;
    bool progress = false;  // the window tells a long command's progress
    // The window lives beside the main window for the program's life (a
    // panel of its own); the walk neither walks nor closes it.
    bool stays = false;
    int depth = -1;         // how deep the walk goes below it; -1: the table's depth
    std::vector<TWalkOpener> openers;
    std::vector<std::string> closers;
    // Closers for the window as one command opens it ("window|command").
    std::vector<std::pair<std::string, std::vector<std::string>>> closersFrom;
    std::vector<TWalkStep> steps;
    std::vector<TWalkSkip> skips;
    std::vector<TWalkValue> values;
    int line = 0;
};

struct TWalkAnswer {
    std::string pattern;
    std::string button;
    bool danger = false;  // a question whose other answer ends, closes, erases or calls outside
    bool latin = false;   // an outside party's own text after ours, in its language
    std::string note;
    // "window|command": the answer to the box as that command opens it
    // alone (the main window's closer asks what a press mid-walk must not
    // be answered "Да" to); empty: to the box from anywhere.
    std::string opener;
    int line = 0;
};

struct TWalkAccount {
    std::string name;
    int uid = 0;
    std::string home;
};

struct TWalkTable {
    std::string program;
    std::vector<std::string> start;
    std::string cwd = "{station}";
    std::vector<std::string> env;
    std::vector<std::string> beside;
    std::vector<std::string> demo;  // more of the demo maker's arguments (-terminal)
    std::vector<std::string> restart;  // tables (their file names) started again after the walk
    std::vector<std::string> with;     // tables whose programs run beside the walk, up before it
    std::string up;
    int limitSeconds = 240;
    int slowSeconds = 10;  // a command's time with no window telling progress
    int depth = 4;
    std::vector<TWalkAccount> accounts;
    std::vector<std::string> refusals;
    std::vector<TWalkAnswer> answers;
    std::vector<TWalkWindow> windows;

    const TWalkWindow* Window(const std::string& name) const;
    const TWalkWindow* MainWindow() const;
    // The first answer whose pattern takes the text, one for the box's
    // opener first; null when none does.
    const TWalkAnswer* Answer(const std::string& text, const std::string& opener = {}) const;
};

// The table, or nullopt with "line N: what is wrong" in error.
std::optional<TWalkTable> ParseWalkTable(const std::string& text, std::string& error);

// The pattern's match of the whole text (see above).
bool PatternMatches(const std::string& pattern, const std::string& text);

// Texts no table may expect in a box: the standard library's and the
// system's own texts in English, a refusal of what the walk typed. The
// reason, or empty when the text is none of them. latin: the table says an
// outside party's English text follows ours.
std::string ForbiddenBoxText(const std::string& text, bool latin);

// An English phrase of the kind Qt or the system shows untranslated in a
// window's captions ("Look in:", "Cancel"), or empty.
std::string EnglishCaption(const std::string& text);

// The word quoted for a log line and read back from one.
std::string Quoted(const std::string& text);
std::vector<std::string> SplitWords(const std::string& line, std::string* error = nullptr);

// {station}, {walk} and {bin} replaced.
std::string Expand(const std::string& word, const std::string& station, const std::string& walkFolder,
                   const std::string& bin);

}  // namespace walk
