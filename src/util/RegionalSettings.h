#pragma once
// The platform's regional settings are fixed values, the same on every
// machine; a user may override single ones in the settings store, under the
// key "#t\Regional" (\Software\Morvane\Traxel\Regional) of the current user.
#include <string>

namespace traxel {

// Key path of the overrides.
extern const char* const kRegionalSettingsKey;

// Applies every override that is stored and well-formed: the separators
// "DecimalSeparator", "ThousandSeparator", "DateSeparator" and
// "TimeSeparator" (one character each) and the patterns "ShortDateFormat",
// "LongTimeFormat" and "ShortTimeFormat". Values that are absent, empty or
// malformed leave the setting as it is. Returns the number applied.
int LoadRegionalOverrides();

}  // namespace traxel
