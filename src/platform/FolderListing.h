#ifndef TOLVEX_FOLDER_LISTING_H
#define TOLVEX_FOLDER_LISTING_H

#include <string>
#include <vector>

// The names that readdir gives for a folder, "." first and ".." second when
// it gives them, then every other name sorted by listingOrderLess. False
// when the folder cannot be listed.
bool listFolder(const std::string &path, std::vector<std::string> &names);

// The order of the listing for two names other than "." and "..": compared
// byte by byte with the ASCII letters folded to lower case, a shorter name
// before a longer one that it begins, and names equal so compared in byte
// order.
bool listingOrderLess(const std::string &a, const std::string &b);

#endif
