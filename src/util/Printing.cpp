/*
 * Turns a list of lines into a PrintJob and hands it to the printer through Ui(). LayoutPrintLines
 * builds the job without printing; PrintLines sends it and reports the outcome in a message box.
 * The header's placeholders are filled in two steps: date and time once per job, the page number
 * on each page.
 */
#include "util/Printing.h"

#include "platform/DateTime.h"
#include "util/TApplication.h"
#include "util/Messages.h"
#include "util/TextSearch.h"

namespace traxel {

namespace {

constexpr int kPrintFontSize = 9;

struct FontLetter {
    const char* letter;
    const char* name;
};

const FontLetter kFontLetters[] = {{"A", "Arial"}, {"C", "Courier new"}, {"T", "Times Roman"}};

std::string FontName(const std::string& font) {
    for (const FontLetter& f : kFontLetters)
        if (font == f.letter) return f.name;
    return font;
}

std::string HeaderWithTime(const std::string& header) {
    // One reading of the clock serves both placeholders, so date and time belong to the same
    // moment even around midnight.
    TDateTime now = Now();
    std::string h = ReplaceText(header, "#d", DateToStr(now));
    return ReplaceText(h, "#t", TimeToStr(now));
}

}  // namespace

PrintJob LayoutPrintLines(const std::vector<std::string>& lines, const std::string& header, const std::string& font,
                          int width, int indent) {
    PrintJob job;
    job.Title = Application().Title;
    if (!font.empty()) {
        job.FontName = FontName(font);
        job.FontSize = kPrintFontSize;
        job.FixedPitch = true;
    }
    // A negative indent counts as 0; cast straight to size_t it would ask for an enormous string.
    const std::string margin(size_t(indent > 0 ? indent : 0), ' ');
    const std::string pageHeader = HeaderWithTime(header);
    // Without a width the lines run on as one stream that the printer
    // breaks into pages itself; the page header needs the width.
    for (size_t i = 0; i < lines.size(); ++i) {
        // With width 80 and 150 lines, pages start at i = 0, 70 and 140. The three header lines
        // come on top of the 70, so a full page with a header holds 73 entries. An empty list
        // makes no page.
        bool newPage = job.Pages.empty() || (width > 0 && i % kPrintLinesPerPage == 0);
        if (newPage) {
            job.Pages.emplace_back();
            if (width > 0 && !header.empty()) {
                std::vector<std::string>& page = job.Pages.back();
                page.emplace_back();
                page.push_back(margin + ReplaceText(pageHeader, "#p", std::to_string(job.Pages.size())));
                page.push_back(margin + std::string(size_t(width), '-'));
            }
        }
        job.Pages.back().push_back(margin + lines[i]);
    }
    return job;
}

bool PrintLines(const std::vector<std::string>& lines, const std::string& header, const std::string& font, int width,
                int indent) {
    if (!Ui().Print(LayoutPrintLines(lines, header, font, width, indent))) {
        // Reporting "done" when nothing was printed would hide the failure.
        ShowMsg("Kein Drucker verfügbar", "e");
        return false;
    }
    ShowMsg("Druck beendet", "i");
    return true;
}

}  // namespace traxel
