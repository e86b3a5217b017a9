#ifndef TOLVEX_MD_CONFIG_H
#define TOLVEX_MD_CONFIG_H

#include <memory>
#include <string>
#include <vector>

// One section of the configuration file: a property key that the property
// editor offers.
class DefaultKey {
public:
    std::string name;
    std::string description;  // shown as the row's tooltip
    int type = 0;             // 0 "STRING", 1 "INTEGER", 2 "FLOAT"; stored only
    int order = 1;            // 0: the editor gives the key a fixed row
};

// The default keys of the configuration file, read once at start.
class MDConfig {
public:
    explicit MDConfig(const std::string &fileName);

    // Reads the whole file; false when it cannot be opened.
    bool load();

    // Applies one line; true when it opened a section or was a pair with a
    // value inside one.
    bool parseLine(std::string line);

    // The first key in file order with exactly this name, or none.
    DefaultKey *findKey(const std::string &name) const;

    const std::vector<std::unique_ptr<DefaultKey>> &getDefaultKeys() const { return defaultKeys; }

private:
    DefaultKey *currentKey = nullptr;
    std::string fileName;
    std::vector<std::unique_ptr<DefaultKey>> defaultKeys;
};

#endif
