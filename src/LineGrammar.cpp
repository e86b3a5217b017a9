#include "LineGrammar.h"

#include <cstdio>
#include <cstring>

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
    if (equals == std::string::npos || equals + 1 == line.size())
        return result;
    result.kind = GrammarLine::Pair;
    result.name = line.substr(0, equals);
    result.value = line.substr(equals + 1);
    return result;
}

namespace {

using LineHandler = std::function<void(const std::string &)>;

void handLine(std::string &line, const LineHandler &handler)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    handler(line);
    line.clear();
}

void forEachLine(std::FILE *in, const LineHandler &handler)
{
    std::string line;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        const char *end = buffer + got;
        for (const char *at = buffer; at < end;) {
            const char *feed = static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            line.append(at, feed ? feed : end);
            if (!feed)
                break;
            handLine(line, handler);
            at = feed + 1;
        }
    }
    // A last line without a line end counts like any other.
    if (!line.empty())
        handLine(line, handler);
}

}

bool forEachLineOfFile(const std::string &path, const LineHandler &handler)
{
    std::FILE *in = openRegularFile(path.c_str());
    if (in == nullptr)
        return false;
    forEachLine(in, handler);
    std::fclose(in);
    return true;
}
