// The argument vector posix_spawn takes, pointing into words.
#ifndef HLX_TESTS_SERVICE_SPAWN_ARGV_H
#define HLX_TESTS_SERVICE_SPAWN_ARGV_H

#include <string>
#include <vector>

// Valid while words lives unchanged; ends with the null pointer exec wants.
inline std::vector<char*> SpawnArgv(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

#endif
