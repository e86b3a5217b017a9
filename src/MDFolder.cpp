/*
 * Builds one entry per listed name of a folder, fills their properties from the folder's database
 * file and then from each photograph's EXIF block, and writes the database back. The constructor
 * sets path and databasePath before calling load and then loadExifAll, so stored values are in
 * place before EXIF data is added. parseLine depends on currentFile, which load resets, to attach
 * each pair line to the entry named by the last section line.
 */
#include "MDFolder.h"

#include <iostream>
#include <sstream>

#include "platform/FileReplacement.h"
#include "platform/FolderListing.h"
#include "LineGrammar.h"
#include "platform/PathStatus.h"
#include "platform/RegularFileOpen.h"

namespace {

const char *const databaseName = "/.metadata.tvx";
const char *const databaseHeader = "# meta data for files in this folder (file written by Tolvex)\n\n";

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

}

std::string MDFolder::folderPathOf(const std::string &path)
{
    std::string folder;
    // A file path gives its folder, "/a/b/c.jpg" giving "/a/b"; a bare file name without a
    // separator gives no folder.
    if (pathIsRegularFile(path)) {
        size_t separator = path.find_last_of("/\\");
        if (separator == std::string::npos)
            return std::string();
        folder = path.substr(0, separator);
    } else if (!path.empty() && isSeparator(path.back())) {
        folder = path.substr(0, path.size() - 1);
    } else {
        folder = path;
    }
    return pathIsDirectory(folder) ? folder : std::string();
}

MDFolder::MDFolder(const std::string &givenPath) : path(folderPathOf(givenPath))
{
    std::vector<std::string> names;
    // A cleared path makes getPath() report no folder; databasePath stays empty and nothing is
    // loaded.
    if (path.empty() || !listFolder(path, names)) {
        path.clear();
        return;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // Only a "." listed first is skipped.
        if (i == 0 && names[i] == ".")
            continue;
        files.push_back(std::make_unique<MDFile>(names[i], path));
        // emplace keeps the first entry for a repeated name, so findFile returns that one.
        filesByName.emplace(names[i], files.back().get());
    }
    databasePath = path + databaseName;
    load();
    loadExifAll();
}

MDFile *MDFolder::findFile(const std::string &name) const
{
    auto found = filesByName.find(name);
    return found == filesByName.end() ? nullptr : found->second;
}

bool MDFolder::load()
{
    currentFile = nullptr;
    std::string content;
    FileRead read = readRegularFile(databasePath, content);
    // A missing database is not unreadable: save may later create it.
    databaseUnreadable = read == FileRead::unreadable;
    if (read != FileRead::read) {
        std::cerr << "Error loading database file " << databasePath << std::endl;
        return false;
    }
    forEachLine(content, [this](const std::string &line) {
        if (!line.empty())
            parseLine(line);
    });
    knownContent = std::move(content);
    return true;
}

void MDFolder::parseLine(const std::string &line)
{
    GrammarLine parsed = classifyLine(line);
    if (parsed.kind == GrammarLine::Section)
        currentFile = findFile(parsed.name);
    else if (parsed.kind == GrammarLine::Pair && currentFile != nullptr)
        currentFile->setProperty(parsed.name, parsed.value, false);
}

void MDFolder::loadExifAll()
{
    for (const std::unique_ptr<MDFile> &file : files) {
        if (file->isDirectory())
            continue;
        file->loadExif();
        std::cout << file->getName() << '\n';
    }
    std::cout.flush();
}

bool MDFolder::save()
{
    std::ostringstream content;
    content << databaseHeader;
    for (const std::unique_ptr<MDFile> &file : files)
        file->write(content);
    std::string text = content.str();
    PathStatus database = readPathStatus(databasePath);
    // A database that has gone is written again: there is nothing of
    // another writer's to keep.
    if (knownContent == text && database.regularFile)
        return true;
    // What a database that could not be read holds would be lost; once it
    // has gone, nothing is.
    bool mayReplace = !databaseUnreadable || !database.readable;
    // For example, after an unreadable load the save fails until that database is gone.
    if (mayReplace && replaceFile(databasePath, text)) {
        knownContent = std::move(text);
        databaseUnreadable = false;
        return true;
    }
    std::cerr << "Error saving database file " << databasePath << std::endl;
    return false;
}
