// The DLL's version resource, as Windows shows it in the file's properties.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads one named value from the string table under the language and code page block in the path;
// a missing name and an empty value both return an empty string, so the checks below fail on the
// text instead of reading a null pointer.
std::string StringValue(const std::vector<char>& block, const char* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || length == 0) {
        return {};
    }
    return std::string(static_cast<const char*>(value));
}

TEST(VersionResource, NamesTheProductAndItsVersion) {
    DWORD ignored = 0;
    // A file without a version resource gives size 0, and the assert stops here before an empty
    // block is queried.
    const DWORD size = GetFileVersionInfoSizeA(HLX_LIBRARY_PATH, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(HLX_LIBRARY_PATH, 0, size, block.data()));

    EXPECT_EQ(StringValue(block, "ProductName"), "CorvantisSDK");
    EXPECT_EQ(StringValue(block, "FileVersion"), HLX_PROJECT_VERSION);
    EXPECT_EQ(StringValue(block, "ProductVersion"), HLX_PROJECT_VERSION);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string dotted = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                               std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                               std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(dotted, HLX_PROJECT_VERSION);
}

}  // namespace
