/*
 * Moves BLOB content between a dataset field and bytes, hexadecimal text, pictures and files. The
 * routines look the field up through BlobField and hold the whole content in memory while they
 * work. PictureToBlob and FileToBlob bring the record into an editing state through DataSetCommand
 * before they change the field. Nothing here posts the record; that is left to the caller.
 */
#include "datautil/BlobAccess.h"

#include "datautil/DataSetCommand.h"
#include "datautil/FieldValues.h"
#include "platform/TDataSet.h"
#include "platform/OsFile.h"
#include "util/FileKinds.h"
#include "util/TextSearch.h"
#include "util/ValueText.h"

namespace traxel {

namespace {

// Gives null both for a field that is not found and for one that is not a BLOB, so callers need
// one test for the two cases.
TField* BlobField(TDataSet& dataSet, const std::string& field) {
    TField* f = FindFieldByText(dataSet, field);
    return f && f->IsBlob() ? f : nullptr;
}

}  // namespace

int64_t BlobSize(TDataSet& dataSet, const std::string& field) {
    try {
        TField* f = BlobField(dataSet, field);
        if (!f || f->IsNull()) return 0;
        // The size is found by reading the whole content, so the call costs as much as a full
        // read.
        return int64_t(f->SaveToBytes().size());
    } catch (const Exception&) {
        return 0;
    }
}

std::string BlobKind(TDataSet& dataSet, const std::string& field) {
    try {
        TField* f = BlobField(dataSet, field);
        if (!f || f->IsNull()) return "";
        return HeaderKind(f->SaveToBytes());
    } catch (const Exception&) {
        return "";
    }
}

std::string BlobHex(TDataSet& dataSet, const std::string& field) {
    try {
        TField* f = BlobField(dataSet, field);
        if (!f || f->IsNull()) return "";
        return BytesToHex(f->SaveToBytes());
    } catch (const Exception&) {
        return "";
    }
}

// Unlike PictureToBlob and FileToBlob, this issues no edit command; the record's state is the
// caller's business.
bool HexToBlob(const std::string& hex, TDataSet& dataSet, const std::string& field) {
    try {
        TField* f = BlobField(dataSet, field);
        if (!f || hex.empty()) return false;
        f->LoadFromBytes(HexToBytes(hex));  // HexToBytes drops a leading "0x"
        return true;
    } catch (const Exception&) {
        return false;
    }
}

std::string BlobToPicture(TDataSet& dataSet, const std::string& field, TPicture& picture) {
    // Cleared before the field is looked up, so no early return leaves the previous picture
    // behind.
    picture.Clear();
    try {
        TField* f = BlobField(dataSet, field);
        if (!f || f->IsNull()) return "";
        Bytes content = f->SaveToBytes();
        // The kind must be taken before the content is moved into the picture below.
        std::string kind = HeaderKind(content);
        if (InList(kind, "bmp,jpg,wmf,ico")) {
            picture.Kind = kind;
            picture.Graphic = std::move(content);
        }
        return kind;
    } catch (const Exception&) {
        picture.Clear();
        return "";
    }
}

bool PictureToBlob(const TPicture& picture, TDataSet& dataSet, const std::string& field) {
    try {
        TField* f = BlobField(dataSet, field);
        if (!f) return false;
        if (!picture.Empty()) {
            // "editadd" edits the current record, or appends one when the dataset is empty, so a
            // picture can also start a new record.
            if (!DataSetCommand(dataSet, "editadd", false)) return false;
            f->LoadFromBytes(picture.Graphic);
        } else {
            // Plain "edit" fails on an empty dataset, so no record is appended just to hold a
            // cleared field.
            if (!DataSetCommand(dataSet, "edit", false)) return false;
            f->Clear();
        }
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool BlobToFile(TDataSet& dataSet, const std::string& field, const std::string& path) {
    try {
        TField* f = BlobField(dataSet, field);
        if (!f || f->IsNull()) return false;
        Bytes content = f->SaveToBytes();
        // The file is created only after the content has been read, so a null field or a failed
        // read does not touch the path.
        OsFile file(path, OpenMode::Create);
        file.WriteAt(0, content.data(), content.size());
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool FileToBlob(TDataSet& dataSet, const std::string& field, const std::string& path) {
    try {
        TField* f = BlobField(dataSet, field);
        if (!f) return false;
        if (!path.empty()) {
            // Read first, so a missing file leaves the record untouched.
            Bytes content = OsFile(path, OpenMode::ReadOnly).ReadAll();
            // The command's letter case does not matter, as DataSetCommand lowers it.
            if (!DataSetCommand(dataSet, "EditAdd", false)) return false;
            f->LoadFromBytes(content);
        } else {
            if (!DataSetCommand(dataSet, "Edit", false)) return false;
            f->Clear();
        }
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace traxel
