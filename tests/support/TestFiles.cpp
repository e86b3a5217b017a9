/*
 * Helpers for test files and captured output. TempFolder makes a unique folder with mkdtemp and
 * removes it recursively when destroyed, and the free functions read, write and inspect files
 * through the standard library. OutputCapture counts the test's failed and skipped parts when it
 * starts and again in stop(), and writes the captured text back out only when that count has
 * grown, so a passing test stays quiet.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utime.h>

TempFolder::TempFolder()
{
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer that
    // ends in exactly those six characters.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvex-test-XXXXXX").string();
    char *made = mkdtemp(pattern.data());
    if (made == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    folder = made;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder, ignored);
}

std::string TempFolder::operator/(const std::string &name) const
{
    return folder + "/" + name;
}

void writeTextFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string fileContent(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool fileExists(const std::string &path)
{
    return std::filesystem::exists(path);
}

void makeFolder(const std::string &path)
{
    std::filesystem::create_directories(path);
}

std::set<std::string> entriesIn(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

void setModificationTime(const std::string &path, long long seconds)
{
    struct utimbuf times;
    times.actime = static_cast<time_t>(seconds);
    times.modtime = static_cast<time_t>(seconds);
    if (utime(path.c_str(), &times) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

namespace {

// What the test framework has reported of the running test so far (failures
// and skips); nothing outside a test.
int reportsSoFar()
{
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr)
        return 0;
    int reports = 0;
    for (int part = 0; part < test->result()->total_part_count(); ++part)
        reports += !test->result()->GetTestPartResult(part).passed();
    return reports;
}

}

OutputCapture::OutputCapture() : reportsBefore(reportsSoFar())
{
    // Flushing first keeps text printed before the capture out of the captured output.
    std::cout.flush();
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
}

void OutputCapture::stop()
{
    // A second call, such as the destructor's after an explicit stop(), returns here without
    // reading the capture again.
    if (!running)
        return;
    running = false;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    stdoutText = testing::internal::GetCapturedStdout();
    stderrText = testing::internal::GetCapturedStderr();
    if (reportsSoFar() == reportsBefore)
        return;
    std::fwrite(stdoutText.data(), 1, stdoutText.size(), stdout);
    std::fflush(stdout);
    std::fwrite(stderrText.data(), 1, stderrText.size(), stderr);
    std::fflush(stderr);
}

OutputCapture::~OutputCapture()
{
    stop();
}
