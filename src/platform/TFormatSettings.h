#pragma once
// The platform's regional settings. Fixed values, the same on every machine
// (never the Linux locale); a user may override them in the settings store.
#include <string>

namespace traxel {

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = '\'';
    char DateSeparator = '.';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string ShortTimeFormat = "hh:nn";
    // Currency shows as a plain number (no symbol) after StartUtilities.
    std::string CurrencyString;
    // Where the currency string goes: 0 before the amount without a blank,
    // 1 after it, 2 before with a blank, 3 after with a blank.
    int CurrencyFormat = 0;
};

// The one process-wide settings object.
TFormatSettings& FormatSettings();

}  // namespace traxel
