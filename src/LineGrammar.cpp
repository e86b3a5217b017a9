/*
 * Classifies lines of the shared grammar and feeds a text, or a whole file read at once, to a
 * handler line by line.
 */
#include "LineGrammar.h"

#include "platform/RegularFileOpen.h"

GrammarLine classifyLine(const std::string &line)
{
    GrammarLine result;
    if (line.empty() || line[0] == ';' || line[0] == '%' || line[0] == '#')
        return result;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        result.kind = GrammarLine::Section;
        result.name = line.substr(1, line.size() - 2);
        return result;
    }
    size_t equals = line.find('=');
    // An "=" as last character leaves an empty value, so the line is ignored; "=x" still makes a
    // pair with an empty key.
    if (equals == std::string::npos || equals + 1 == line.size())
        return result;
    result.kind = GrammarLine::Pair;
    result.name = line.substr(0, equals);
    result.value = line.substr(equals + 1);
    return result;
}

using LineHandler = std::function<void(const std::string &)>;

void forEachLine(const std::string &text, const LineHandler &handler)
{
    std::string line;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t feed = text.find('\n', at);
        // Example: "a\r\nb" hands over "a", then "b".
        line.assign(text, at, (feed == std::string::npos ? text.size() : feed) - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        handler(line);
        if (feed == std::string::npos)
            break;
        // After a final line feed, at equals the size and the loop ends, so "a\n" hands over no
        // empty last line.
        at = feed + 1;
    }
}

bool forEachLineOfFile(const std::string &path, const LineHandler &handler)
{
    std::string text;
    if (readRegularFile(path, text) != FileRead::read)
        return false;
    forEachLine(text, handler);
    return true;
}
