/*
 * Answers the input box without a user: ModalHook receives the prepared box, clicks a button and
 * returns the result, which decides whether the caller's value changes.
 */
#include "toolkit/inputquerybox1.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "ToolkitTestSupport.h"

using namespace traxel;
using namespace traxel::toolkittest;

namespace {

class InputQueryBoxDialog : public ToolkitTest {
protected:
    void TearDown() override {
        // The hook is static and would otherwise stay set for tests that run later.
        TInputQueryBox::ModalHook = nullptr;
        ToolkitTest::TearDown();
    }
};

TEST_F(InputQueryBoxDialog, OffersChoicesAndReturnsTheAnswerOnlyWhenConfirmed) {
    std::string value = "B";
    TInputQueryBox::ModalHook = [](TInputQueryBox& box) {
        EXPECT_EQ(box.windowTitle().toStdString(), "Traxel");
        EXPECT_EQ(box.lPrompt->text().toStdString(), "Produkt:");
        EXPECT_EQ(box.eValue->count(), 2);
        // The value passed in is preselected. Choosing index 0 and confirming turns "B" into "A".
        EXPECT_EQ(box.eValue->currentText().toStdString(), "B");
        box.eValue->setCurrentIndex(0);
        box.btOK->click();
        return box.result();
    };
    ASSERT_TRUE(InputQueryBox("Traxel", "Produkt:", value, {"A", "B"}));
    EXPECT_EQ(value, "A");
    TInputQueryBox::ModalHook = [](TInputQueryBox& box) {
        // The changed choice is followed by cancel, so the value must stay "A" from the first
        // call.
        box.eValue->setCurrentText("C");
        box.btCancel->click();
        return box.result();
    };
    EXPECT_FALSE(InputQueryBox("Traxel", "Produkt:", value, {"A", "B"}));
    EXPECT_EQ(value, "A");
}

}  // namespace
