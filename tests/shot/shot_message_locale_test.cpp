#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

#include "message_fixtures.h"
#include "shot/shot_message.h"
#include "support/locale_guard.h"

namespace {

// A locale whose decimal separator is a comma: the glibc name, then the
// names the Windows C runtime knows.
const char* SetDecimalCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de-DE"}) {
        if (std::setlocale(LC_ALL, name) != nullptr &&
            std::string(std::localeconv()->decimal_point) == ",") {
            return name;
        }
    }
    return nullptr;
}

TEST(ShotMessageLocale, NumbersKeepTheDecimalPointUnderACommaLocale) {
    const hlx_test::LocaleGuard guard;
    const char* name = SetDecimalCommaLocale();
    if (name == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    try {
        std::locale::global(std::locale(name));
    } catch (const std::runtime_error&) {
        // The C++ library may know only the classic locale; the C one is set.
    }
    EXPECT_EQ(HLX::BuildShotMessage(hlx_test::FullShot()), hlx_test::kFullShotBody) << name;
}

}  // namespace
