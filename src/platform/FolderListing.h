#ifndef TOLVEX_FOLDER_LISTING_H
#define TOLVEX_FOLDER_LISTING_H

#include <string>
#include <vector>

// The names in a folder in the order that NTFS listings give them: "." first,
// ".." second, then every other name sorted case-insensitively (ASCII letters),
// ties in byte order. False when the folder cannot be listed.
bool listFolder(const std::string &path, std::vector<std::string> &names);

// The order of the listing for two names other than "." and "..".
bool listingOrderLess(const std::string &a, const std::string &b);

#endif
