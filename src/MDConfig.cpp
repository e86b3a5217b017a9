/*
 * Reads the configuration file line by line: each section line adds a DefaultKey and makes it
 * current, and the pairs that follow set fields of that key.
 */
#include "MDConfig.h"

#include <iostream>

#include "LineGrammar.h"

MDConfig::MDConfig(const std::string &fileName) : fileName(fileName) {}

bool MDConfig::load()
{
    bool opened = forEachLineOfFile(fileName, [this](const std::string &line) {
        if (!line.empty())
            parseLine(line);
    });
    if (!opened)
        std::cerr << "Error loading config file " << fileName << std::endl;
    return opened;
}

bool MDConfig::parseLine(std::string line)
{
    GrammarLine parsed = classifyLine(line);
    if (parsed.kind == GrammarLine::Section) {
        defaultKeys.push_back(std::make_unique<DefaultKey>());
        currentKey = defaultKeys.back().get();
        currentKey->name = parsed.name;
        return true;
    }
    // Pairs before the first section have no key to go to and are dropped.
    if (parsed.kind != GrammarLine::Pair || currentKey == nullptr)
        return false;
    if (parsed.name == "description")
        currentKey->description = parsed.value;
    // An unknown type name leaves the type as it was.
    if (parsed.name == "type") {
        if (parsed.value == "STRING")
            currentKey->type = 0;
        else if (parsed.value == "INTEGER")
            currentKey->type = 1;
        else if (parsed.value == "FLOAT")
            currentKey->type = 2;
    }
    // Any value of order, even "1", gives the key a fixed row.
    if (parsed.name == "order")
        currentKey->order = 0;
    return true;
}

DefaultKey *MDConfig::findKey(const std::string &name) const
{
    for (const std::unique_ptr<DefaultKey> &key : defaultKeys)
        if (key->name == name)
            return key.get();
    return nullptr;
}
