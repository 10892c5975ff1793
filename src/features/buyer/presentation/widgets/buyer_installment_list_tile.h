#pragma once

#include "core/domain/ledger_models.h"

#include <QList>
#include <QWidget>

#include <functional>

class FilledBox;
class GlassCard;
class ProviderContainer;
class StyledText;

// The status chip of an installment row: its status word on a tinted, bordered pill.
class InstallmentStatusChip : public QWidget {
    Q_OBJECT
public:
    explicit InstallmentStatusChip(const Installment &installment, QWidget *parent = nullptr);
    StyledText *label() const { return m_label; }
    QColor color() const { return m_color; }

    // Blue while open or awaiting approval, green when paid, red when overdue.
    static QColor statusColor(InstallmentStatus status);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    StyledText *m_label;
};

// The installment row of the buyer's lists: the status circle, the counterparty's name (or
// the amount line), the side and status, the due date and the side's hint, the status chip
// and a chevron. Assistive technology reads the whole row. A tap opens the installment's detail.
class InstallmentListTile : public QWidget {
    Q_OBJECT
public:
    struct Options {
        InstallmentWithTransaction item;
        BalancePerspective perspective = BalancePerspective::buyer;
        bool showCounterpartyName = false;
        bool counterpartyIsSeller = true;
        QList<QWidget *> trailing;
        // A line naming the purchase (its kind, date and description) under the status, where
        // rows of one amount must be told apart.
        bool showPurchase = false;
        // Opens a location above the page (the router's push by default).
        std::function<void(const QString &location)> open;
    };

    explicit InstallmentListTile(Options options, ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // Where a tap goes: the installment's number, its transaction and its seller.
    QString location() const;
    GlassCard *card() const { return m_card; }
    QWidget *titleView() const { return m_title; }
    InstallmentStatusChip *chip() const { return m_chip; }
    // The leading circle's icon name ("check_rounded" or "event_rounded").
    QString leadingIcon() const { return m_leadingIcon; }
    void tap();

    // The purchase line: the business type, the purchase's Jalali date and its description.
    static QString purchaseLine(const Transaction &transaction);

private:
    Options m_options;
    GlassCard *m_card = nullptr;
    QWidget *m_title = nullptr;
    InstallmentStatusChip *m_chip = nullptr;
    QString m_leadingIcon;
};
