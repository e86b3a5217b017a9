#ifndef TOLVEX_MD_PROPERTY_H
#define TOLVEX_MD_PROPERTY_H

#include <string>

// One item of a file's metadata: a key and a value, both text.
class MDProperty {
public:
    MDProperty(const std::string &key, const std::string &value) : key(key), value(value) {}

    std::string key;
    std::string value;
};

#endif
