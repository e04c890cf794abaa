// A folder on the measured disk (the working folder, or HLX_BENCH_DIR),
// removed at the end.
#ifndef HLX_BENCH_SERVICE_BENCH_FOLDER_H
#define HLX_BENCH_SERVICE_BENCH_FOLDER_H

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class BenchFolder {
  public:
    explicit BenchFolder(const std::string& prefix) {
        const char* base = std::getenv("HLX_BENCH_DIR");
        std::string pattern =
            (std::filesystem::path(base != nullptr ? base : ".") / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed in " + pattern);
        }
        path_ = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

#endif
