#pragma once
// The selection box TInputQueryBox: a small modal dialog with a prompt and
// an editable list of choices. The caller fills the choices and the
// proposed value and reads the answer back.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace traxel {

class TInputQueryBox : public QDialog {
    Q_OBJECT
public:
    explicit TInputQueryBox(QWidget* parent = nullptr);

    // Shows the box; true when the user confirmed, value then holds the
    // answer. value holds the proposal on entry.
    bool Execute(const std::string& caption, const std::string& prompt, std::string& value,
                 const std::vector<std::string>& choices = {});

    QLabel* lPrompt;
    QComboBox* eValue;
    QPushButton *btOK, *btCancel;

    // Runs the box modally; tests replace it.
    static std::function<int(TInputQueryBox&)> ModalHook;
};

// The box with caption, prompt and choices; see TInputQueryBox::Execute.
bool InputQueryBox(const std::string& caption, const std::string& prompt, std::string& value,
                   const std::vector<std::string>& choices = {});

}  // namespace traxel
