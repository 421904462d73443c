/*
 * Lays the user's stored overrides over the shared FormatSettings(). Two tables tie each value
 * name to the member it sets, and LoadRegionalOverrides walks them, reading each value with
 * RegRead. Every value is judged by itself, so a rejected one leaves its own setting alone and
 * does not stop the rest.
 */
#include "util/RegionalSettings.h"

#include "platform/TFormatSettings.h"
#include "util/Registry.h"

namespace traxel {

// The "#t" is replaced by the application title at each read, so a changed Title must be set
// before the overrides are loaded.
const char* const kRegionalSettingsKey = "#t\\Regional";

namespace {

struct SeparatorSetting {
    const char* name;
    char TFormatSettings::*field;
};

struct PatternSetting {
    const char* name;
    std::string TFormatSettings::*field;
};

const SeparatorSetting kSeparators[] = {
    {"DecimalSeparator", &TFormatSettings::DecimalSeparator},
    {"ThousandSeparator", &TFormatSettings::ThousandSeparator},
    {"DateSeparator", &TFormatSettings::DateSeparator},
    {"TimeSeparator", &TFormatSettings::TimeSeparator},
};

const PatternSetting kPatterns[] = {
    {"ShortDateFormat", &TFormatSettings::ShortDateFormat},
    {"LongTimeFormat", &TFormatSettings::LongTimeFormat},
    {"ShortTimeFormat", &TFormatSettings::ShortTimeFormat},
};

// A separator is one printable ASCII character that is neither a digit nor
// a letter: anything else would make numbers and dates unreadable.
bool IsUsableSeparator(const std::string& value) {
    // The size counts bytes, so a character stored in several bytes is refused here.
    if (value.size() != 1) return false;
    unsigned char c = static_cast<unsigned char>(value[0]);
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c > ' ' && c < 0x7F && !alnum;
}

}  // namespace

int LoadRegionalOverrides() {
    TFormatSettings& fs = FormatSettings();
    int applied = 0;
    for (const SeparatorSetting& s : kSeparators) {
        std::string value = RegRead(kRegionalSettingsKey, s.name);
        if (IsUsableSeparator(value)) {
            fs.*s.field = value[0];
            ++applied;
        }
    }
    for (const PatternSetting& p : kPatterns) {
        std::string value = RegRead(kRegionalSettingsKey, p.name);
        // An absent pattern arrives as RegRead's empty default and is skipped.
        if (!value.empty()) {
            fs.*p.field = value;
            ++applied;
        }
    }
    return applied;
}

}  // namespace traxel
