#pragma once
// Plain-text printing of line lists on the default printer.
#include <string>
#include <vector>

#include "platform/UiServices.h"

namespace traxel {

// Lines of one printed page when the page width is given.
constexpr int kPrintLinesPerPage = 70;

// Lays the lines out as pages: with width above 0 a page holds 70 lines and
// starts, when a header is given, with an empty line, indent blanks + the
// header ("#p" = page number from 1) and indent blanks + width times "-".
// Each line follows after indent blanks. In the header "#d" is today's date
// (short date format) and "#t" the current time (long time format). The
// font letter "A" means Arial, "C" Courier New, "T" Times Roman, any other
// non-empty text is a font name; a given font is set at size 9, fixed pitch.
// The job's title is the application title.
PrintJob LayoutPrintLines(const std::vector<std::string>& lines, const std::string& header, const std::string& font,
                          int width, int indent);

// Prints the laid-out lines and shows the information "Druck beendet"; when
// there is no printer the error "Kein Drucker verfügbar" is shown instead
// and false returned.
bool PrintLines(const std::vector<std::string>& lines, const std::string& header = "", const std::string& font = "",
                int width = 0, int indent = 0);

}  // namespace traxel
