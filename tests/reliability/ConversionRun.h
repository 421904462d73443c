#pragma once
// One program session that converts a database the way the window does
// ("Öffnen (Quelle)", then "Konvertieren"), with UI services that record
// every message; and the file helpers the reliability tests of a whole
// conversion share: copying a sample set, comparing bytes. Header-only.
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "platform/OsFile.h"
#include "platform/UiServices.h"

namespace reliability {

// The message that only a complete conversion shows.
inline constexpr char kConvertedText[] = "Datenbank konvertiert";

struct ConversionRun {
    traxel::ScriptedUiServices ui;
    traxel::ScopedUi scoped{ui};
    traxel::Tdbm dbm;
    traxel::Tmain main{dbm};

    ConversionRun() { main.FormCreate(); }
    // Picks the product's row (as the selection table orders them), the
    // source through the open dialog, and converts.
    void Convert(const std::string& product, const std::string& source) {
        static const std::vector<std::string> rows = {"ven", "", "sa", "kvt", "rb"};
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == product) main.lProg.ItemIndex = int(i);
        main.lProgClick();
        ui.OpenPaths.push_back(source);
        main.btOpenClick();
        main.btConvertClick();
    }
    bool ShowedConverted() const {
        for (const auto& m : ui.Messages)
            if (m.Text == kConvertedText) return true;
        return false;
    }
    std::string AllMessages() const {
        std::string out;
        for (const auto& m : ui.Messages) out += m.Text + "\n";
        return out;
    }
};

// Copies every regular file of a folder (recursively) into another.
inline void CopyTree(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

inline traxel::Bytes FileBytes(const std::string& path) {
    return traxel::OsFile(path, traxel::OpenMode::ReadOnly).ReadAll();
}

}  // namespace reliability
