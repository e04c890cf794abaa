// Puts the process back into the classic locale when a test that changed it
// ends, so that later tests in the same program run as usual.
#ifndef HLX_TESTS_SUPPORT_LOCALE_GUARD_H
#define HLX_TESTS_SUPPORT_LOCALE_GUARD_H

#include <clocale>
#include <locale>

namespace hlx_test {

class LocaleGuard {
  public:
    LocaleGuard() = default;
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;
    ~LocaleGuard() {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
};

}  // namespace hlx_test

#endif
