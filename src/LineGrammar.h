#ifndef TOLVEX_LINE_GRAMMAR_H
#define TOLVEX_LINE_GRAMMAR_H

#include <functional>
#include <string>

// One line of the database or configuration file, classified by the grammar
// that both readers share.
struct GrammarLine {
    enum Kind { Ignored, Section, Pair };
    Kind kind = Ignored;
    std::string name;   // the section's name, or the pair's key
    std::string value;  // the pair's value, never empty
};

// Empty lines and lines starting with ";", "%" or "#" are ignored; "[name]"
// opens a section; any other line is split at its first "=" into key and
// value. A line without "=", and a pair with an empty value, are ignored.
// Nothing is trimmed.
GrammarLine classifyLine(const std::string &line);

// Hands every line of text to handler, without its line feed and without
// one carriage return before it, so that CR LF files read like LF files. A
// last line without a line end counts like any other.
void forEachLine(const std::string &text, const std::function<void(const std::string &)> &handler);

// forEachLine on the content of the file at path. False, with nothing handed
// over, when path is not a regular file that can be read to its end.
bool forEachLineOfFile(const std::string &path, const std::function<void(const std::string &)> &handler);

#endif
