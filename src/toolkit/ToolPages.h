#pragma once
// The pages of the tools dialog. Each page holds its controls (public, so
// the dialog and its tests can reach them), prepares itself for a dataset
// and runs its action on the dataset utilities. A page ends the dialog
// through Finish (true: confirmed).
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "datautil/BlobAccess.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace traxel {

class TDataSet;

class TToolPage : public QWidget {
    Q_OBJECT
public:
    explicit TToolPage(QWidget* parent = nullptr) : QWidget(parent) {}
    TDataSet* DataSet = nullptr;
    std::function<void(bool)> Finish;

protected:
    void Done(bool ok) {
        if (Finish) Finish(ok);
    }
};

// Fills a field combo with the entries of the field map whose fields belong
// to the type letters (a comma list; empty: every field), "*" first when
// asked.
void FillFieldCombo(QComboBox* combo, TDataSet& dataSet, const std::string& fieldMap, const std::string& letters,
                    bool withStar);
// Adds the combo's text to its own items unless it is empty or already
// there (letter case ignored).
void RememberText(QComboBox* combo);
std::string ComboText(const QComboBox* combo);

// "Suchen"
class TSearchPage : public TToolPage {
    Q_OBJECT
public:
    explicit TSearchPage(QWidget* parent = nullptr);
    void Prepare(TDataSet& dataSet, const std::string& fieldMap, const std::string& field);
    // direction 0 from the first record, 1 forward, -1 backward.
    bool RunSearch(int direction);
    QComboBox* eSuchFeld;
    QComboBox* eSuch;
    QCheckBox* cbExact;
    QPushButton *btSearch, *btPrior, *btNext, *btCancel;
};

// "Feld filtern"
class TFieldFilterPage : public TToolPage {
    Q_OBJECT
public:
    explicit TFieldFilterPage(QWidget* parent = nullptr);
    void Prepare(TDataSet& dataSet, const std::string& fieldMap, const std::string& field);
    bool Apply(bool extend);
    QComboBox *eField, *eOperator, *eValue;
    QPushButton *btSet, *btExtend, *btClear;
};

// "Filtern": three rows of field, operator and value; the filter text in
// the memo FilterStr, rebuilt on every change.
class TFilterPage : public TToolPage {
    Q_OBJECT
public:
    explicit TFilterPage(QWidget* parent = nullptr);
    void Prepare(TDataSet& dataSet, const std::string& fieldMap);
    void Rebuild();
    static constexpr int kRows = 3;
    QComboBox* eField[kRows];
    QComboBox* eOperator[kRows];
    QComboBox* eValue[kRows];
    QComboBox* eConnector[kRows];  // rows 2 and 3 ("or" preset); [0] unused
    QPlainTextEdit* FilterStr;
    QPushButton *btSet, *btClear;
    // Set when "Filter &aufheben" ended the page: the filter is to be off.
    bool Cleared = false;
};

// "Werte setzen"
class TSetValuesPage : public TToolPage {
    Q_OBJECT
public:
    explicit TSetValuesPage(QWidget* parent = nullptr);
    void Prepare(TDataSet& dataSet, const std::string& fieldMap);
    int Run();
    QComboBox *eField, *eValue;
    QPushButton* btOK;
};

// "Werte ersetzen"
class TReplaceValuesPage : public TToolPage {
    Q_OBJECT
public:
    explicit TReplaceValuesPage(QWidget* parent = nullptr);
    void Prepare(TDataSet& dataSet, const std::string& fieldMap);
    int Run();
    QComboBox *eField, *eOld, *eNew;
    QRadioButton *rbWhole, *rbPart;
    QPushButton* btOK;
};

// "Dokument": a fixed-pitch list of lines with print, copy and save.
class TDocumentPage : public TToolPage {
    Q_OBJECT
public:
    explicit TDocumentPage(QWidget* parent = nullptr);
    void SetLines(const std::vector<std::string>& lines, const std::string& title);
    std::vector<std::string> Lines() const;
    bool PrintDocument();
    void CopyDocument();
    bool SaveDocument();
    QListWidget* lDok;
    QLineEdit* eTitle;
    QPushButton *btPrint, *btCopy, *btSave;
};

// "Felder" (assignment): source names, target fields and the assigned pairs.
class TAssignPage : public TToolPage {
    Q_OBJECT
public:
    explicit TAssignPage(QWidget* parent = nullptr);
    // positional: the map renames the input's columns by position (import);
    // otherwise it lists the pairs (copy of a loaded table).
    void Prepare(const std::vector<std::string>& sources, const std::vector<std::string>& targets, bool positional);
    void AssignSelected();
    void RemoveSelected();
    void AssignEqualNames();
    std::string Map() const;
    QListWidget *lSource, *lTarget, *lAssigned;
    QPushButton *btAssign, *btRemove, *btAuto, *btOK;

private:
    std::vector<std::string> sources_;
    bool positional_ = true;
};

// "Felder" (selection): a check list of fields.
class TSelectPage : public TToolPage {
    Q_OBJECT
public:
    explicit TSelectPage(QWidget* parent = nullptr);
    void Prepare(TDataSet& dataSet, const std::string& fieldMap);
    std::string Selected() const;
    QListWidget* lFields;
    QPushButton *btAll, *btNone, *btOK;
};

// "Memo": an editor for a memo field.
class TMemoPage : public TToolPage {
    Q_OBJECT
public:
    explicit TMemoPage(QWidget* parent = nullptr);
    void Prepare(TDataSet& dataSet, const std::string& field);
    // Stores the editor's text into the field when it changed.
    bool Store();
    bool PrintMemo();
    bool LoadFile();
    bool SaveFile();
    QPlainTextEdit* eMemo;
    QPushButton *btPrint, *btLoad, *btClear, *btSave, *btOK;
    std::string Field;

private:
    std::string loaded_;
};

// "Image": shows a picture field, loads, clears and saves it.
class TImagePage : public TToolPage {
    Q_OBJECT
public:
    explicit TImagePage(QWidget* parent = nullptr);
    void Prepare(TDataSet& dataSet, const std::string& field);
    void ShowPicture();
    bool LoadFile();
    bool ClearPicture();
    bool SaveFile();
    // Scales the picture down to the width and height, then makes it JPEG.
    bool ConvertToJpeg(TPicture& picture);
    QLabel* Image;
    QCheckBox *cbZoom, *cbJpeg;
    QSpinBox *eWidth, *eHeight, *eQuality;
    QPushButton *btLoad, *btClear, *btSave;
    std::string Field;
    std::string Kind;  // kind of the shown content
};

// "Blob": size and kind of a BLOB field, load, clear and save.
class TBlobPage : public TToolPage {
    Q_OBJECT
public:
    explicit TBlobPage(QWidget* parent = nullptr);
    void Prepare(TDataSet& dataSet, const std::string& field);
    void ShowInfo();
    bool LoadFile();
    bool ClearBlob();
    bool SaveFile();
    QLabel *lSize, *lFile, *lKind;
    QPushButton *btLoad, *btClear, *btSave;
    std::string Field;
    std::string FileName;
};

}  // namespace traxel
