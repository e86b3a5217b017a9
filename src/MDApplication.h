#ifndef TOLVEX_MD_APPLICATION_H
#define TOLVEX_MD_APPLICATION_H

#include <functional>
#include <memory>
#include <string>

#include "MDConfig.h"
#include "MDFolder.h"

// The application object: the configuration for the whole run and the open
// folder, of which there is at most one.
class MDApplication {
public:
    explicit MDApplication(const std::string &programPath);
    // Drops the open folder without saving it, then the configuration.
    ~MDApplication() { folder.reset(); }

    // Opens the folder that path leads to; on success the previous folder is
    // saved and dropped. On failure the open folder stays as it was. When
    // the previous folder cannot be saved, goOnDespiteFailedSave (if given)
    // is asked first, while that folder is still open; false keeps it open
    // with its changes, and the open fails.
    bool openFolder(const std::string &path, const std::function<bool()> &goOnDespiteFailedSave = nullptr);

    MDFolder *getFolder() const { return folder.get(); }
    MDConfig *getConfig() const { return config.get(); }

    // The program path with its last three characters replaced by "ini".
    static std::string configFileName(const std::string &programPath);

private:
    std::unique_ptr<MDFolder> folder;
    std::unique_ptr<MDConfig> config;
};

#endif
