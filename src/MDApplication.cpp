/*
 * Loads the configuration named after the program path, and replaces the open folder with a newly
 * opened one after saving it.
 */
#include "MDApplication.h"

#include "platform/PathStatus.h"

std::string MDApplication::configFileName(const std::string &programPath)
{
    // Example: "tolvex.exe" gives "tolvex.ini"; under three characters the whole path is kept.
    size_t kept = programPath.size() < 3 ? programPath.size() : programPath.size() - 3;
    return programPath.substr(0, kept) + "ini";
}

MDApplication::MDApplication(const std::string &programPath)
    : config(std::make_unique<MDConfig>(configFileName(programPath)))
{
    config->load();
}

bool MDApplication::openFolder(const std::string &path, const std::function<bool()> &goOnDespiteFailedSave)
{
    // Going on needs a save that worked, no question given, or a yes to it.
    auto savedOrAllowed = [&] { return folder->save() || !goOnDespiteFailedSave || goOnDespiteFailedSave(); };
    // Reopening the open folder must read its unsaved changes back.
    bool savedAlready = false;
    if (folder) {
        std::string target = MDFolder::folderPathOf(path);
        if (!target.empty() && pathsLeadToSameObject(target, folder->getPath())) {
            if (!savedOrAllowed())
                return false;
            savedAlready = true;
        }
    }
    auto opened = std::make_unique<MDFolder>(path);
    if (opened->getPath().empty())
        return false;
    // Another folder is saved only after the new one opened, so a failed open leaves it unsaved.
    if (folder && !savedAlready && !savedOrAllowed())
        return false;
    folder = std::move(opened);
    return true;
}
