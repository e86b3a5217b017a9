#ifndef TOLVEX_WARNING_CAPTURE_H
#define TOLVEX_WARNING_CAPTURE_H

#include <string>
#include <vector>

// Collects the texts sent to the toolkit's warning function, Fl::warning,
// while the object lives; the previous function is put back after.
class WarningCapture {
public:
    WarningCapture();
    ~WarningCapture();
    WarningCapture(const WarningCapture &) = delete;
    WarningCapture &operator=(const WarningCapture &) = delete;

    std::vector<std::string> &warnings();

private:
    void (*previous)(const char *, ...);
};

#endif
