// The table of config.cfg keys and the README's table of keys name the same keys, so no key
// is read without being documented, nor documented without being read.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "setup/ConfigKeys.h"

namespace VK {
namespace {

std::set<std::string> ReadmeKeys() {
    std::ifstream readme(README_FILE);
    std::set<std::string> keys;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "| key | value | meaning |") inTable = true;
        else if (inTable && line.empty()) break;
        else if (inTable && line.rfind("| `", 0) == 0) keys.insert(line.substr(3, line.find('`', 3) - 3));
    }
    return keys;
}

TEST(ConfigKeys, TheReadmeDocumentsExactlyTheKeysOfTheTable) {
    std::set<std::string> table;
    for (const SConfigKey& key : ConfigKeys()) {
        EXPECT_TRUE(table.insert(key.name).second) << key.name << " is declared twice";
        EXPECT_EQ(FindConfigKey(key.name), &key);
        EXPECT_STREQ(ConfigKeyName(key.key), key.name);
        EXPECT_NE(std::string(key.description), "") << key.name;
    }
    EXPECT_EQ(ReadmeKeys(), table);
}

}  // namespace
}  // namespace VK
