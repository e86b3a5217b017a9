#include "LineGrammar.h"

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
    if (equals == std::string::npos || equals + 1 == line.size())
        return result;
    result.kind = GrammarLine::Pair;
    result.name = line.substr(0, equals);
    result.value = line.substr(equals + 1);
    return result;
}

void forEachLine(std::istream &in, const std::function<void(const std::string &)> &handler)
{
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        handler(line);
    }
}
