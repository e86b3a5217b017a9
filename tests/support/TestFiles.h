#ifndef TOLVEX_TEST_FILES_H
#define TOLVEX_TEST_FILES_H

#include <set>
#include <string>

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &path() const { return folder; }
    // path() + "/" + name
    std::string operator/(const std::string &name) const;

private:
    std::string folder;
};

void writeTextFile(const std::string &path, const std::string &content);
std::string fileContent(const std::string &path);
bool fileExists(const std::string &path);
void makeFolder(const std::string &path);
// The names of what the folder holds, subfolders included (not their contents).
std::set<std::string> entriesIn(const std::string &folder);
// Sets the modification time to seconds since 1970-01-01 UTC.
void setModificationTime(const std::string &path, long long seconds);

// Collects what the code under test writes to standard output and standard
// error (the file descriptors, so printf and iostreams alike). The test
// framework prints a failure where it happens: when one comes while the
// output is collected, what was collected is written out again at the end,
// so that the failure is seen with what the code printed around it.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    // Ends the capture; call once, then read out() and err().
    void stop();
    const std::string &out() const { return stdoutText; }
    const std::string &err() const { return stderrText; }

private:
    bool running = true;
    int reportsBefore;
    std::string stdoutText, stderrText;
};

#endif
