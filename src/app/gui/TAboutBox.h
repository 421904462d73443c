#pragma once
// The information box: maker's lines, build number, program name with its
// version, homepage and support mail links, and the description memo.
#include <string>

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace traxel {

// Build tag shown as the number ("Nr. TRX-060830").
constexpr char kBuildTag[] = "TRX-060830";
// The memo's text: a line break, then the description.
constexpr char kAboutDescription[] = "\r\nZum konvertieren div. Datenbanken auf neue Versionen.";

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner = nullptr);
    ~TAboutBox() override;

    // Replaces the memo's lines.
    void SetMemoLines(const std::string& text);
    // Fills the labels from the settings and the texts; run on showing.
    void FillTexts();

    // Widgets the tests read.
    QLabel* ProgramLabel() const { return program_; }
    QLabel* NumberLabel() const { return number_; }
    QLabel* HomepageLabel() const { return homepage_; }
    QLabel* MailLabel() const { return mail_; }
    QPlainTextEdit* Memo() const { return memo_; }
    QLabel* MakerLabel() const { return maker_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* program_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* homepage_ = nullptr;
    QLabel* mail_ = nullptr;
    QLabel* maker_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
};

// The number text the box shows (the program entry sets the build tag).
std::string& AboutNumberText();
// The one information box of the program (set by the program entry).
TAboutBox*& AboutBoxInstance();
// Non-empty arguments replace the program caption and the number text;
// then the box is shown modally.
void AboutExec(const std::string& programCaption = "", const std::string& numberText = "");

}  // namespace traxel
