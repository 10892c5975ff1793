#pragma once

#include <QCoro/QCoroTask>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

// A cover that stands for the whole application over one of its windows (the app lock's
// screen). While one stands, that window is the only one of the application on screen: a
// window shown when the cover rises (a file dialog, a message box, a detached panel) is
// hidden and held, one shown while it stands is held as it shows, a popup menu closes and a
// tool tip goes. Keys, clicks, wheels and drops aimed at anything outside the covered window
// are dropped, and the kit's accessibility says nothing of it (nor lists its windows). When
// the last cover is lowered, the held windows come back in the order they were held, each
// where it stood, with its contents and its keyboard focus; the one that was active at the
// rise (else the last one) is active again. A dialog answered while held (only one the
// desktop draws outside the application can be) is not given back.
class ApplicationCover : public QObject {
    Q_OBJECT
public:
    static ApplicationCover &instance();

    // Raises `cover`, a widget already shown in its window; raising it again changes nothing.
    void raise(QWidget *cover);
    // Lowers `cover`. One destroyed while raised is lowered too, and the held windows that
    // outlive it come back after the destruction.
    void lower(QWidget *cover);

    bool isRaised() const;
    // The windows the standing covers are in.
    QList<QWidget *> coveredWindows() const;
    // `widget` lies outside every covered window while a cover stands.
    bool hides(const QWidget *widget) const;

    // Resumes once no cover stands (at once when none does).
    QCoro::Task<void> untilLowered();

Q_SIGNALS:
    // The last cover was lowered and the held windows are back.
    void lowered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Held {
        QPointer<QWidget> window;
        QRect geometry;
        QPointer<QWidget> focus;
        bool wasActive = false;
        QMetaObject::Connection answered;
    };

    ApplicationCover() = default;
    void coverDestroyed(QObject *cover);
    void giveBackUnlessRaised();
    // Keeps a window that is (or is becoming) shown out of the way.
    void keepAway(QWidget *window);
    void hold(QWidget *window);
    void forget(const QWidget *window);
    void giveBack();

    QList<QPointer<QWidget>> m_covers;
    // Raised and not yet given back.
    bool m_standing = false;
    QList<Held> m_held;
};
