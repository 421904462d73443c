/*
 * Drives the pages of the tools dialog against a small client dataset and checks the return value
 * together with what became of the dataset. A test first stores a lambda in script and queues
 * answers and file paths in ui; the tool call then hands the dialog to that lambda through the
 * modal hook, so the clicks happen inside the call. When script is empty the hook rejects the
 * dialog. The tool is one shared instance, so a page can still hold what an earlier run in the
 * same test left there, and several tests build on that order.
 */
#include "toolkit/dbTool1.h"

#include <QImage>
#include <QLabel>
#include <QSpinBox>

#include "ToolkitTestSupport.h"
#include "datautil/DBMod.h"
#include "platform/OsFile.h"
#include "util/TextLists.h"

using namespace traxel;
using namespace traxel::toolkittest;

namespace {

class dbTool : public ToolkitTest {
protected:
    // Six records, positioned on the first: Nr 1 to 6, Name1 to Name6, Ort "Bern" for the odd
    // numbers and "Basel" for the even ones. The expected counts and positions below all follow
    // from this.
    std::unique_ptr<TClientDataSet> ds = People(6);
    TdbTool& tool = TdbTool::Instance();
    // Reads the current record, so it tells where the cursor stands.
    int Nr() { return ds->FieldByName("Nr").AsInteger(); }
};

TEST_F(dbTool, SearchFindsOrKeepsThePosition) {
    // Starting on record 2 makes a kept position and a found one distinguishable. The lower-case
    // "name5" has to match the stored "Name5", so this search ignores case.
    ds->Next();  // record 2
    script = [](TdbTool& t) {
        t.Suchen->eSuchFeld->setCurrentText("Name");
        t.Suchen->eSuch->setCurrentText("name5");
        t.Suchen->btSearch->click();
    };
    EXPECT_TRUE(tool.Search(*ds, ""));
    EXPECT_EQ(Nr(), 5);
    EXPECT_EQ(tool.Suchen->eSuchFeld->itemText(0).toStdString(), "*");
    EXPECT_EQ(tool.Suchen->eSuchFeld->findText("Daten"), -1);  // BLOBs are not searched
    // This script leaves the field box alone; the field comes in as the third argument of Search.
    // Ort holds just "Bern" and "Basel", so nothing can match.
    script = [](TdbTool& t) {
        t.Suchen->eSuch->setCurrentText("Zürich");
        t.Suchen->btNext->click();
    };
    EXPECT_FALSE(tool.Search(*ds, "", "Ort"));
    // A miss must put the cursor back where the search began, which is record 5 from the first
    // search and not record 1 or the end.
    EXPECT_EQ(Nr(), 5);
    EXPECT_EQ(ui.LastMessage(), "Nicht gefunden \"Zürich\"");
    EXPECT_EQ(ui.Messages.back().Type, TMsgDlgType::mtError);
    EXPECT_GE(tool.Suchen->eSuch->findText("Zürich"), 0);  // joined the history
}

TEST_F(dbTool, FieldFilterSetsExtendsAndClears) {
    struct Case {
        const char* op;
        const char* value;
        bool extend;
        const char* filter;
        int count;
    };
    // The second case builds on the filter the first one left, so their order matters. "=" on a
    // text field becomes a prefix match with a trailing %, while the integer value goes in without
    // quotes. Bern selects records 1, 3 and 5; adding [Nr] > 3 leaves record 5 alone.
    const Case cases[] = {{"=", "Bern", false, "[Ort] like 'Bern%'", 3},
                          {">", "3", true, "[Ort] like 'Bern%' and [Nr] > 3", 1}};
    for (const Case& c : cases) {
        // Capturing c by reference works because the script runs inside the FieldFilter call of
        // the same pass, and it is replaced right after the loop.
        script = [&c](TdbTool& t) {
            t.FeldFiltern->eField->setCurrentText(c.extend ? "Nr" : "Ort");
            t.FeldFiltern->eOperator->setCurrentText(c.op);
            t.FeldFiltern->eValue->setCurrentText(c.value);
            (c.extend ? t.FeldFiltern->btExtend : t.FeldFiltern->btSet)->click();
        };
        EXPECT_TRUE(tool.FieldFilter(*ds, ""));
        EXPECT_EQ(ds->Filter(), c.filter);
        EXPECT_EQ(ds->RecordCount(), c.count);
    }
    script = [](TdbTool& t) { t.FeldFiltern->btClear->click(); };
    // Clearing counts as an accepted dialog, so the result is true although no filter remains.
    EXPECT_TRUE(tool.FieldFilter(*ds, ""));
    EXPECT_FALSE(ds->Filtered());
}

TEST_F(dbTool, FilterPageBuildsThreeRows) {
    script = [](TdbTool& t) {
        TFilterPage* p = t.Filtern;
        p->eField[0]->setCurrentText("Ort");
        p->eValue[0]->setCurrentText("Basel");
        p->eField[1]->setCurrentText("Nr");
        p->eOperator[1]->setCurrentText(">=");
        p->eValue[1]->setCurrentText("5");
        // The connector at index 1 stands between rows 0 and 1. The one for row 2 is not touched
        // and comes out as "or" in the expected text, just as the untouched operators come out as
        // "like".
        p->eConnector[1]->setCurrentText("and");
        p->eField[2]->setCurrentText("Name");
        p->eValue[2]->setCurrentText("Name1");
        p->btSet->click();
    };
    std::string text;
    ASSERT_TRUE(tool.Filter(*ds, "", text));
    // This page puts no % after the value, unlike the field filter page, and the blank at the end
    // belongs to the expected text.
    EXPECT_EQ(text, "[Ort] like 'Basel' and [Nr] >= 5 or [Name] like 'Name1' ");
    script = [](TdbTool& t) { t.Filtern->btClear->click(); };
    ASSERT_TRUE(tool.Filter(*ds, "", text));
    // An empty text with a true result means "remove the filter", which a caller must tell apart
    // from a cancelled dialog.
    EXPECT_EQ(text, "");
}

TEST_F(dbTool, SetValuesOnlyAfterYes) {
    // Both runs do the same clicks, so the queued answer alone decides whether the values are
    // written.
    auto run = [this] {
        script = [](TdbTool& t) {
            t.WerteSetzen->eField->setCurrentText("Ort");
            t.WerteSetzen->eValue->setCurrentText("Thun");
            t.WerteSetzen->btOK->click();
        };
        return tool.SetValues(*ds, "");
    };
    ui.Answers = {mrNo};
    EXPECT_FALSE(run());
    EXPECT_EQ(ui.LastMessage(), "Werte für alle gefilterte Datensätze setzen?");
    // After No the current record must still hold its old value, even though OK was clicked on the
    // page.
    EXPECT_EQ(ds->FieldByName("Ort").AsString(), "Bern");
    ui.Answers = {mrYes};
    EXPECT_TRUE(run());
    // Going back to the start makes the loop cover all six records wherever the run left the
    // cursor.
    ds->First();
    while (!ds->Eof()) {
        EXPECT_EQ(ds->FieldByName("Ort").AsString(), "Thun");
        ds->Next();
    }
}

TEST_F(dbTool, ReplaceValuesWholeOrPart) {
    struct Case {
        bool part;
        const char* find;
        const char* expected;  // record 1's Name afterwards
    };
    // The cases run in order on the same data. Whole mode with "Name" leaves "Name1" alone because
    // the full value differs, part mode turns it into "N1", and whole mode then finds exactly "N1"
    // and writes "Eins". The first case still returns true although record 1 did not change.
    const Case cases[] = {{false, "Name", "Name1"}, {true, "Name", "N1"}, {false, "N1", "Eins"}};
    for (const Case& c : cases) {
        // Each pass queues a Yes of its own for the confirmation.
        ui.Answers = {mrYes};
        script = [&c](TdbTool& t) {
            t.WerteErsetzen->eField->setCurrentText("Name");
            t.WerteErsetzen->eOld->setCurrentText(c.find);
            t.WerteErsetzen->eNew->setCurrentText(c.part ? "N" : "Eins");
            (c.part ? t.WerteErsetzen->rbPart : t.WerteErsetzen->rbWhole)->setChecked(true);
            t.WerteErsetzen->btOK->click();
        };
        EXPECT_TRUE(tool.ReplaceValues(*ds, ""));
        ds->First();
        EXPECT_EQ(ds->FieldByName("Name").AsString(), c.expected);
    }
}

TEST_F(dbTool, DocumentKindsPrintCopyAndSave) {
    struct Case {
        const char* kind;
        const char* first;
        // Zero means the number of lines is not checked; the closing HTML line is checked instead.
        size_t lines;
    };
    const Case cases[] = {{"csv", "Nr;Name", 3}, {"htmltab", "<html><body>", 0}, {"err", "x", 1}};
    // The "err" kind takes its lines from this list and not from the dataset, hence one line "x".
    tool.ErrList = {"x"};
    // The filter leaves records 1 and 2, so the csv has a header and two data lines, three in all.
    ds->SetFilter("[Nr] <= 2");
    ds->SetFiltered(true);
    for (const Case& c : cases) {
        // No script is set, so the hook rejects the dialog and Document returns false. The lines
        // must be there all the same.
        EXPECT_FALSE(tool.Document(ds.get(), c.kind, "T", "Nr,Name"));
        std::vector<std::string> lines = tool.Dokument->Lines();
        ASSERT_FALSE(lines.empty()) << c.kind;
        EXPECT_EQ(lines.front(), c.first) << c.kind;
        if (c.lines) {
            EXPECT_EQ(lines.size(), c.lines) << c.kind;
        } else {
            EXPECT_EQ(lines.back(), "</body></html>");
        }
    }
    // The loop ended with the "err" document, so the csv is built again before it is printed,
    // copied and saved.
    tool.Document(ds.get(), "csv", "Titel", "Nr,Name");
    ui.Answers = {mrYes};
    EXPECT_TRUE(tool.Dokument->PrintDocument());
    // Index 0 also shows that none of the Document calls above put up a message.
    EXPECT_EQ(ui.Messages.at(0).Text, "3 Zeilen drucken?");
    ASSERT_EQ(ui.Printed.size(), 1u);
    tool.Dokument->CopyDocument();
    // Each line ends with a line feed, the last one included.
    EXPECT_EQ(ui.Clipboard, "Nr;Name\n1;Name1\n2;Name2\n");
    EXPECT_EQ(ui.LastMessage(), "Kopiert");
    TempDir dir;
    ui.SavePaths = {dir.Path() + "/d.txt"};
    EXPECT_TRUE(tool.Dokument->SaveDocument());
    EXPECT_EQ(LoadLinesFromFile(dir.Path() + "/d.txt").size(), 3u);
}

TEST_F(dbTool, AssignmentWithoutCommonNamesImportsNoColumn) {
    // Neither Vorname nor Strasse is a field of the dataset, so the automatic assignment finds no
    // pair. OK still accepts the empty assignment.
    script = [](TdbTool& t) {
        t.FelderZuordnen->btAuto->click();
        t.FelderZuordnen->btOK->click();
    };
    ASSERT_TRUE(tool.FieldAssignment("Vorname;Strasse", *ds, ""));
    EXPECT_EQ(tool.FelderZuordnen->lAssigned->count(), 0);
    // With nothing assigned, the data line must not add an empty record: the result is 0 and the
    // count stays 6.
    EXPECT_EQ(ImportLines({"Vorname;Strasse", "Hans;Weg 1"}, *ds, tool.AssignedMap), 0);
    EXPECT_EQ(ds->RecordCount(), 6);
    // A pair can be removed again.
    script = [](TdbTool& t) {
        t.FelderZuordnen->lSource->setCurrentRow(0);
        t.FelderZuordnen->lTarget->setCurrentRow(1);
        t.FelderZuordnen->btAssign->click();
        t.FelderZuordnen->lAssigned->setCurrentRow(0);
        t.FelderZuordnen->btRemove->click();
        t.FelderZuordnen->btOK->click();
    };
    ASSERT_TRUE(tool.FieldAssignment("Vorname", *ds, ""));
    // After the only pair is removed the map is a lone comma, not an empty string.
    EXPECT_EQ(tool.AssignedMap, ",");
    // The header "Name" does match a field here, yet nothing is imported: the map decides, and
    // names are not matched behind its back.
    EXPECT_EQ(ImportLines({"Name", "Hans"}, *ds, tool.AssignedMap), 0);
}

TEST_F(dbTool, FieldSelectionReturnsTheCheckedNames) {
    std::string selected;
    script = [](TdbTool& t) {
        // Item 0 is Nr, the first name of the preset list; the remaining names keep their order.
        t.FelderWaehlen->lFields->item(0)->setCheckState(Qt::Unchecked);
        t.FelderWaehlen->btOK->click();
    };
    ASSERT_TRUE(tool.FieldSelection(*ds, "Nr,Name,Ort", selected));
    EXPECT_EQ(selected, "Name,Ort");
    script = [](TdbTool& t) {
        t.FelderWaehlen->btNone->click();
        t.FelderWaehlen->btOK->click();
    };
    EXPECT_FALSE(tool.FieldSelection(*ds, "", selected));  // nothing checked is no selection
}

TEST_F(dbTool, MemoEditorStoresTheText) {
    script = [](TdbTool& t) {
        t.Memo->eMemo->setPlainText("Zeile 1\nZeile 2");
        t.Memo->btOK->click();
    };
    ASSERT_TRUE(tool.MemoEditor(*ds, "Notiz"));
    // The editor leaves the record in edit state and the test posts it. Being back in browse state
    // is also what lets the last check show that no new edit began.
    ds->Post();
    // The widget works with \n, the field stores \r\n. The second run expects \n again, so the
    // conversion has to go both ways or unchanged text would look edited.
    EXPECT_EQ(ds->FieldByName("Notiz").AsString(), "Zeile 1\r\nZeile 2");
    script = [](TdbTool& t) {
        EXPECT_EQ(t.Memo->eMemo->toPlainText().toStdString(), "Zeile 1\nZeile 2");
        t.Memo->btOK->click();
    };
    ASSERT_TRUE(tool.MemoEditor(*ds, "Notiz"));
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);  // unchanged text: no edit
}

TEST_F(dbTool, BlobEditorLoadsSavesAndClears) {
    TempDir dir;
    std::string in = dir.Path() + "/in.pdf", out = dir.Path() + "/out.pdf";
    {
        // The inner block ends the life of f before the dialog reads the same path.
        OsFile f(in, OpenMode::Create);
        std::string pdf = "%PDF-1.4 test content";
        f.WriteAt(0, pdf.data(), pdf.size());
    }
    ui.OpenPaths = {in};
    ui.SavePaths = {out};
    script = [](TdbTool& t) {
        t.Blob->btLoad->click();
        // The 21 is the length of the test string written above, and the saved copy must have the
        // same size.
        EXPECT_EQ(t.Blob->lSize->text().toStdString(), "Size: 21");
        EXPECT_EQ(t.Blob->lKind->text().toStdString(), "pdf");
        t.Blob->btSave->click();
    };
    tool.BlobEditor(*ds, "Daten");
    EXPECT_EQ(OsFile(out, OpenMode::ReadOnly).Size(), 21u);
    EXPECT_EQ(ui.LastMessage(), "\"" + out + "\" gesichert");
    // No OK click follows: the clear button alone empties the field.
    script = [](TdbTool& t) { t.Blob->btClear->click(); };
    tool.BlobEditor(*ds, "Daten");
    EXPECT_TRUE(ds->FieldByName("Daten").IsNull());
}

TEST_F(dbTool, ImageEditorStoresPicturesAsJpegWithinTheGivenSize) {
    TempDir dir;
    std::string bmp = dir.Path() + "/p.bmp", png = dir.Path() + "/p.png", out = dir.Path() + "/out.jpg";
    QImage image(800, 400, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(bmp), "BMP"));
    ASSERT_TRUE(image.save(QString::fromStdString(png), "PNG"));
    // The paths are used in this order: the PNG for the first load with the JPEG box off, the BMP
    // for the second with it on.
    ui.OpenPaths = {png, bmp};
    ui.SavePaths = {out};
    script = [](TdbTool& t) {
        t.Bild->cbJpeg->setChecked(false);
        t.Bild->btLoad->click();
        EXPECT_EQ(t.Bild->Kind, "bmp");  // a PNG picture is kept as a bitmap
        t.Bild->cbJpeg->setChecked(true);
        t.Bild->btLoad->click();
        t.Bild->btSave->click();
    };
    tool.ImageEditor(*ds, "Daten");
    EXPECT_EQ(tool.Bild->Kind, "jpg");
    QImage stored;
    Bytes bytes = ds->FieldByName("Daten").SaveToBytes();
    ASSERT_TRUE(stored.loadFromData(bytes.data(), int(bytes.size())));
    // The 800 x 400 picture is scaled by 0.75 on both sides, so the 2:1 ratio stays.
    EXPECT_EQ(stored.width(), 600);
    EXPECT_EQ(stored.height(), 300);
    EXPECT_FALSE(tool.Bild->Image->pixmap().isNull());
    // Saving writes the stored, already scaled JPEG and not the file that was loaded.
    EXPECT_EQ(OsFile(out, OpenMode::ReadOnly).Size(), bytes.size());
    script = [](TdbTool& t) { t.Bild->btClear->click(); };
    tool.ImageEditor(*ds, "Daten");
    EXPECT_TRUE(ds->FieldByName("Daten").IsNull());
    // Clearing has to empty the preview as well as the field.
    EXPECT_TRUE(tool.Bild->Image->pixmap().isNull());
}

}  // namespace
