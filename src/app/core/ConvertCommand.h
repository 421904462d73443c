#pragma once
// The conversion without a window, as traxel-cli convert runs it: the
// product row is selected, the source is picked as "Öffnen (Quelle)" would
// pick it (the target is the standard file in the source's folder unless
// given), and "Konvertieren" runs. Log lines go to one stream, messages with
// their German texts to the other.
#include <functional>
#include <iosfwd>
#include <string>

namespace traxel {

struct TConvertRequest {
    std::string Product;     // "ven", "kvt", "rb" or "sa"
    std::string Source;
    std::string Target;      // empty: the product's standard file beside the source
    std::string ReportPath;  // empty: no report file
    // Reads the table password when an enciphered table asks for one (at
    // most once per run). The password is handed to the engine only.
    std::function<std::string()> ReadPassword;
    // Where the per-table progress line goes (a terminal); nullptr for none.
    std::ostream* Progress = nullptr;
};

// Exit status of a conversion: 0 only when "Datenbank konvertiert" was
// reached, 2 when the target's recount differed, 1 otherwise.
constexpr int kConvertOk = 0;
constexpr int kConvertFailed = 1;
constexpr int kConvertVerificationWarning = 2;

int RunConvertCommand(const TConvertRequest& request, std::ostream& log, std::ostream& messages);

// The product list row that selects a product code; -1 for an unknown code.
int ProductRowOf(const std::string& code);

}  // namespace traxel
