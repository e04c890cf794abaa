// Loads a shared library at run time, the way a host application does
// (dlopen / LoadLibraryA), and looks up symbols by their exact export names.
#ifndef HLX_TOOLS_SHARED_LIBRARY_H
#define HLX_TOOLS_SHARED_LIBRARY_H

#include <string>

namespace hlx_tools {

class SharedLibrary {
  public:
    // Throws std::runtime_error with the loader's message when loading fails.
    explicit SharedLibrary(const std::string& path);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Null when the library exports no such name.
    void* Symbol(const char* name) const;
    // Unloads now (dlclose / FreeLibrary); the destructor then does nothing.
    void Unload();

  private:
    void* handle_ = nullptr;
};

}  // namespace hlx_tools

#endif
