// The memo, picture and BLOB editor pages of the tools dialog.
#include <QBuffer>
#include <QCheckBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "datautil/DBMod.h"
#include "platform/TDataSet.h"
#include "platform/UiServices.h"
#include "platform/qt/QtPictures.h"
#include "toolkit/ToolPages.h"
#include "util/TApplication.h"
#include "util/Messages.h"
#include "util/Printing.h"
#include "util/TextLists.h"
#include "util/TextSearch.h"

namespace traxel {

namespace {

// Starting value for both the width and the height limit of a converted picture.
constexpr int kDefaultPictureSize = 600;
constexpr int kDefaultJpegQuality = 70;
const char* const kPictureFilter = "Bilder (bmp,jpg,ico,wmf,gif,png)|*.bmp;*.jpg;*.jpeg;*.ico;*.wmf;*.gif;*.png|Alle Dateien|*.*";

QPushButton* Button(const char* caption, QWidget* parent) { return new QPushButton(QString::fromUtf8(caption), parent); }

// Shared by the load and save buttons of all three pages. Callers use path only after a true
// result; false means there is nothing to do.
bool AskFile(bool save, const std::string& filter, const std::string& ext, std::string& path) {
    FileDialogRequest request;
    request.Filter = filter;
    request.DefaultExt = ext;
    ApplyDialogDefaults(request);
    return save ? Ui().SaveDialog(request, path) : Ui().OpenDialog(request, path);
}

// Memo texts keep CR LF line ends in the record; the editor works with LF.
std::string WithoutCarriageReturns(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// Splitting keeps empty parts, so "a\nb\n" gives three lines with an empty last one, and an empty
// editor gives one empty line, not none.
std::vector<std::string> EditorLines(const QPlainTextEdit* editor) {
    std::vector<std::string> lines;
    for (const QString& line : editor->toPlainText().split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
    return lines;
}

// Kinds that TImagePage::LoadFile stores as they are. A kind not listed, such as "png", is turned
// into a bitmap first.
bool IsPictureKind(const std::string& kind) { return kind == "bmp" || kind == "jpg" || kind == "wmf" || kind == "ico"; }

}  // namespace

// --- "Memo" ---

TMemoPage::TMemoPage(QWidget* parent) : TToolPage(parent) {
    eMemo = new QPlainTextEdit(this);
    btPrint = Button("&Drucken", this);
    btLoad = Button("&Laden..", this);
    btClear = Button("&Löschen", this);
    btSave = Button("&Speichern..", this);
    btOK = Button("OK", this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(eMemo, 0, 0, 1, 5);
    grid->addWidget(btPrint, 1, 0);
    grid->addWidget(btLoad, 1, 1);
    grid->addWidget(btClear, 1, 2);
    grid->addWidget(btSave, 1, 3);
    grid->addWidget(btOK, 1, 4);
    connect(btPrint, &QPushButton::clicked, this, [this] { PrintMemo(); });
    connect(btLoad, &QPushButton::clicked, this, [this] { LoadFile(); });
    // Empties only the editor; the record keeps its text until Store writes the change.
    connect(btClear, &QPushButton::clicked, this, [this] { eMemo->clear(); });
    connect(btSave, &QPushButton::clicked, this, [this] { SaveFile(); });
    connect(btOK, &QPushButton::clicked, this, [this] { Done(true); });
}

// Keeps a plain pointer to the dataset, which must stay alive while the page uses it. loaded_
// holds the text in the editor's LF form as the reference for Store.
void TMemoPage::Prepare(TDataSet& dataSet, const std::string& field) {
    DataSet = &dataSet;
    Field = field;
    loaded_ = WithoutCarriageReturns(FieldText(dataSet, field));
    eMemo->setPlainText(QString::fromStdString(loaded_));
}

// Writes the memo back only if it differs from loaded_. False therefore means either that nothing
// changed or that the write failed; only a caught exception shows a message here. The record is
// put in edit state but not posted by this method.
bool TMemoPage::Store() {
    std::string text = eMemo->toPlainText().toStdString();
    if (!DataSet || text == loaded_) return false;
    if (!DataSetCommand(DataSet, "edit", true)) return false;
    try {
        TField& f = DataSet->FieldByName(Field);
        // Empty text clears the field instead of storing an empty string. Other text gets the
        // record's line ends back, so "a\nb" is stored as "a\r\nb".
        if (text.empty())
            f.Clear();
        else
            f.SetAsString(ReplaceText(text, "\n", "\r\n"));
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
        return false;
    }
    // Updated only after a successful write, so a failed one is tried again by the next Store, and
    // a second Store without changes does nothing.
    loaded_ = text;
    return true;
}

bool TMemoPage::PrintMemo() {
    std::vector<std::string> lines = EditorLines(eMemo);
    if (!AskYes(std::to_string(lines.size()) + " " + LangText(ltPrintLinesQuestion, "Zeilen drucken?"))) return false;
    return PrintLines(lines, "", "a");
}

bool TMemoPage::LoadFile() {
    std::string path;
    if (!AskFile(false, "Textdatei (txt)|*.txt|Alle Dateien|*.*", "txt", path)) return false;
    try {
        std::string text;
        for (const std::string& line : LoadLinesFromFile(path)) text += (text.empty() ? "" : "\n") + line;
        // Reached only when the whole file was read, so an error leaves the editor as it was. The
        // record itself is not touched until Store.
        eMemo->setPlainText(QString::fromStdString(text));
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
        return false;
    }
    return true;
}

bool TMemoPage::SaveFile() {
    std::string path;
    if (!AskFile(true, "Textdatei (txt)|*.txt|Alle Dateien|*.*", "txt", path)) return false;
    try {
        // Saves what the editor shows, including changes not yet stored in the record.
        SaveLinesToFile(EditorLines(eMemo), path);
    } catch (const Exception& e) {
        ShowError(Variant(LangText(ltCannotSaveFile, "Datei kann nicht gesichert werden!") + " " + e.what()));
        return false;
    }
    return true;
}

// --- "Image" ---

TImagePage::TImagePage(QWidget* parent) : TToolPage(parent) {
    Image = new QLabel(this);
    Image->setMinimumSize(200, 150);
    Image->setAlignment(Qt::AlignCenter);
    cbZoom = new QCheckBox(QStringLiteral("Zoom / Page"), this);
    cbJpeg = new QCheckBox(QStringLiteral("Convert -> jpg"), this);
    eWidth = new QSpinBox(this);
    eHeight = new QSpinBox(this);
    eQuality = new QSpinBox(this);
    for (QSpinBox* s : {eWidth, eHeight}) {
        s->setRange(1, 10000);
        s->setValue(kDefaultPictureSize);
    }
    eQuality->setRange(1, 100);
    eQuality->setValue(kDefaultJpegQuality);
    btLoad = Button("&Laden..", this);
    btClear = Button("&Löschen", this);
    btSave = Button("&Speichern..", this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(Image, 0, 0, 1, 5);
    grid->addWidget(cbZoom, 1, 0);
    grid->addWidget(cbJpeg, 1, 1);
    grid->addWidget(eWidth, 1, 2);
    grid->addWidget(eHeight, 1, 3);
    grid->addWidget(eQuality, 1, 4);
    grid->addWidget(btLoad, 2, 0);
    grid->addWidget(btClear, 2, 1);
    grid->addWidget(btSave, 2, 2);
    // Zoom only stretches the picture inside the label; the stored picture and the size limits are
    // not affected.
    connect(cbZoom, &QCheckBox::toggled, Image, &QLabel::setScaledContents);
    connect(btLoad, &QPushButton::clicked, this, [this] { LoadFile(); });
    connect(btClear, &QPushButton::clicked, this, [this] { ClearPicture(); });
    connect(btSave, &QPushButton::clicked, this, [this] { SaveFile(); });
}

void TImagePage::Prepare(TDataSet& dataSet, const std::string& field) {
    DataSet = &dataSet;
    Field = field;
    ShowPicture();
}

// Reads the picture from the record again and sets Kind along the way, which SaveFile relies on.
// Without a dataset Kind is empty and the label is cleared.
void TImagePage::ShowPicture() {
    TPicture picture;
    Kind = DataSet ? BlobToPicture(*DataSet, Field, picture) : "";
    QImage image = PictureImage(picture);
    if (image.isNull())
        Image->clear();
    else
        Image->setPixmap(QPixmap::fromImage(image));
}

bool TImagePage::ConvertToJpeg(TPicture& picture) {
    // Pictures are stored as JPEG no larger than the given width and height,
    // keeping their proportions; smaller pictures keep their size.
    QImage image = PictureImage(picture);
    // With limits of 600 x 600, a picture of 1200 x 900 becomes 600 x 450, and one of 300 x 200
    // skips this block. One side over its limit is enough to scale.
    if (!image.isNull() && (image.width() > eWidth->value() || image.height() > eHeight->value())) {
        image = image.scaled(eWidth->value(), eHeight->value(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray bitmap;
        QBuffer buffer(&bitmap);
        buffer.open(QIODevice::WriteOnly);
        // The scaled image is handed on as an uncompressed bitmap, so JPEG loss occurs only once,
        // in ToJpeg, at the chosen quality.
        if (!image.save(&buffer, "BMP")) return false;
        picture.Graphic.assign(bitmap.begin(), bitmap.end());
        picture.Kind = "bmp";
    }
    return ToJpeg(picture, "", eQuality->value());
}

bool TImagePage::LoadFile() {
    std::string path;
    if (!DataSet || !AskFile(false, kPictureFilter, "jpg", path)) return false;
    TPicture picture;
    try {
        // A false result means the file is no picture and gets its own message; an exception
        // reports its own text. Both leave the record unchanged.
        if (!LoadPicture(picture, path)) {
            ShowError(Variant("Kein Bild: " + path));
            return false;
        }
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
        return false;
    }
    // The field takes bitmaps, JPEG images, metafiles and icons; other
    // picture kinds are stored as bitmaps.
    try {
        // The order matters: a PNG becomes a bitmap first and then, if the box is checked, a JPEG.
        // A failure in either step returns before PictureToBlob, so the field keeps its old
        // picture.
        if (!IsPictureKind(picture.Kind) && !ToBitmap(picture)) return false;
        if (cbJpeg->isChecked() && !ConvertToJpeg(picture)) return false;
    } catch (const Exception& e) {
        // A picture that cannot be converted is not stored at all.
        ShowError(Variant(std::string(e.what())));
        return false;
    }
    bool done = PictureToBlob(picture, *DataSet, Field);
    // Runs whether or not storing worked, so the label and Kind reflect the record and not the
    // chosen file.
    ShowPicture();
    return done;
}

bool TImagePage::ClearPicture() {
    if (!DataSet) return false;
    // Clearing stores a default-constructed picture through the same call that LoadFile uses.
    bool done = PictureToBlob(TPicture(), *DataSet, Field);
    ShowPicture();
    return done;
}

bool TImagePage::SaveFile() {
    std::string path;
    // An empty Kind ends the method before any dialog opens. Otherwise Kind serves as the default
    // extension, so a stored "jpg" picture is offered as a .jpg file.
    if (!DataSet || Kind.empty() || !AskFile(true, kPictureFilter, Kind, path)) return false;
    TPicture picture;
    // Takes the picture from the field again, so the file gets the stored picture and not the one
    // scaled for display.
    BlobToPicture(*DataSet, Field, picture);
    try {
        return SavePicture(picture, path);
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
        return false;
    }
}

// --- "Blob" ---

TBlobPage::TBlobPage(QWidget* parent) : TToolPage(parent) {
    lSize = new QLabel(this);
    lFile = new QLabel(this);
    lKind = new QLabel(this);
    btLoad = Button("&Laden..", this);
    btClear = Button("&Löschen", this);
    btSave = Button("&Speichern..", this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(lSize, 0, 0, 1, 3);
    grid->addWidget(lFile, 1, 0, 1, 3);
    grid->addWidget(lKind, 2, 0, 1, 3);
    grid->addWidget(btLoad, 3, 0);
    grid->addWidget(btClear, 3, 1);
    grid->addWidget(btSave, 3, 2);
    connect(btLoad, &QPushButton::clicked, this, [this] { LoadFile(); });
    connect(btClear, &QPushButton::clicked, this, [this] { ClearBlob(); });
    connect(btSave, &QPushButton::clicked, this, [this] { SaveFile(); });
}

void TBlobPage::Prepare(TDataSet& dataSet, const std::string& field) {
    DataSet = &dataSet;
    Field = field;
    // The name belongs to the field shown before, so it must not carry over to the new one.
    FileName.clear();
    ShowInfo();
}

// Size and kind are read from the field on each call, while the file name is only what the page
// remembers. Call this after each change to the field or to FileName.
void TBlobPage::ShowInfo() {
    int64_t size = DataSet ? BlobSize(*DataSet, Field) : 0;
    lSize->setText(QString::fromStdString("Size: " + std::to_string(size)));
    lFile->setText(QString::fromStdString(FileName));
    lKind->setText(QString::fromStdString(DataSet ? BlobKind(*DataSet, Field) : ""));
}

bool TBlobPage::LoadFile() {
    std::string path;
    if (!DataSet || !AskFile(false, "Alle Dateien|*.*", "", path)) return false;
    bool done = FileToBlob(*DataSet, Field, path);
    // Set before ShowInfo so that the label shows it; a failed load keeps the previous name.
    if (done) FileName = path;
    ShowInfo();
    return done;
}

bool TBlobPage::ClearBlob() {
    if (!DataSet) return false;
    // An empty path makes FileToBlob clear the field instead of reading a file.
    bool done = FileToBlob(*DataSet, Field, "");
    ShowInfo();
    return done;
}

bool TBlobPage::SaveFile() {
    std::string path;
    // The kind found in the data becomes the default extension of the save dialog.
    if (!DataSet || !AskFile(true, "Alle Dateien|*.*", BlobKind(*DataSet, Field), path)) return false;
    if (!BlobToFile(*DataSet, Field, path)) return false;
    // Reached only after the file was written, so neither the remembered name nor the message can
    // refer to a failed save.
    FileName = path;
    ShowMsg(Variant("\"" + path + "\" " + LangText(ltSaved, "gesichert")), "i");
    return true;
}

}  // namespace traxel
