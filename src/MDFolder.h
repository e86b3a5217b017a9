#ifndef TOLVEX_MD_FOLDER_H
#define TOLVEX_MD_FOLDER_H

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "MDFile.h"

// The opened folder: one MDFile per directory entry, filled from the
// folder's database file and then from the EXIF data of its photographs.
class MDFolder {
public:
    // Lists and loads the folder that path leads to (the folder itself, or
    // the folder of a file); getPath() is empty when there is none.
    explicit MDFolder(const std::string &path);

    const std::string &getPath() const { return path; }
    const std::string &getDatabasePath() const { return databasePath; }
    const std::vector<std::unique_ptr<MDFile>> &getFiles() const { return files; }

    // The first entry with exactly this name, or none.
    MDFile *findFile(const std::string &name) const;

    // Rewrites the database file; true only when all of it reached the disk,
    // and also when there was nothing to write: while the content is what
    // this folder read from the database or last wrote to it, a database
    // that is there is left as it is, so that another writer's change stays
    // until this folder has changes of its own. A database that could not be
    // read at load is never replaced while it is there: the save fails.
    bool save();

    bool load();
    void parseLine(const std::string &line);
    void loadExifAll();

    // The folder that path leads to, without a trailing separator; empty
    // when it leads to none.
    static std::string folderPathOf(const std::string &path);

private:
    MDFile *currentFile = nullptr;
    std::string path;
    std::string databasePath;
    std::vector<std::unique_ptr<MDFile>> files;
    std::unordered_map<std::string, MDFile *> filesByName;
    // The database's content as this folder knows it: read at load or
    // written by the last save; none while there was none to read.
    std::optional<std::string> knownContent;
    // The database exists but could not be read: a save would wipe it.
    bool databaseUnreadable = false;
};

#endif
