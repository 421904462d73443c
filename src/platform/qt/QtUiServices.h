#pragma once
// The desktop implementation of the UI services on Qt Widgets. Message
// boxes carry the German captions and button texts of the classic dialogs,
// file dialogs take filters in the "Description|Mask|..." form, printing
// goes to the default printer (or, when set, into a PDF file), and the wait
// window is a progress dialog with a cancel button.
#include <memory>
#include <string>

#include <QString>
#include <QUrl>

#include "platform/UiServices.h"

class QMessageBox;
class QProgressDialog;
class QWidget;

namespace traxel {

class QtUiServices : public UiServices {
public:
    QtUiServices();
    ~QtUiServices() override;

    int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool OpenDialog(const FileDialogRequest& request, std::string& path) override;
    bool SaveDialog(const FileDialogRequest& request, std::string& path) override;
    std::string ClipboardText() override;
    void SetClipboardText(const std::string& text) override;
    bool ShellOpen(const std::string& target) override;
    bool Print(const PrintJob& job) override;
    void ProcessMessages() override;
    void BeginWait(const std::string& caption, int maximum) override;
    bool StepWait(int position, const std::string& text = "") override;
    void EndWait() override;

    // When not empty, print jobs are written into this PDF file instead of
    // going to the default printer (for print previews and tests).
    std::string PrintToPdf;
    // Window that owns the dialogs (the main window once it exists).
    QWidget* DialogParent = nullptr;

private:
    std::unique_ptr<QProgressDialog> wait_;
};

// Builds the message box MessageDlg shows: caption by type, "OK", "&Ja",
// "&Nein", ... as button texts, CR LF turned into plain line breaks.
std::unique_ptr<QMessageBox> CreateMessageBox(const std::string& text, TMsgDlgType type, unsigned buttons,
                                              QWidget* parent = nullptr);
// The modal result of a message box button (mrNone for another button).
int MessageBoxResult(const QMessageBox& box);

// "Tessera (*.tsrd)|*.tsrd|*.*|*.*" in the Qt form "Tessera (*.tsrd) (*.tsrd);;*.* (*)".
// A mask "*.*" means every file; masks separated by ";" are listed with blanks.
QString QtFileFilter(const std::string& filter);

// The address ShellOpen hands to the desktop: web and mail addresses as
// they are, anything else as a local file. Invalid for an empty target.
QUrl ShellTargetUrl(const std::string& target);

// While a modal dialog runs inside a long operation that shows the wait
// cursor, the dialog gets the normal arrow.
class TNormalCursor {
public:
    TNormalCursor();
    ~TNormalCursor();
    TNormalCursor(const TNormalCursor&) = delete;
    TNormalCursor& operator=(const TNormalCursor&) = delete;
};

// UTF-8 text from and to Qt's strings.
inline QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string FromQ(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace traxel
