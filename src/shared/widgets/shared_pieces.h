#pragma once

#include "core/providers/provider.h"

#include "shared/theme/material_icons.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;

// The application's logo: a square image scaled to cover the size, with corners of radius
// 0.22 × size; the plain application icon stands in when the desktop icon is missing.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    static inline const QString kPrimaryImage = QStringLiteral(":/icon/desktop_app_icon.png");
    static inline const QString kFallbackImage = QStringLiteral(":/icon/app_icon.png");

    explicit AppLogo(qreal size, QWidget *parent = nullptr);
    // Loads from these paths instead (tests).
    AppLogo(qreal size, const QString &primary, const QString &fallback, QWidget *parent = nullptr);

    qreal cornerRadius() const { return 0.22 * m_size; }
    // The image path in use (empty when neither image could be loaded).
    const QString &imagePath() const { return m_path; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
    QString m_path;
    QPixmap m_image;
};

// Icons whose direction follows the text direction of a right-to-left interface. Each
// reports where its glyph points on screen.
class DirectionalIcon : public IconView {
    Q_OBJECT
public:
    // True when the glyph as drawn points right.
    bool pointsRight() const;

protected:
    DirectionalIcon(qreal size, const QColor &color, QWidget *parent);
    // Chooses the glyph (and its layout direction) for the ambient direction.
    virtual void choose(Qt::LayoutDirection ambient) = 0;
    void changeEvent(QEvent *event) override;
    void refresh();
};

// The back arrow: points to the start side (right in right-to-left text).
class QivBackIcon : public DirectionalIcon {
    Q_OBJECT
public:
    explicit QivBackIcon(const QColor &color = QColor(), QWidget *parent = nullptr);

protected:
    void choose(Qt::LayoutDirection ambient) override;
};

// The chevron of list rows that open details: points to the end side.
class QivForwardChevron : public DirectionalIcon {
    Q_OBJECT
public:
    explicit QivForwardChevron(qreal size = 24, const QColor &color = QColor(), QWidget *parent = nullptr);

protected:
    void choose(Qt::LayoutDirection ambient) override;
};

// The square-ended chevron to the end side (the font has one style, so it draws the same glyph).
class QivForwardChevronPlain : public DirectionalIcon {
    Q_OBJECT
public:
    explicit QivForwardChevronPlain(qreal size = 24, const QColor &color = QColor(), QWidget *parent = nullptr);

protected:
    void choose(Qt::LayoutDirection ambient) override;
};

// The previous-page control of pagers: points to the start side.
class QivPagePrevIcon : public DirectionalIcon {
    Q_OBJECT
public:
    explicit QivPagePrevIcon(bool rounded = true, QWidget *parent = nullptr);

protected:
    void choose(Qt::LayoutDirection ambient) override;
};

// The next-page control: points to the end side.
class QivPageNextIcon : public DirectionalIcon {
    Q_OBJECT
public:
    explicit QivPageNextIcon(bool rounded = true, QWidget *parent = nullptr);

protected:
    void choose(Qt::LayoutDirection ambient) override;
};

// Right for an outgoing message and left for an incoming one, in either text direction.
class QivMessageDirectionIcon : public DirectionalIcon {
    Q_OBJECT
public:
    QivMessageDirectionIcon(bool outgoing, qreal size, const QColor &color = QColor(), QWidget *parent = nullptr);

protected:
    void choose(Qt::LayoutDirection ambient) override;

private:
    bool m_outgoing;
};

// The bottom padding of a sheet that must stay above the on-screen keyboard: the keyboard's
// height (none on the desktop) plus 16.
int modalKeyboardBottom(const QWidget *context);

// The scroll position of a home page: the pages attach their scroll view to it, and the
// shells scroll it back to the top when the home destination is chosen again.
class HomeScrollController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void attach(QAbstractScrollArea *area);
    void detach(QAbstractScrollArea *area);
    QList<QAbstractScrollArea *> attachedAreas() const;
    bool hasClients() const { return !attachedAreas().isEmpty(); }

private:
    QList<QPointer<QAbstractScrollArea>> m_areas;
};

// The home pages' scroll controllers: one each, created on first use and dropped once
// nothing watches or listens to the entry any more.
extern Provider<std::shared_ptr<HomeScrollController>> sellerHomeScrollControllerProvider;
extern Provider<std::shared_ptr<HomeScrollController>> buyerHomeScrollControllerProvider;

// Animates the controller's scroll views to offset 0 over 320 ms (ease-out cubic) and
// completes when the animation ends; completes at once without a controller or a view.
QCoro::Task<void> animateHomeScrollToTop(QPointer<HomeScrollController> controller);
