// The walk tables' reader and the texts the walk judges: a table that says
// something it cannot mean is refused with its line, so that a typo never
// leaves a window or a question out of the walk unnoticed; and the box and
// caption verdicts, on the texts the programs really show.
#include "tools/programs/tests/walk/walk_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using walk::ParseWalkTable;

// One table holds most kinds of line the reader knows, and its parsed fields are then checked one
// by one. The indices follow the order of the lines in the text, answers and dangers sharing one
// list, so a line put in between shifts the numbers checked below.
TEST(WalkTable, AWholeTableReadsAsWritten)
{
    // Quoted words and free words mix here. After the quoted ones, latin and from are read as
    // qualifiers and the remaining words become the note or the reason.
    const std::string text =
        "# comment\n"
        "program dbsetup\n"
        "start -ini {station}/trade.ini   # the station's file\n"
        "env ASAN_OPTIONS=detect_leaks=0\n"
        "restart dbsetup forecourt\n"
        "demo -terminal\n"
        "up TDbSetupForm\n"
        "slow 3\n"
        "account kassir 1001 {walk}/home/kassir\n"
        "answer \"Подключение прошло успешно!\" \"OK\"\n"
        "answer \"Ошибка: *\" \"OK\" latin the engine's text after ours\n"
        "danger \"Удалить \\\"*\\\"?\" \"Нет\" would erase it\n"
        "answer \"Выйти?\" \"Да\" the walk's end from \"TDbSetupForm|Выход\"\n"
        "danger \"Выйти?\" \"Нет\" would end the program\n"
        "window TDbSetupForm main\n"
        "  close \"OK\" \"Отмена\"\n"
        "  type \"Имя сервера:\" \"localhost\"\n"
        "  press \"Проверка соединения\"\n"
        "  skip \"...\" opens the network's browser\n"
        "window QInputDialog\n"
        "  from TDbSetupForm \"...#2\"\n"
        "  close \"Отмена\" from \"TDbSetupForm|...#2\"\n"
        "  type \"Edit\" \"Копия\" from \"TDbSetupForm|...#2\"\n"
        "window PumpViews stays\n"
        "  from start\n";
    std::string error;
    const auto table = ParseWalkTable(text, error);
    // The checks below dereference the table, so a refused one must end the test here, with the
    // parser's error as the message.
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->program, "dbsetup");
    // The trailing # comment is gone, while {station} is still unexpanded: the parsed table keeps
    // placeholders as written, and the driver replaces them when it starts the program.
    EXPECT_EQ(table->start, (std::vector<std::string>{"-ini", "{station}/trade.ini"}));
    EXPECT_EQ(table->env, std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(table->restart, (std::vector<std::string>{"dbsetup", "forecourt"}));
    EXPECT_EQ(table->demo, std::vector<std::string>{"-terminal"});
    EXPECT_EQ(table->slowSeconds, 3);
    ASSERT_EQ(table->accounts.size(), 1u);
    EXPECT_EQ(table->accounts[0].uid, 1001);
    ASSERT_EQ(table->answers.size(), 5u);
    EXPECT_TRUE(table->answers[1].latin);
    EXPECT_EQ(table->answers[1].note, "the engine's text after ours");
    EXPECT_TRUE(table->answers[2].danger);
    // Escaped quotes come out as plain ones, and the star stays in the pattern as a wildcard.
    EXPECT_EQ(table->answers[2].pattern, "Удалить \"*\"?");
    const walk::TWalkWindow* main = table->MainWindow();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->closers, (std::vector<std::string>{"OK", "Отмена"}));
    ASSERT_EQ(main->steps.size(), 2u);
    EXPECT_EQ(main->steps[0].kind, walk::TWalkStep::Kind::Type);
    EXPECT_EQ(main->steps[0].value, "localhost");
    // A step without a from keeps an empty opener; the input dialog's step below carries its own.
    EXPECT_TRUE(main->steps[0].opener.empty());
    ASSERT_EQ(main->skips.size(), 1u);
    EXPECT_EQ(main->skips[0].reason, "opens the network's browser");
    const walk::TWalkWindow* input = table->Window("QInputDialog");
    ASSERT_TRUE(input);
    ASSERT_EQ(input->openers.size(), 1u);
    // Inside quotes a # belongs to the text, so "...#2" is not cut short as a comment would be.
    EXPECT_EQ(input->openers[0].command, "...#2");
    ASSERT_EQ(input->closersFrom.size(), 1u);
    // Closers with a from are kept apart from the plain closers, paired with the window and
    // command, joined by a bar, that opened the window.
    EXPECT_EQ(input->closersFrom[0].first, "TDbSetupForm|...#2");
    ASSERT_EQ(input->steps.size(), 1u);
    EXPECT_EQ(input->steps[0].opener, "TDbSetupForm|...#2");
    // Answer returns a pointer into the table's own list, so comparing addresses proves which
    // entry was chosen, not merely one with equal text. The star takes Копия here.
    EXPECT_EQ(table->Answer("Удалить \"Копия\"?"), &table->answers[2]);
    // The main window's closer has its own answer; a press mid-walk the danger one.
    EXPECT_EQ(table->answers[3].opener, "TDbSetupForm|Выход");
    EXPECT_EQ(table->answers[3].note, "the walk's end");
    EXPECT_EQ(table->Answer("Выйти?", "TDbSetupForm|Выход"), &table->answers[3]);
    // Entries 3 and 4 have the same pattern. Another opener, or none at all as in the next check,
    // passes over the qualified entry 3 and falls to the danger entry 4.
    EXPECT_EQ(table->Answer("Выйти?", "TDbSetupForm|Сохранить"), &table->answers[4]);
    EXPECT_EQ(table->Answer("Выйти?"), &table->answers[4]);
    const walk::TWalkWindow* panel = table->Window("PumpViews");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->stays);
    EXPECT_FALSE(input->stays);
}

TEST(WalkTable, WhatATableCannotMeanIsRefusedWithItsLine)
{
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // the start of the error
    };
    const std::string head = "program p\n";
    const std::vector<Case> cases{
        {"no program", "window W main\n", "line 0: no program line"},
        {"unknown line", head + "windwo W main\n", "line 2: unknown line 'windwo'"},
        {"unknown window line", head + "window W main\n  pres \"OK\"\n", "line 3: unknown window line 'pres'"},
        {"indented before a window", head + "  press \"OK\"\n", "line 2: an indented line before any window"},
        {"open quote", head + "answer \"Да\n", "line 2: a quote is not closed"},
        {"danger answered Да", head + "danger \"Удалить?\" \"Да\" erases\n", "line 2: danger: a dangerous question"},
        {"danger without a reason", head + "danger \"Удалить?\" \"Нет\"\n", "line 2: danger:"},
        {"skip without a reason", head + "window W main\n  skip \"OK\"\n", "line 3: skip:"},
        {"window twice", head + "window W main\nwindow W\n  from start\n", "line 3: window W twice"},
        {"nowhere to meet it", head + "window W main\nwindow D\n  close \"OK\"\n", "line 3: window D has no from"},
        {"two mains", head + "window W main\nwindow V main\n", "line 0: more than one main window"},
        {"up names no window", head + "up W\n", "line 0: up names W"},
        {"qualifier without a command", head + "window W main\n  press \"OK\" from \"W\"\n", "line 3: press: from"},
        {"env without a value", head + "env NAME\n", "line 2: env: one NAME=value"},
        {"limit not a number", head + "limit soon\n", "line 2: limit: a positive number"},
        {"unknown window word", head + "window W main modal\n", "line 2: window: unknown word 'modal'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ParseWalkTable(c.text, error));
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test and the rest of the message stays free to change.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// A pattern must cover the whole text: Подключение alone does not match a longer sentence, but
// *успешно* does. An escaped star stands for itself.
TEST(WalkTable, PatternsTakeWholeTextsWithStarsAndFoldedSpaces)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    for (const Case& c : {
             // The carriage return in the text counts as the single space in the pattern, so one
             // table line fits a message however it is broken.
             Case{"Смена не закрыта. Некоторые параметры изменять нельзя.",
                  "Смена не закрыта.\rНекоторые параметры изменять нельзя.", true},
             Case{"Вы действительно хотите удалить отчет \"*\"?", "Вы действительно хотите удалить отчет \"Копия\"?",
                  true},
             Case{"Подключение прошло успешно!", "Подключение прошло успешно! Ещё", false},
             Case{"Подключение", "Подключение прошло успешно!", false},
             Case{"*успешно*", "Подключение\nпрошло успешно!", true},
             Case{"5 \\* 2", "5 * 2", true},
             Case{"5 \\* 2", "5 x 2", false},
             Case{"Тестовая версия 1.0 Использовать *", "Тестовая версия 1.0\nИспользовать только в тестовых", true},
         }) {
        EXPECT_EQ(walk::PatternMatches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
    }
}

// The latin flag lifts only some verdicts: the user name message passes with it, while "Address
// already in use" and a broken promise are refused even so.
TEST(WalkTable, BoxTextsNoTableMayExpect)
{
    struct Case {
        const char* text;
        bool latin;         // the table says an outside party's text follows ours
        const char* verdict;  // the start of the reason, "" when the box may be expected
    };
    for (const Case& c : {
             Case{"std::future_error: No associated state.", false, "the standard library's own text"},
             Case{"Ошибка: no associated state", true, "a broken promise"},
             Case{"Поле 'Код' не может быть изменено.", false, "a field refuses"},
             Case{"Поле «Цена» не может быть изменено", false, "a field refuses"},
             Case{"Address already in use", false, "a text in English"},
             Case{"Address already in use", true, "a text in English"},
             Case{"Не удалось подключиться: Your user name and password are not defined", false,
                  "an English system message («Your user name and password are not defined»)"},
             Case{"Не удалось подключиться: Your user name and password are not defined", true, ""},
             Case{"Порт 3056 занят другим сервером (Код 98)", false, ""},
             Case{"Файл /tmp/walk/st/data/db/trade.fdb не найден", false, ""},
             Case{"Подключение через NetBEUI прошло успешно", false, ""},
             Case{"Подключение прошло успешно!", false, ""},
         }) {
        const std::string verdict = walk::ForbiddenBoxText(c.text, c.latin);
        EXPECT_EQ(verdict.rfind(c.verdict, 0), 0u) << c.text << ": " << verdict;
        // An empty expected verdict is a prefix of every string, so the check above would pass for
        // a box wrongly refused; this one catches that.
        EXPECT_EQ(verdict.empty(), std::string(c.verdict).empty()) << c.text << ": " << verdict;
    }
}

// The ampersand of a shortcut and the closing colon are stripped from what is returned. Captions
// with Cyrillic in them give an empty result, as do OK and a proper name in Latin letters.
TEST(WalkTable, EnglishCaptionsAreQtsUntranslatedOnesNotNames)
{
    struct Case {
        const char* caption;
        const char* english;  // "" when the caption is no English text
    };
    for (const Case& c : {
             Case{"Look in:", "Look in"},
             Case{"File name:", "File name"},
             Case{"&Cancel", "Cancel"},
             Case{"Open", "Open"},
             Case{"Files of type:", "Files of type"},
             Case{"Nirtek Systems", ""},
             Case{"DBPath=", ""},
             Case{"Подключение через NetBEUI (более стабильное)", ""},
             Case{"Файлы Firebird (*.fdb)", ""},
             Case{"OK", ""},
             Case{"(из файла trade.ini)", ""},
             Case{"Нирт-Склад 1.0 (БД: localhost/3056:/tmp/st/data/db/trade.fdb)", ""},
         }) {
        EXPECT_EQ(walk::EnglishCaption(c.caption), c.english) << c.caption;
    }
}

// The driver reads the walker's log line by line, so a text with line breaks must be escaped to
// stay within one entry and still come back unchanged.
TEST(WalkTable, LogWordsReadBackAsWritten)
{
    for (const std::string text : {"plain", "with \"quotes\" and \\", "two\nlines", "lone\rreturn"}) {
        // The words on both sides show where the quoted text ends: exactly three words come back,
        // with the text in the middle, whatever spaces or quotes it holds.
        const std::vector<std::string> words = walk::SplitWords("box " + walk::Quoted(text) + " tail");
        ASSERT_EQ(words.size(), 3u) << text;
        EXPECT_EQ(words[1], text);
    }
    // This pair does not survive a round trip, which is why it stands outside the loop; a lone
    // carriage return does.
    EXPECT_EQ(walk::Quoted("a\r\nb"), "\"a\\nb\"") << "a line break of two characters is one";
    // The folders are passed in the order station, walk, bin, unlike their order in the text. They
    // have no trailing slash, since the text brings its own; the driver strips its slashes before
    // calling.
    EXPECT_EQ(walk::Expand("{station}/trade.ini {bin}/x {walk}", "/st", "/w", "/b"), "/st/trade.ini /b/x /w");
}

}  // namespace
