/*
 * Builds the settings on the first call, so static initialisers elsewhere can use them.
 */
#include "platform/TFormatSettings.h"

namespace traxel {

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

}  // namespace traxel
