// The one walk over SQL text that finds parameter markers (":name",
// ":"quoted name"" and, where a caller asks, "?" and "?name"), skipping what
// cannot hold one: single- and double-quoted strings (a doubled quote inside
// reads as two adjacent strings, so it needs no rule of its own), "--" line
// comments and "/* */" comments.
//
// Callers differ in details they document themselves, so those are rules:
// whether malformed text raises or passes as text, which bytes make a name
// (bytes >= 0x80 are letters so that UTF-8 Cyrillic names work), whether "?"
// is a marker, and whether comments survive into the positional text. Every
// marker becomes "?" in the returned text.
#pragma once

#include <functional>
#include <string>

namespace db {

struct ParamScanRules {
    // An unfinished string or comment, and a ":" that starts no name ("::"
    // included), raise EDatabaseError; otherwise they are text, and "::"
    // stands for one literal colon.
    bool strict = false;
    // "?name" is a named marker and a bare "?" a positional one.
    bool questionMarks = false;
    // Comments are copied to the positional text; otherwise a line comment is
    // dropped up to its line break and a block comment becomes one blank, so
    // the words around a comment never join.
    bool keepComments = true;
    bool digitStartsName = true;
    bool highBytesInNames = true;
    bool dollarInNames = false;
};

struct ParamMarker {
    std::string name;         // empty for a positional "?"
    bool positional = false;  // a bare "?"
    bool quoted = false;      // written as :"name"
};

// Calls onMarker for each marker in order of appearance and returns the text
// with each marker replaced by "?". EDatabaseError "Unfinished quoted
// parameter name" under any rules; the strict errors are "Unfinished string
// in query", "Unfinished comment in query" and "Invalid parameter name".
std::string ScanParamMarkers(const std::string& text, const ParamScanRules& rules,
                             const std::function<void(const ParamMarker&)>& onMarker);

}  // namespace db
