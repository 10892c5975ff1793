#include "app/app_lock_screen.h"

#include "app/app_lock_texts.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/security/app_lock_provider.h"
#include "core/security/app_lock_service.h"
#include "core/utils/number_format.h"
#include "core/validation/persian_digits.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/tap_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono;
using namespace std::chrono_literals;

QString LockTexts::retryWait(milliseconds remaining) {
    const qint64 seconds = (remaining.count() + 999) / 1000;
    const QString amount = seconds <= 120
                               ? toPersianNumeral(QString::number(seconds)) + QStringLiteral(" ثانیه")
                               : toPersianNumeral(QString::number((seconds + 59) / 60)) + QStringLiteral(" دقیقه");
    return QStringLiteral("تلاش‌های نادرست زیاد بود. ") + amount + QStringLiteral(" دیگر دوباره تلاش کنید.");
}

namespace {

// The pad at most as wide as a phone.
constexpr int kLockPadMaxWidth = 320;
// The reason the lock gives, in lines a wide window does not stretch past easy reading.
constexpr int kLockReasonMaxWidth = 440;

constexpr QRgb kSurface = 0xFF1A3C5E;
constexpr QRgb kErrorRed = 0xFFE74C3C;

QColor whiteAt(qreal opacity) {
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

StyledText *centredText(const QString &text, qreal size, int weight, const QColor &color) {
    TextStyle style;
    style.fontSize = size;
    style.weight = weight;
    style.color = color;
    auto *label = new StyledText(text, style);
    label->setMaxLines(0);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// The PIN dots: one 14 px circle per digit with 8 px on either side, filled from the left.
class PinDots : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int length READ length)
    Q_PROPERTY(int filled READ filled)
public:
    using QWidget::QWidget;

    void setState(int length, int filled) {
        if (length == m_length && filled == m_filled) return;
        m_length = length;
        m_filled = filled;
        updateGeometry();
        update();
    }
    int length() const { return m_length; }
    int filled() const { return m_filled; }
    QSize sizeHint() const override { return QSize(m_length * 30, 14); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal left = (width() - m_length * 30) / 2.0;
        for (int i = 0; i < m_length; ++i) {
            const QRectF dot(left + i * 30 + 8 + 0.5, (height() - 14) / 2.0 + 0.5, 13, 13);
            p.setPen(QPen(whiteAt(0.54), 1));
            p.setBrush(i < m_filled ? QColor(Qt::white) : whiteAt(0.25));
            p.drawEllipse(dot);
        }
    }

private:
    int m_length = 6;
    int m_filled = 0;
};

// A round button of the lock screen, `side` px across, with the kit's focus ring.
class LockButton : public TapButton {
    Q_OBJECT
public:
    explicit LockButton(int side, QWidget *parent = nullptr) : TapButton(parent) { setFixedSize(side, side); }

protected:
    void paintFocus(QPainter &p) const {
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), width() / 2.0);
    }
};

// A key of the number pad: a 72 px circle, white at 12 % (5 % while disabled), with an ink
// circle while pressed; a digit in 18 px semi-bold white or the backspace icon.
class PadKey : public LockButton {
    Q_OBJECT
public:
    // The backspace key's text ("⌫") is its name; it shows an icon.
    PadKey(const QString &label, bool backspace, QWidget *parent = nullptr)
        : LockButton(72, parent), m_backspace(backspace) {
        setText(backspace ? label : toPersianNumeral(label));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(whiteAt(isEnabled() ? 0.12 : 0.05));
        p.drawEllipse(rect());
        if (isDown()) {
            p.setBrush(whiteAt(0.14));
            p.drawEllipse(rect());
        }
        if (m_backspace) {
            paintIcon(p, rect(), AppIcon::named(QStringLiteral("backspace_outlined")), 26, whiteAt(0.7),
                      Qt::LeftToRight);
        } else {
            TextStyle style;
            style.fontSize = 18;
            style.weight = 600;
            p.setFont(style.font());
            p.setPen(Qt::white);
            p.drawText(rect(), Qt::AlignCenter, text());
        }
        paintFocus(p);
    }

private:
    bool m_backspace;
};

// A text button of the lock screen: a pill 48 px high, white at 12 % (5 % while disabled or
// working), its label in 16 px semi-bold white, with the kit's focus ring.
class LockTextButton : public TapButton {
    Q_OBJECT
public:
    explicit LockTextButton(const QString &label, QWidget *parent = nullptr) : TapButton(parent) {
        setFixedHeight(48);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(28, 0, 28, 0);
        TextStyle style;
        style.fontSize = 16;
        style.weight = 600;
        style.color = Qt::white;
        auto *text = new StyledText(label, style);
        text->setAlignment(Qt::AlignCenter);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text);
    }

    // Announced as busy and drawn dimmed; its owner ignores presses meanwhile.
    void setWorking(bool working) {
        if (working == m_working) return;
        m_working = working;
        KitAccessibility::setBusy(this, working);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(whiteAt(!isEnabled() || m_working ? 0.05 : isDown() ? 0.26 : 0.12));
        const qreal radius = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), radius, radius);
        if (hasFocus()) KitAccessibility::paintFocusRing(p, QRectF(rect()), radius);
    }

private:
    bool m_working = false;
};

// The fingerprint button: a 48 px white icon in a 64 px square.
class FingerprintButton : public LockButton {
    Q_OBJECT
public:
    // Icon-only: its tooltip is its name.
    explicit FingerprintButton(QWidget *parent = nullptr) : LockButton(64, parent) {
        setToolTip(LockTexts::biometricTooltip);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(whiteAt(0.12));
            p.drawEllipse(rect());
        }
        paintIcon(p, rect(), AppIcon::named(QStringLiteral("fingerprint")), 48,
                  isEnabled() ? QColor(Qt::white) : whiteAt(0.38), Qt::LeftToRight);
        paintFocus(p);
    }
};

} // namespace

AppLockScreen::AppLockScreen(std::shared_ptr<AppLockNotifier> lock, QWidget *parent)
    : QWidget(parent), m_lock(std::move(lock)), m_storageUnavailable(m_lock->state().storageUnavailable) {
    setObjectName(QStringLiteral("appLockScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // It holds the focus while nothing on it has it, but is no Tab stop of its own.
    setFocusPolicy(Qt::ClickFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    column->addSpacing(48);
    auto *icon = new IconView(AppIcon::named(QStringLiteral("lock_rounded")), 56, whiteAt(0.9));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *title = centredText(LockTexts::title, 16, 700, Qt::white);
    title->setObjectName(QStringLiteral("lockTitle"));
    column->addWidget(title);
    column->addSpacing(8);
    m_prompt = centredText(LockTexts::prompt, 14, 400, whiteAt(0.75));
    m_prompt->setObjectName(QStringLiteral("lockPrompt"));
    column->addWidget(m_prompt);
    m_reason = centredText(LockTexts::storageUnavailable, 14, 400, whiteAt(0.9));
    m_reason->setObjectName(QStringLiteral("lockReason"));
    m_reason->setMaximumWidth(kLockReasonMaxWidth);
    // In the middle between two stretches: a row's layout asks the text for its height at
    // the width it gets, where an alignment in the column would keep it to one line's height.
    auto *reasonRow = new QHBoxLayout;
    reasonRow->setContentsMargins(0, 0, 0, 0);
    reasonRow->addStretch(1);
    reasonRow->addWidget(m_reason, 100);
    reasonRow->addStretch(1);
    column->addLayout(reasonRow);
    column->addSpacing(32);
    auto *dots = new PinDots;
    dots->setObjectName(QStringLiteral("pinDots"));
    KitAccessibility::setDecorative(dots);
    m_dots = dots;
    column->addWidget(dots, 0, Qt::AlignHCenter);
    m_retryButton = new LockTextButton(LockTexts::retry);
    m_retryButton->setObjectName(QStringLiteral("lockRetry"));
    connect(m_retryButton, &QAbstractButton::clicked, this, [this] { retry(); });
    column->addWidget(m_retryButton, 0, Qt::AlignHCenter);
    m_errorGap = new QWidget;
    m_errorGap->setFixedHeight(12);
    column->addWidget(m_errorGap);
    m_errorLabel = centredText(QString(), 12, 700, QColor::fromRgba(kErrorRed));
    m_errorLabel->setObjectName(QStringLiteral("pinError"));
    column->addWidget(m_errorLabel);
    m_waitLabel = centredText(QString(), 12, 400, whiteAt(0.75));
    m_waitLabel->setObjectName(QStringLiteral("pinWait"));
    m_waitLabel->setContentsMargins(0, 6, 0, 0);
    column->addWidget(m_waitLabel);
    column->addStretch(1);

    // The pad reads left to right whatever the page's direction, at a phone's width in the
    // middle of a wide window.
    auto *pad = new QWidget;
    m_pad = pad;
    pad->setObjectName(QStringLiteral("numPad"));
    pad->setLayoutDirection(Qt::LeftToRight);
    pad->setMaximumWidth(kLockPadMaxWidth);
    auto *rows = new QVBoxLayout(pad);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QList<QStringList> keys = {
        {"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"", "0", LockTexts::backspace}};
    for (const QStringList &labels : keys) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(0);
        row->addStretch(1);
        for (const QString &label : labels) {
            if (label.isEmpty()) {
                row->addSpacing(72);
            } else {
                const bool isBackspace = label == LockTexts::backspace;
                auto *key = new PadKey(label, isBackspace);
                key->setObjectName(isBackspace ? QStringLiteral("pinBackspace") : QStringLiteral("pinKey_") + label);
                if (isBackspace)
                    connect(key, &QAbstractButton::clicked, this, [this] { backspace(); });
                else
                    connect(key, &QAbstractButton::clicked, this, [this, label] { appendDigit(label); });
                m_keys.append(key);
                row->addWidget(key);
            }
            row->addStretch(1);
        }
        rows->addLayout(row);
    }
    m_biometricGap = new QWidget;
    m_biometricGap->setFixedHeight(16);
    rows->addWidget(m_biometricGap);
    m_biometricButton = new FingerprintButton;
    m_biometricButton->setObjectName(QStringLiteral("biometricButton"));
    connect(m_biometricButton, &QAbstractButton::clicked, this, [this] { startBiometric(); });
    rows->addWidget(m_biometricButton, 0, Qt::AlignHCenter);
    rows->addSpacing(24);
    column->addWidget(pad, 0, Qt::AlignHCenter);
    connect(m_lock.get(), &NotifierBase::changed, this, &AppLockScreen::followLock);
    refresh();
}

AppLockScreen::~AppLockScreen() = default;

void AppLockScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kSurface));
}

void AppLockScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    // After the first frame, unless the storage they come from could not be read.
    QPointer<AppLockScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_storageUnavailable) self->startLoads();
    });
}

void AppLockScreen::startLoads() {
    if (m_loadsStarted) return;
    m_loadsStarted = true;
    // The biometric setting, then the PIN's length (neither waits for the other), and a wait
    // left from wrong entries before.
    QPointer<AppLockScreen> self(this);
    const std::shared_ptr<AppLockService> service = m_lock->service();
    runDetached(loadBiometric(self, service), QStringLiteral("lock biometric"));
    runDetached(loadPinLength(self, service), QStringLiteral("lock PIN length"));
    runDetached(loadRetryWait(self, service), QStringLiteral("lock retry wait"));
}

void AppLockScreen::followLock() {
    // Unlocked: the gate removes the screen.
    if (!m_lock->state().locked) return;
    const bool unavailable = m_lock->state().storageUnavailable;
    if (unavailable == m_storageUnavailable) return;
    m_storageUnavailable = unavailable;
    m_entered.clear();
    m_error.reset();
    // The keyboard stays on the screen when the control that had it goes.
    if (m_retryButton->hasFocus() || m_pad->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
    refresh();
    // The PIN is readable now: the entry starts as on a fresh showing.
    if (!unavailable && m_started) startLoads();
}

void AppLockScreen::retry() {
    if (m_retrying || !m_storageUnavailable) return;
    runDetached(retryEvaluation(this, m_lock), QStringLiteral("lock retry"));
}

QCoro::Task<void> AppLockScreen::retryEvaluation(QPointer<AppLockScreen> self, std::shared_ptr<AppLockNotifier> lock) {
    if (!self) co_return;
    self->m_retrying = true;
    self->refresh();
    // The notifier keeps the reason when the storage still fails; a session without a PIN
    // unlocks, and the gate removes the screen; a PIN brings the PIN entry (followLock).
    co_await lock->retryEvaluation();
    if (!self) co_return;
    self->m_retrying = false;
    self->refresh();
}

QCoro::Task<void> AppLockScreen::loadBiometric(QPointer<AppLockScreen> self, std::shared_ptr<AppLockService> service) {
    const bool enabled = co_await service->isBiometricEnabled();
    const bool capable = co_await service->isDeviceBiometricCapable();
    if (!self) co_return;
    self->m_biometricAvailable = enabled && capable;
    self->refresh();
    if (self->m_biometricAvailable) self->startBiometric();
}

QCoro::Task<void> AppLockScreen::loadPinLength(QPointer<AppLockScreen> self, std::shared_ptr<AppLockService> service) {
    const int length = co_await service->storedPinLength();
    if (!self) co_return;
    self->m_pinLength = length;
    self->refresh();
}

QCoro::Task<void> AppLockScreen::loadRetryWait(QPointer<AppLockScreen> self, std::shared_ptr<AppLockService> service) {
    const milliseconds wait = co_await service->pinRetryWait();
    if (!self) co_return;
    self->startWait(wait);
}

void AppLockScreen::appendDigit(const QString &digit) {
    if (m_busy || m_storageUnavailable || isWaiting() || m_entered.size() >= m_pinLength) return;
    m_entered.append(digit);
    m_error.reset();
    refresh();
    if (m_entered.size() == m_pinLength) runDetached(submitPin(this, m_lock, m_entered), QStringLiteral("lock PIN"));
}

bool AppLockScreen::isPinKey(const QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter: return true;
    default: break;
    }
    const QString text = event->text();
    return text.size() == 1 && asciiDigitsOnly(text).size() == 1;
}

void AppLockScreen::keyPressEvent(QKeyEvent *event) {
    if (!isPinKey(event) || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    switch (event->key()) {
    case Qt::Key_Backspace: backspace(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: submitEntered(); return;
    default: appendDigit(asciiDigitsOnly(event->text()));
    }
}

void AppLockScreen::submitEntered() {
    if (m_busy || m_storageUnavailable || isWaiting() || m_entered.isEmpty()) return;
    runDetached(submitPin(this, m_lock, m_entered), QStringLiteral("lock PIN"));
}

void AppLockScreen::backspace() {
    if (m_entered.isEmpty() || m_busy) return;
    m_entered.chop(1);
    m_error.reset();
    refresh();
}

QCoro::Task<void> AppLockScreen::submitPin(QPointer<AppLockScreen> self, std::shared_ptr<AppLockNotifier> lock,
                                           QString pin) {
    if (!self) co_return;
    self->m_busy = true;
    self->refresh();
    // A store that fails mid-check must not leave the pad busy: the entry is dropped and the
    // user told it was not checked. A wrong entry counts once its record is written, so a
    // failed write reads as not checked rather than wrong.
    bool unlocked = false;
    bool checked = true;
    try {
        unlocked = co_await lock->tryUnlockWithPin(asciiDigitsOnly(pin));
    } catch (...) {
        checked = false;
    }
    if (!self) co_return;
    self->m_entered.clear();
    self->m_busy = false;
    if (!checked)
        self->m_error = LockTexts::pinNotChecked;
    else if (!unlocked)
        self->m_error = LockTexts::wrongPin;
    self->refresh();
    if (unlocked || !checked) co_return;
    milliseconds wait{0};
    try {
        wait = co_await lock->service()->pinRetryWait();
    } catch (...) {
    }
    if (self) self->startWait(wait);
}

void AppLockScreen::startBiometric() {
    if (m_busy || m_storageUnavailable) return;
    runDetached(tryBiometric(this, m_lock), QStringLiteral("lock biometric prompt"));
}

QCoro::Task<void> AppLockScreen::tryBiometric(QPointer<AppLockScreen> self, std::shared_ptr<AppLockNotifier> lock) {
    if (!self || self->m_busy) co_return;
    self->m_busy = true;
    self->m_error.reset();
    self->refresh();
    // A failed or cancelled prompt says nothing and leaves the PIN entry usable.
    co_await lock->tryUnlockWithBiometric();
    if (!self) co_return;
    self->m_busy = false;
    self->refresh();
}

void AppLockScreen::startWait(milliseconds wait) {
    if (wait <= 0ms) return;
    m_waitUntil = Clock::instance().now().addMSecs(wait.count());
    if (!m_waitTimer) {
        m_waitTimer = Clock::instance().createTimer();
        m_waitTimer->setSingleShot(false);
        connect(m_waitTimer.get(), &ClockTimer::timeout, this, [this] { tickWait(); });
    }
    m_waitTimer->start(1s);
    refresh();
}

void AppLockScreen::tickWait() {
    if (m_waitUntil && Clock::instance().now() >= *m_waitUntil) {
        m_waitUntil.reset();
        m_waitTimer->stop();
    }
    refresh();
}

void AppLockScreen::refresh() {
    // Without a readable PIN, the reason and the retry instead of the PIN entry.
    const bool entry = !m_storageUnavailable;
    m_prompt->setVisible(entry);
    m_reason->setVisible(!entry);
    m_retryButton->setVisible(!entry);
    // Working, it keeps the keyboard (a disabled button would hand it on) and takes no press.
    static_cast<LockTextButton *>(m_retryButton)->setWorking(m_retrying);
    m_dots->setVisible(entry);
    m_pad->setVisible(entry);
    static_cast<PinDots *>(m_dots)->setState(m_pinLength, int(m_entered.size()));
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    QString waitText;
    if (m_waitUntil) waitText = LockTexts::retryWait(milliseconds(Clock::instance().now().msecsTo(*m_waitUntil)));
    m_waitLabel->setText(waitText);
    m_waitLabel->setVisible(!waitText.isEmpty());
    m_errorGap->setVisible(m_error.has_value() || !waitText.isEmpty());
    const bool keysEnabled = !m_busy && !isWaiting();
    for (QAbstractButton *key : std::as_const(m_keys)) key->setEnabled(keysEnabled);
    m_biometricButton->setVisible(m_biometricAvailable);
    m_biometricGap->setVisible(m_biometricAvailable);
    m_biometricButton->setEnabled(!m_busy);
    Q_EMIT stateChanged();
}

#include "app_lock_screen.moc"
