/*
 * Checks how a list of lines becomes a print job: page breaks, header, left margin, font choice
 * and the message that tells the user the outcome. Tests that go through PrintLines first install
 * a scripted UI with ScopedUi, then look at the jobs and messages it recorded. The layout tests
 * call LayoutPrintLines directly and need no UI.
 */
#include <gtest/gtest.h>

#include <regex>

#include "util/TApplication.h"
#include "util/Printing.h"

using namespace traxel;

namespace {
// Numbers the lines from 1, so the text of a line found on a page tells its place in the input.
std::vector<std::string> NumberedLines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("Zeile " + std::to_string(i));
    return lines;
}
}  // namespace

TEST(PrintingLines, HundredFiftyLinesGiveThreePagesWithHeaders) {
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    const int width = 90, indent = 8;
    EXPECT_TRUE(PrintLines(NumberedLines(150), "Liste (#d, #t  Page: #p)", "C", width, indent));
    ASSERT_EQ(ui.Printed.size(), 1u);
    const PrintJob& job = ui.Printed[0];
    EXPECT_EQ(job.Title, Application().Title);
    EXPECT_EQ(job.FontName, "Courier new");
    EXPECT_EQ(job.FontSize, 9);
    EXPECT_TRUE(job.FixedPitch);
    ASSERT_EQ(job.Pages.size(), 3u);
    const std::string margin(indent, ' ');
    // Date and time differ from run to run, so only their shape is matched. The one captured group
    // is the page number, compared below with p + 1.
    const std::regex header(margin + R"(Liste \(\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d  Page: (\d)\))");
    size_t lineNo = 0;
    for (size_t p = 0; p < job.Pages.size(); ++p) {
        const auto& page = job.Pages[p];
        // A page holds 70 body lines, so 150 lines split into 70, 70 and 10. With the three header
        // lines the page sizes are 73, 73 and 13.
        size_t expectedBody = p < 2 ? kPrintLinesPerPage : 150 - 2 * kPrintLinesPerPage;
        ASSERT_EQ(page.size(), 3 + expectedBody) << "page " << p + 1;
        EXPECT_EQ(page[0], "");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(page[1], m, header)) << page[1];
        EXPECT_EQ(m[1].str(), std::to_string(p + 1));
        EXPECT_EQ(page[2], margin + std::string(width, '-'));
        // The counter runs on across pages, so a line lost or repeated at a page break shows up as
        // a mismatch.
        for (size_t i = 3; i < page.size(); ++i) EXPECT_EQ(page[i], margin + "Zeile " + std::to_string(++lineNo));
    }
    EXPECT_EQ(lineNo, 150u);
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Druck beendet");
    EXPECT_EQ(ui.Messages[0].Type, TMsgDlgType::mtInformation);
}

TEST(PrintingLines, WithoutWidthOneStreamWithoutHeader) {
    // Width 0 turns off both the page breaks and the header, even though a header text is given;
    // the indent still applies.
    PrintJob job = LayoutPrintLines(NumberedLines(150), "Kopf #p", "", 0, 2);
    ASSERT_EQ(job.Pages.size(), 1u);
    ASSERT_EQ(job.Pages[0].size(), 150u);
    EXPECT_EQ(job.Pages[0][0], "  Zeile 1");
    EXPECT_EQ(job.FontName, "");
    EXPECT_EQ(job.FontSize, 0);
    EXPECT_FALSE(job.FixedPitch);
}

TEST(PrintingLines, WithWidthButNoHeaderOnlyBreaksPages) {
    // One line more than a page holds, so the second page has a single line.
    PrintJob job = LayoutPrintLines(NumberedLines(71), "", "T", 40, 0);
    ASSERT_EQ(job.Pages.size(), 2u);
    EXPECT_EQ(job.Pages[0].size(), size_t(kPrintLinesPerPage));
    EXPECT_EQ(job.Pages[1], std::vector<std::string>{"Zeile 71"});
    EXPECT_EQ(job.FontName, "Times Roman");
}

TEST(PrintingLines, FontLettersAndNames) {
    struct Case {
        const char* font;
        const char* name;
    } cases[] = {{"A", "Arial"}, {"C", "Courier new"}, {"T", "Times Roman"}, {"Consolas", "Consolas"}, {"a", "a"}};
    // The short forms are case-sensitive: "A" means Arial, while "a" passes through as a font
    // name.
    for (const Case& c : cases) EXPECT_EQ(LayoutPrintLines({"x"}, "", c.font, 0, 0).FontName, c.name) << c.font;
}

namespace {
// Refuses each job but still records messages through the base class.
class NoPrinterUi : public ScriptedUiServices {
public:
    bool Print(const PrintJob&) override { return false; }
};
}  // namespace

TEST(PrintingLines, NoPrinterIsReportedAsAnError) {
    NoPrinterUi ui;
    ScopedUi scope(ui);
    EXPECT_FALSE(PrintLines(NumberedLines(3)));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_NE(ui.Messages[0].Text, "Druck beendet");
}
