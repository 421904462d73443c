// File dialogs, clipboard, shell open, the message pump and the wait window
// of the Qt UI services.
#include "platform/qt/QtUiServices.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QProgressDialog>
#include <QStringList>

namespace traxel {

namespace {

// A mask "*.*" matches every name on the classic platform, also names
// without a dot; the Qt form of that is "*".
QString QtMasks(const std::string& masks) {
    QStringList out;
    for (const QString& m : ToQ(masks).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString mask = m.trimmed();
        out << (mask == QStringLiteral("*.*") ? QStringLiteral("*") : mask);
    }
    return out.join(QLatin1Char(' '));
}

QFileDialog* PrepareDialog(QFileDialog& dialog, const FileDialogRequest& request) {
    if (!request.Title.empty()) dialog.setWindowTitle(ToQ(request.Title));
    if (!request.Filter.empty()) dialog.setNameFilter(QtFileFilter(request.Filter));
    if (!request.InitialDir.empty()) dialog.setDirectory(ToQ(request.InitialDir));
    if (!request.FileName.empty()) dialog.selectFile(ToQ(request.FileName));
    if (!request.DefaultExt.empty()) dialog.setDefaultSuffix(ToQ(request.DefaultExt));
    return &dialog;
}

bool RunDialog(QFileDialog& dialog, std::string& path) {
    TNormalCursor arrow;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = FromQ(dialog.selectedFiles().first());
    return true;
}

}  // namespace

QString QtFileFilter(const std::string& filter) {
    QStringList parts = ToQ(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << parts[i] + QStringLiteral(" (") + QtMasks(FromQ(parts[i + 1])) + QLatin1Char(')');
    return entries.join(QStringLiteral(";;"));
}

QUrl ShellTargetUrl(const std::string& target) {
    if (target.empty()) return QUrl();
    QString text = ToQ(target);
    // Web and mail addresses go to the browser or mail program as they are
    // (already escaped by the caller); everything else names a local file.
    static const char* const kSchemes[] = {"http:", "https:", "mailto:", "ftp:", "file:"};
    for (const char* scheme : kSchemes)
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return QUrl(text, QUrl::TolerantMode);
    return QUrl::fromLocalFile(text);
}

TNormalCursor::TNormalCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
TNormalCursor::~TNormalCursor() { QApplication::restoreOverrideCursor(); }

QtUiServices::QtUiServices() = default;
QtUiServices::~QtUiServices() = default;

bool QtUiServices::OpenDialog(const FileDialogRequest& request, std::string& path) {
    QFileDialog dialog(DialogParent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    PrepareDialog(dialog, request);
    return RunDialog(dialog, path);
}

bool QtUiServices::SaveDialog(const FileDialogRequest& request, std::string& path) {
    QFileDialog dialog(DialogParent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    PrepareDialog(dialog, request);
    return RunDialog(dialog, path);
}

std::string QtUiServices::ClipboardText() { return FromQ(QGuiApplication::clipboard()->text()); }

void QtUiServices::SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(ToQ(text)); }

bool QtUiServices::ShellOpen(const std::string& target) {
    QUrl url = ShellTargetUrl(target);
    // The address goes to the desktop's opener as one URL, never through a
    // command shell, so its text cannot become a command.
    return url.isValid() && QDesktopServices::openUrl(url);
}

void QtUiServices::ProcessMessages() {
    // Paint and timer events only: input stays blocked while a synchronous
    // run is in progress.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtUiServices::BeginWait(const std::string& caption, int maximum) {
    wait_ = std::make_unique<QProgressDialog>(ToQ(caption), QStringLiteral("Abbrechen"), 0, maximum > 0 ? maximum : 0,
                                              DialogParent);
    wait_->setWindowTitle(ToQ(caption));
    wait_->setWindowModality(Qt::ApplicationModal);
    wait_->setMinimumDuration(0);
    wait_->setAutoClose(false);
    wait_->setAutoReset(false);
    wait_->setValue(0);
    wait_->show();
    QCoreApplication::processEvents();
}

bool QtUiServices::StepWait(int position, const std::string& text) {
    if (!wait_) return true;
    if (!text.empty()) wait_->setLabelText(ToQ(text));
    if (position > wait_->maximum()) wait_->setMaximum(position);
    wait_->setValue(position);
    // The dialog is modal: only its cancel button takes input.
    QCoreApplication::processEvents();
    return !wait_->wasCanceled();
}

void QtUiServices::EndWait() { wait_.reset(); }

}  // namespace traxel
