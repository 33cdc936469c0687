// Amounts and numbers in Russian words, as printed documents state them
// ("сто двадцать три рубля 45 коп."): the one set of word tables of both
// programs. The report functions MONEYSTR, NUMBERINWORDS, SPELLNUM and
// SPELLINT and the station's quantities in words all spell through it.
//
// Every word of the tables keeps one trailing blank, so the texts below
// keep the spacing documents have always printed (a fraction after words
// follows two blanks). With wordsOnly false the figures come first and the
// words follow in parentheses.
//
// The tables cover three groups of three digits. A whole part of a billion
// or more has no words: its figures stand in the words' place, followed by
// the group word its last digits ask for, so the text stays true instead of
// dropping the billions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/currency.h"

namespace report {

// The words of one group of three digits (0..999) and its form class
// (0..10) that picks the ending of the group word after it.
void HundrethStr(int n, bool feminine, int& formClass, std::string& text);

// An amount in roubles and kopecks, rounded to the currency units first.
std::string MoneyStr(bool wordsOnly, rtl::Currency amount);
// A number with hundredths ("двенадцать  50 сотых").
std::string NumberInWords(bool wordsOnly, double x);
// A whole number.
std::string IntSpelling(bool wordsOnly, std::int64_t n);

}  // namespace report
