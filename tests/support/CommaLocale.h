// SPDX-License-Identifier: GPL-3.0-or-later
// The process in de_DE.UTF-8, whose numbers have a decimal comma, as a desktop in Germany sets
// it (and as the toolkit's application object takes it from the environment): for the C library
// and as the C++ global locale, until the object goes. The locale comes from the comma_locale
// fixture; Active() says whether it took, which a test asserts before it trusts a pass.
#pragma once

#include <clocale>
#include <cstdlib>
#include <locale>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class CommaLocale {
public:
    static constexpr const char* Name = "de_DE.UTF-8";

    CommaLocale() {
        previousC = std::setlocale(LC_ALL, nullptr);
        if (const char* old = std::getenv("LOCPATH"))
            previousPath = old;
        setenv("LOCPATH", QUORVANE_LOCALE_DIR, 1);
        active = std::setlocale(LC_ALL, Name) != nullptr &&
                 std::string(std::localeconv()->decimal_point) == ",";
        if (active)
            previousGlobal = std::locale::global(std::locale(Name));
    }
    ~CommaLocale() {
        if (previousGlobal)
            std::locale::global(*previousGlobal);
        std::setlocale(LC_ALL, previousC.c_str());
        if (previousPath)
            setenv("LOCPATH", previousPath->c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Active() const { return active; }
    // The environment of a program started in it.
    static std::vector<std::string> Environment() {
        return {std::string("LOCPATH=") + QUORVANE_LOCALE_DIR, std::string("LC_ALL=") + Name};
    }

private:
    std::string previousC;
    std::optional<std::string> previousPath;
    std::optional<std::locale> previousGlobal;
    bool active = false;
};

} // namespace testsupport
