#pragma once
// The main window's status bar: the current date and time, updated every
// second, the running table copy, and the Caps, Num and Scroll lock states
// where the desktop can tell them (X11 through its keyboard extension;
// elsewhere the three fields stay hidden).
#include <string>

#include <QStatusBar>

class QLabel;
class QTimer;

namespace traxel {

// Date and time as the status bar shows them: the pattern "dd/mm/yy
// hh:nn:ss" with the platform's date separator for "/".
std::string StatusBarDateTime();

struct TLockKeyStates {
    bool Known = false;
    bool Caps = false;
    bool Num = false;
    bool Scroll = false;
};
// The lock keys' states; Known is false where the desktop cannot tell.
TLockKeyStates ReadLockKeyStates();

class TMainStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TMainStatusBar(QWidget* parent = nullptr);
    void SetActivity(const std::string& text);
    // Reads the clock and the lock keys again (the timer calls it each second).
    void Tick();

    QLabel* DateTimeLabel() const { return clock_; }
    QLabel* ActivityLabel() const { return activity_; }

private:
    QLabel* activity_ = nullptr;
    QLabel* clock_ = nullptr;
    QLabel* caps_ = nullptr;
    QLabel* num_ = nullptr;
    QLabel* scroll_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace traxel
