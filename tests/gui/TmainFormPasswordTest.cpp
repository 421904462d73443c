// An enciphered table converted through the window: the conversion asks for
// the table's password in the desktop's own input box, whose characters show
// as dots, once for the table; a cancelled box leaves the table out.
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>

#include "app/core/ConvertCommand.h"
#include "app/core/SampleWriter.h"
#include "app/core/TTableSource.h"
#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "app/gui/TmainForm.h"
#include "gui/ModalHelper.h"
#include "platform/TDataSet.h"
#include "platform/qt/QtUiServices.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// Declaration order matters: logic is built on dbm and form on logic, and destruction runs the
// other way round.
struct Window {
    Tdbm dbm;
    Tmain logic{dbm};
    TmainForm form{logic};
};

// Scripted for file choices and messages; the password box is the real one.
class PasswordBoxUi : public ScriptedUiServices {
public:
    // Counts the request, then passes it to the real Qt box; calls not overridden here stay with
    // the scripted base class.
    bool PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        ++Asked;
        return qt.PasswordQuery(caption, prompt, value);
    }
    int Asked = 0;
    QtUiServices qt;
};

int RecordCount(const std::string& file, const std::string& table, const std::string& password = "") {
    // Reading with the default empty password suits tables that are not enciphered.
    TTableSource source(file, table, password);
    return source.DataSet().RecordCount();
}

TEST(TmainFormPassword, AskedInAMaskedBoxOnceAndCancelLeavesTheTableOut) {
    const std::string password = "Geheim-42";
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "answered" : "cancelled");
        // Each round gets its own folder and sample, because converting replaces the main file.
        TempDir dir;
        SampleOptions options;
        options.Product = "ven";
        options.Folder = dir.Path();
        options.Records = 30;
        options.Encrypted = true;
        options.Password = password;
        const SampleResult sample = WriteSample(options);

        PasswordBoxUi ui;
        ScopedUi scope(ui);
        Window w;
        // The product has to be chosen first, since opening without one only produces an error
        // message.
        w.form.ProgList()->setCurrentRow(ProductRowOf("ven"));
        ui.OpenPaths.push_back(sample.MainFile);
        w.form.OpenButton()->click();
        QString seenTitle, seenLabel;
        // Starts as Normal, so the check for Password fails if no box was ever shown.
        QLineEdit::EchoMode seenEcho = QLineEdit::Normal;
        // Registered before the click, because the whole conversion, box included, runs inside
        // click().
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(box, nullptr);
            seenTitle = box->windowTitle();
            seenLabel = box->labelText();
            seenEcho = box->textEchoMode();
            if (answer) {
                box->setTextValue(QString::fromStdString(password));
                box->accept();
            } else {
                box->reject();
            }
        });
        w.form.ConvertButton()->click();

        EXPECT_EQ(ui.Asked, 1);
        EXPECT_EQ(seenEcho, QLineEdit::Password);
        EXPECT_EQ(seenTitle, QStringLiteral("Passwort"));
        EXPECT_TRUE(seenLabel.contains(QStringLiteral("Firma"))) << seenLabel.toStdString();
        ASSERT_FALSE(ui.Messages.empty());
        // The source survives under ".~c1" and still needs its password, whereas the converted
        // file below is read without one.
        const int before = RecordCount(sample.MainFile + ".~c1", "Firma", password);
        // Guards the comparison: 0 records before and after would prove nothing.
        ASSERT_GT(before, 0);
        if (answer) {
            EXPECT_EQ(ui.Messages.back().Text, "Datenbank konvertiert");
            EXPECT_EQ(RecordCount(sample.MainFile, "Firma"), before);
        } else {
            // Cancelling does not abort the run. It finishes with a message naming the table,
            // which exists in the new file but holds no records.
            EXPECT_EQ(ui.Messages.back().Text, "Datenbank konvertiert, mit Fehlern: Firma");
            EXPECT_EQ(RecordCount(sample.MainFile, "Firma"), 0);
        }
    }
}

}  // namespace
