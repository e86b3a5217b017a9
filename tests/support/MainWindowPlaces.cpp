/*
 * Lists the keys of the default rows whose order is 0 in the program's own configuration from the
 * source tree, in the order getDefaultKeys returns them.
 */
#include "MainWindowPlaces.h"

#include <memory>

#include "MDConfig.h"

const char *const mainWindowTitle = "Kestrin's Metadata Editor";

std::vector<std::string> fixedRowKeys()
{
    MDConfig config(std::string(TOLVEX_SOURCE_DIR) + "/bin/tolvex.ini");
    config.load();
    std::vector<std::string> keys;
    for (const std::unique_ptr<DefaultKey> &key : config.getDefaultKeys())
        if (key->order == 0)
            keys.push_back(key->name);
    return keys;
}
