/*
 * Replaces the toolkit's warning function with one that formats each warning, cut to 1023
 * characters, into a list that each new capture clears; destruction puts the previous function
 * back.
 */
#include "WarningCapture.h"

#include <cstdarg>
#include <cstdio>

#include <FL/Fl.H>

namespace {

std::vector<std::string> captured;

void captureWarning(const char *format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    captured.push_back(text);
}

}

WarningCapture::WarningCapture() : previous(Fl::warning)
{
    captured.clear();
    Fl::warning = captureWarning;
}

WarningCapture::~WarningCapture()
{
    Fl::warning = previous;
}

std::vector<std::string> &WarningCapture::warnings()
{
    return captured;
}
