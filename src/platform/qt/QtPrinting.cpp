// Plain-text printing of laid-out pages through QPrinter.
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

#include "platform/Exception.h"
#include "platform/qt/QtUiServices.h"

namespace traxel {

namespace {

constexpr double kMarginMm = 10.0;
constexpr int kDefaultPointSize = 10;
constexpr double kSmallestPointSize = 5.0;
// A laid-out page (70 lines plus its three header lines) must come out as
// one sheet, so its font shrinks to fit; a longer "page" is an unbroken
// stream of lines that flows over as many sheets as it needs.
constexpr size_t kLaidOutPageMaxLines = 80;

QFont PrintFont(const PrintJob& job, QPrinter& printer) {
    QFont font(job.FontName.empty() ? QStringLiteral("Sans Serif") : ToQ(job.FontName));
    if (job.FixedPitch) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::TypeWriter);
    }
    font.setPointSizeF(job.FontSize > 0 ? job.FontSize : kDefaultPointSize);
    size_t longest = 0;
    for (const auto& page : job.Pages) longest = std::max(longest, page.size());
    if (longest > 0 && longest <= kLaidOutPageMaxLines) {
        double available = printer.pageLayout().paintRectPixels(printer.resolution()).height();
        double needed = QFontMetricsF(font, &printer).lineSpacing() * double(longest);
        if (needed > available)
            font.setPointSizeF(std::max(kSmallestPointSize, font.pointSizeF() * available / needed * 0.98));
    }
    return font;
}

// Classic print streams may carry form feeds; page breaks here come from
// the page list, so the character itself is dropped.
QString PrintableLine(const std::string& line) {
    QString s = ToQ(line);
    s.remove(QLatin1Char('\f'));
    return s;
}

void PrintPages(const PrintJob& job, QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) throw Exception("Druckauftrag kann nicht begonnen werden");
    QFont font = PrintFont(job, printer);
    painter.setFont(QFont(font, painter.device()));
    QFontMetricsF metrics(painter.font(), painter.device());
    const double lineHeight = metrics.lineSpacing();
    const double bottom = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    double y = 0;
    bool firstSheet = true;
    for (const auto& page : job.Pages) {
        if (!firstSheet) printer.newPage();
        firstSheet = false;
        y = 0;
        for (const std::string& line : page) {
            if (y + lineHeight > bottom && y > 0) {
                printer.newPage();
                y = 0;
            }
            painter.drawText(QPointF(0, y + metrics.ascent()), PrintableLine(line));
            y += lineHeight;
        }
    }
    painter.end();
}

}  // namespace

bool QtUiServices::Print(const PrintJob& job) {
    QPrinter printer(QPrinter::HighResolution);
    if (!PrintToPdf.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(ToQ(PrintToPdf));
    } else {
        QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) return false;
        printer.setPrinterName(info.printerName());
    }
    printer.setDocName(ToQ(job.Title));
    printer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    PrintPages(job, printer);
    return true;
}

}  // namespace traxel
