#pragma once
// Switches the process to a locale for one test, as a desktop program does
// when it adopts the user's settings (a German desktop writes 12,5), and
// back to the one before. Available() is false when the machine has no such
// locale (scripts/bootstrap generates de_DE.UTF-8 and de_CH.UTF-8).
#include <clocale>
#include <string>

namespace traxel::testing {

class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) {
        const char* before = std::setlocale(LC_ALL, nullptr);
        before_ = before ? before : "C";
        available_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, before_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool Available() const { return available_; }

private:
    std::string before_;
    bool available_ = false;
};

}  // namespace traxel::testing
