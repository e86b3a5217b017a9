#ifndef TOLVEX_MD_FILE_H
#define TOLVEX_MD_FILE_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "MDProperty.h"

// One entry of the opened folder with its properties. Values are text;
// numbers are stored as their decimal text. A value set with a source also
// sets the key followed by "~SRC" to that source.
class MDFile {
public:
    MDFile(const std::string &entryName, const std::string &folderPath);

    const std::string &getName() const { return name; }
    const std::string &getFullPath() const { return fullPath; }
    const std::string &getDateText() const { return dateText; }
    bool isDirectory() const { return directory; }

    // The first property with exactly this key, or none.
    MDProperty *getProperty(const std::string &key) const;

    // A missing key is appended; an existing one changes only when overwrite is set.
    void setProperty(const std::string &key, const std::string &value, bool overwrite);
    void setProperty(const std::string &key, double value, bool overwrite);
    void setProperty(const std::string &key, int value, bool overwrite);
    void setProperty(const std::string &key, const std::string &value, const std::string &source, bool overwrite);
    void setProperty(const std::string &key, int value, const std::string &source, bool overwrite);
    void setProperty(const std::string &key, double value, const std::string &source, bool overwrite);

    // Gives the first property with oldKey the new key and value in its
    // place; with no such property (or an empty oldKey) adds the new key
    // unless it exists.
    void updateProperty(const std::string &oldKey, const std::string &newKey, const std::string &value);

    // Writes this file's section of the database file; nothing without properties.
    void write(std::ostream &out) const;

    // Reads the EXIF block of a JPEG file into properties; stored values win.
    void loadExif();

    // True for names whose extension is JPG or JPEG in any letter case.
    static bool hasJpegExtension(const std::string &name);

    std::vector<std::unique_ptr<MDProperty>> properties;

private:
    std::string name;
    std::string fullPath;
    std::string dateText;
    bool directory = false;
};

// The key of the companion property that records where a value came from.
std::string sourceKey(const std::string &key);

#endif
