/*
 * Converts BLOB and wide memo values between their stored and usable forms. A stored BLOB begins
 * with a 16-bit word whose link bit decides what follows: the data itself, or a length and a
 * Windows-1252 file name. For a link, the named file is looked up under the database folder, and a
 * name that is refused or not found gives empty bytes. Wide memos are plain UTF-16LE without a
 * leading word.
 */
#include "tsr/table/TsrBlobValue.h"

#include <filesystem>

#include "platform/CodePage.h"
#include "platform/OsFile.h"

namespace traxel {

TTsrBlobContents ParseBlobValue(const Bytes& stored) {
    TTsrBlobContents c;
    if (stored.size() < 2) return c;
    c.Word = le::get16(stored.data());
    if (!c.Linked()) {
        c.Data.assign(stored.begin() + 2, stored.end());
        return c;
    }
    if (stored.size() < 4) return c;
    // The stored length is capped at the bytes present: a length of 20 with 10 bytes left gives a
    // 10-byte name.
    size_t len = std::min<size_t>(le::get16(stored.data() + 2), stored.size() - 4);
    c.LinkedName = Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(stored.data() + 4), len));
    return c;
}

Bytes MakeBlobValue(const Bytes& data, uint16_t word) {
    Bytes out(2 + data.size());
    // Clearing the link bit keeps inline data from being parsed as a file name, whatever word the
    // caller passes.
    le::put16(out.data(), uint16_t(word & ~kTsrBlobLinkedBit));
    std::copy(data.begin(), data.end(), out.begin() + 2);
    return out;
}

Bytes MakeLinkedBlobValue(const std::string& fileName, uint16_t word) {
    std::string name = Utf8ToCp1252(fileName);
    ByteWriter w;
    w.U16(uint16_t(word | kTsrBlobLinkedBit));
    w.U16(uint16_t(name.size()));
    w.WriteString(name);
    return w.Take();
}

namespace {

// Checks the text alone, before the disk is touched, so "a/../b" is refused although it would stay
// inside the folder.
bool SafeRelativeName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    std::filesystem::path p(name);
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

// Each part of the name may differ from the stored one in letter case, as
// the original file system allowed.
std::filesystem::path ResolvePartsIgnoringCase(const std::filesystem::path& base, const std::string& relative) {
    std::filesystem::path cur = base;
    for (const auto& part : std::filesystem::path(relative)) {
        if (part.empty() || part == ".") continue;
        cur = ResolveCaseInsensitive((cur / part).string());
    }
    return cur;
}

}  // namespace

Bytes ReadLinkedBlobFile(const std::string& databaseFolder, const std::string& name) {
    std::string relative = NormalizeSlashes(name);
    if (!SafeRelativeName(relative)) return {};
    std::error_code ec;
    auto base = std::filesystem::canonical(databaseFolder, ec);
    if (ec) return {};
    // weakly_canonical also accepts a path whose last parts do not exist; the regular-file test
    // below rejects those.
    auto target = std::filesystem::weakly_canonical(ResolvePartsIgnoringCase(base, relative), ec);
    if (ec) return {};
    // The resolved file (symbolic links followed) must lie inside the folder.
    auto rel = target.lexically_relative(base);
    if (rel.empty() || *rel.begin() == ".." || rel.is_absolute()) return {};
    if (!std::filesystem::is_regular_file(target, ec)) return {};
    OsFile f;
    if (!f.TryOpen(target.string(), OpenMode::ReadOnly)) return {};
    try {
        return f.ReadAll();
    } catch (const Exception&) {
        return {};
    }
}

Bytes BlobColumnData(const Bytes& stored, const std::string& databaseFolder) {
    TTsrBlobContents c = ParseBlobValue(stored);
    if (!c.Linked()) return std::move(c.Data);
    return ReadLinkedBlobFile(databaseFolder, c.LinkedName);
}

// Halving the size counts 16-bit units, so an odd last byte is ignored: 7 bytes give 3 units.
std::string WideMemoText(const Bytes& stored) { return Utf16LEToUtf8(stored.data(), stored.size() / 2); }

Bytes MakeWideMemoValue(const std::string& utf8) {
    std::u16string units = Utf8ToUtf16(utf8);
    Bytes out(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) le::put16(out.data() + 2 * i, units[i]);
    return out;
}

}  // namespace traxel
