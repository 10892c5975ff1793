#pragma once

#include "shared/theme/material_icons.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

class GlassCard;
class GlassFilledButton;
class QPainter;
class StyledText;

// The larger pieces of the home dashboards: the navy hero balance card with its half-circle
// gauge, the glass quick actions, the recent-activity row and the profile greeting.

// The shares of the two amounts in their sum, by absolute value; both 0 when the sum is 0.
struct HeroArcShares {
    double receivableShare = 0;
    double payableShare = 0;
    bool operator==(const HeroArcShares &) const = default;
};
HeroArcShares tessaroHeroArcShares(double receivable, double payable);

// What the hero gauge draws on a canvas of a given size. Angles are in radians, clockwise
// from the positive x axis with y downwards, so a sweep of π from π runs over the top.
struct HeroArcGeometry {
    struct Arc {
        double start = 0;
        double sweep = 0;
        QColor color;
        bool roundCaps = false;
    };
    struct Dot {
        double angle = 0;
        QColor color;
    };
    QPointF centre;
    double radius = 0;
    static constexpr double kStroke = 14;
    QList<Arc> arcs; // the track first
    QList<Dot> endDots;
    std::optional<double> pointerAngle;

    static HeroArcGeometry of(const QSizeF &size, const HeroArcShares &shares);
    QPointF pointAt(double angle) const;
    void paint(QPainter &painter) const;
};

// The gauge view: repaints when either share changes.
class HeroArcGauge : public QWidget {
    Q_OBJECT
public:
    explicit HeroArcGauge(const HeroArcShares &shares, QWidget *parent = nullptr);
    void setShares(const HeroArcShares &shares);
    const HeroArcShares &shares() const { return m_shares; }
    HeroArcGeometry geometryNow() const { return HeroArcGeometry::of(size(), m_shares); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HeroArcShares m_shares;
};

// "خلاصه وضعیت مالی": the period pill and the title, the gauge of the two shares, and the
// receivable and payable figures, on a navy gradient card.
class TessaroHeroBalanceCard : public QWidget {
    Q_OBJECT
public:
    TessaroHeroBalanceCard(double receivable, double payable, const QString &periodLabel, const QString &title,
                           QWidget *parent = nullptr);

    HeroArcShares shares() const { return m_gauge->shares(); }
    HeroArcGauge *gauge() const { return m_gauge; }
    QWidget *periodPill() const { return m_pill; }
    // The two figures: receivable (at the right in right-to-left text) and payable.
    StyledText *receivableFigure() const { return m_receivable; }
    StyledText *payableFigure() const { return m_payable; }

private:
    HeroArcGauge *m_gauge;
    QWidget *m_pill;
    StyledText *m_receivable;
    StyledText *m_payable;
};

// A glass tile with an icon over a label of up to two lines.
class GlassQuickAction : public QWidget {
    Q_OBJECT
public:
    GlassQuickAction(const AppIcon &icon, const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    GlassCard *card() const { return m_card; }

private:
    GlassCard *m_card;
};

// The buyer's quick actions on the desktop home: "ثبت پرداخت" as a navy button, then
// "فروشندگان من" and "تراکنش‌های سریع" side by side.
class BuyerHomeQuickActions : public QWidget {
    Q_OBJECT
public:
    BuyerHomeQuickActions(std::function<void()> onDeclarePayment, std::function<void()> onSellers,
                          std::function<void()> onQuickTransactions, const QString &declarePaymentLabel,
                          const QString &sellersLabel, const QString &quickTransactionsLabel,
                          QWidget *parent = nullptr);
    GlassFilledButton *declarePaymentButton() const { return m_declare; }
    GlassQuickAction *action(int index) const { return m_actions.value(index); }

private:
    GlassFilledButton *m_declare;
    QList<GlassQuickAction *> m_actions;
};

// A row of the seller home's recent activity: an icon tile, the name and subtitle, the
// amount and the status badge.
class GlassActivityRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        AppIcon icon;
        QColor iconColor;
        QWidget *name = nullptr; // a CounterpartyNameText
        QString subtitle;
        QString amountText;
        QColor amountColor;
        QWidget *statusBadge = nullptr;
        std::function<void()> onTap;
    };
    explicit GlassActivityRow(Options options, QWidget *parent = nullptr);
    GlassCard *card() const { return m_card; }
    StyledText *amountView() const { return m_amount; }

private:
    GlassCard *m_card;
    StyledText *m_amount;
};

// The profile greeting of the settings page: "سلام 👋", the name and a caption, with an
// avatar at the end.
class GlassGreetingHeader : public QWidget {
    Q_OBJECT
public:
    GlassGreetingHeader(const QString &greeting, const QString &name, QWidget *trailing, const QString &caption,
                        QWidget *parent = nullptr);
    StyledText *nameView() const { return m_name; }

private:
    StyledText *m_name;
};
