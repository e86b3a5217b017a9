#include "MDFile.h"

#include <charconv>
#include <iostream>

#include "ExifReader.h"
#include "platform/PathStatus.h"

namespace {

// printf's "%g": six significant digits, trailing zeros dropped; free of the locale.
std::string numberText(double value)
{
    char buffer[32];
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                                std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string dateTextOf(const PathStatus &status)
{
    int day, month, year;
    if (!status.readable || !utcCalendarDate(status.modificationTime, day, month, year))
        return std::string();
    return std::to_string(day) + "." + std::to_string(month) + "." + std::to_string(year);
}

// A line feed inside a key or value would start a line of its own, and the
// reader drops a carriage return at the end of a value with the line end:
// both are written as blanks. Every other carriage return reads back as it was.
std::string onOneLine(std::string text, bool endsALine)
{
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    if (endsALine && !text.empty() && text.back() == '\r')
        text.back() = ' ';
    return text;
}

// The name as one console line, its line breaks shown as escapes.
std::string shownOnOneLine(const std::string &name)
{
    std::string shown;
    for (char c : name)
        shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    return shown;
}

bool holdsLineFeed(const std::string &text)
{
    return text.find('\n') != std::string::npos;
}

// Such a pair line would be read back as a section line and send the pairs
// after it to another entry.
bool readsAsSectionLine(const std::string &key, const std::string &value)
{
    return key[0] == '[' && !value.empty() && value.back() == ']';
}

}

std::string sourceKey(const std::string &key)
{
    return key + "~SRC";
}

MDFile::MDFile(const std::string &entryName, const std::string &folderPath)
    : name(entryName), fullPath(folderPath + "/" + entryName)
{
    PathStatus status = readPathStatus(fullPath);
    directory = status.directory;
    dateText = dateTextOf(status);
}

MDProperty *MDFile::getProperty(const std::string &key) const
{
    for (const std::unique_ptr<MDProperty> &property : properties)
        if (property->key == key)
            return property.get();
    return nullptr;
}

void MDFile::setProperty(const std::string &key, const std::string &value, bool overwrite)
{
    if (MDProperty *property = getProperty(key)) {
        if (overwrite)
            property->value = value;
        return;
    }
    properties.push_back(std::make_unique<MDProperty>(key, value));
}

void MDFile::setProperty(const std::string &key, double value, bool overwrite)
{
    setProperty(key, numberText(value), overwrite);
}

void MDFile::setProperty(const std::string &key, int value, bool overwrite)
{
    setProperty(key, std::to_string(value), overwrite);
}

void MDFile::setProperty(const std::string &key, const std::string &value, const std::string &source,
                         bool overwrite)
{
    setProperty(key, value, overwrite);
    setProperty(sourceKey(key), source, overwrite);
}

void MDFile::setProperty(const std::string &key, int value, const std::string &source, bool overwrite)
{
    setProperty(key, value, overwrite);
    setProperty(sourceKey(key), source, overwrite);
}

void MDFile::setProperty(const std::string &key, double value, const std::string &source, bool overwrite)
{
    setProperty(key, value, overwrite);
    setProperty(sourceKey(key), source, overwrite);
}

void MDFile::updateProperty(const std::string &oldKey, const std::string &newKey, const std::string &value)
{
    MDProperty *property = oldKey.empty() ? nullptr : getProperty(oldKey);
    if (property == nullptr) {
        setProperty(newKey, value, false);
        return;
    }
    property->key = newKey;
    property->value = value;
}

void MDFile::write(std::ostream &out) const
{
    if (properties.empty())
        return;
    // A name with a line feed cannot be written as a section line without
    // handing its pairs to whatever section the reader saw before.
    if (holdsLineFeed(name)) {
        std::cerr << "Not saved: the name of " << shownOnOneLine(name) << " holds a line break" << std::endl;
        return;
    }
    out << '[' << name << "]\n";
    for (const std::unique_ptr<MDProperty> &property : properties) {
        if (property->key.empty() || readsAsSectionLine(property->key, property->value))
            continue;
        out << onOneLine(property->key, false) << '=' << onOneLine(property->value, true) << '\n';
    }
    out << '\n';
}

bool MDFile::hasJpegExtension(const std::string &name)
{
    size_t point = name.rfind('.');
    if (name.size() < 2 || point == std::string::npos)
        return false;
    std::string extension = name.substr(point + 1);
    for (char &c : extension)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return extension == "JPG" || extension == "JPEG";
}

void MDFile::loadExif()
{
    if (!hasJpegExtension(name))
        return;
    ExifReader reader(fullPath, this);
    reader.read();
}
