/*
 * Shows an activity text, a clock and the lock keys in the main window's status bar. A timer calls
 * Tick once a second, which rewrites the clock and reads the key states afresh, so a key press can
 * take up to a second to show. Without X11 the key states remain unknown and their fields are
 * hidden.
 */
#include "app/gui/TMainStatusBar.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

#ifdef TRAXEL_HAVE_X11
#include <X11/XKBlib.h>
#endif

#include "platform/DateTime.h"
#include "platform/qt/QtUiServices.h"

namespace traxel {

namespace {

constexpr int kClockIntervalMs = 1000;

#ifdef TRAXEL_HAVE_X11
// Indicator bits of the core keyboard as X servers number them.
constexpr unsigned kCapsLockBit = 1u << 0;
constexpr unsigned kNumLockBit = 1u << 1;
constexpr unsigned kScrollLockBit = 1u << 2;
#endif

QLabel* Field(QStatusBar* bar, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), bar);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    bar->addPermanentWidget(label);
    return label;
}

// An unknown state hides the field instead of showing it as off; a known but inactive key is
// greyed.
void ShowState(QLabel* label, const TLockKeyStates& states, bool on) {
    label->setVisible(states.Known);
    label->setEnabled(on);
}

}  // namespace

// Minutes are written "nn" because "mm" already means the month.
std::string StatusBarDateTime() { return FormatDateTime("dd/mm/yy hh:nn:ss", Now()); }

TLockKeyStates ReadLockKeyStates() {
    TLockKeyStates states;
#ifdef TRAXEL_HAVE_X11
    // The interface is null when Qt runs on another platform, such as Wayland, and the states then
    // return with Known false.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) return states;
    unsigned int bits = 0;
    if (XkbGetIndicatorState(x11->display(), XkbUseCoreKbd, &bits) != 0) return states;
    states.Known = true;
    // Each key is one bit of the mask: a value of 3 means caps and num are on and scroll is off.
    states.Caps = bits & kCapsLockBit;
    states.Num = bits & kNumLockBit;
    states.Scroll = bits & kScrollLockBit;
#endif
    return states;
}

TMainStatusBar::TMainStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    activity_ = new QLabel(this);
    addWidget(activity_, 1);
    clock_ = Field(this, "");
    caps_ = Field(this, "CAPS");
    num_ = Field(this, "NUM");
    scroll_ = Field(this, "SCROLL");
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &TMainStatusBar::Tick);
    timer_->start(kClockIntervalMs);
    // Fills the fields at once; the timer's first signal comes only after a full interval. The
    // timer is a child of the bar and ends with it.
    Tick();
}

void TMainStatusBar::SetActivity(const std::string& text) { activity_->setText(ToQ(text)); }

void TMainStatusBar::Tick() {
    clock_->setText(ToQ(StatusBarDateTime()));
    const TLockKeyStates states = ReadLockKeyStates();
    ShowState(caps_, states, states.Caps);
    ShowState(num_, states, states.Num);
    ShowState(scroll_, states, states.Scroll);
}

}  // namespace traxel
