#pragma once

#include "core/domain/ledger_models.h"
#include "shared/responsive/width_switch.h"
#include "shared/theme/material_icons.h"

#include <functional>
#include <optional>

class ProviderContainer;

// One transaction of a ledger list, coloured and signed from the viewer's side: a white
// card (amount, name, side, date and status, the direction arrow), or a row of the desktop
// ledger table when the window has desktop space and the tile has 700 or more. A tap opens
// the transaction's detail on top of the current page.
class LedgerTransactionListTile : public WidthSwitchView {
    Q_OBJECT
public:
    static constexpr qreal kTableWidth = 700;
    static constexpr QRgb kInflowColor = 0xFF2ECC71;
    static constexpr QRgb kOutflowColor = 0xFFE74C3C;
    enum Form { card = 0, tableRow = 1 };

    // Builds the trailing views (a receipt button) for each form as it is first shown.
    using TrailingBuilder = std::function<QList<QWidget *>()>;

    // Names are resolved through `container`, or the application's registry when none is given.
    LedgerTransactionListTile(const Transaction &transaction, BalancePerspective perspective,
                              TrailingBuilder trailing = {}, ProviderContainer *container = nullptr,
                              QWidget *parent = nullptr);

    // "/buyer/transaction/" or "/seller/transaction/".
    static QString routePrefix(BalancePerspective perspective);
    // The location the tile opens.
    QString route() const;
    // Opens the transaction (as a tap does), with the transaction as the route's extra.
    void open();

    const Transaction &transaction() const { return m_transaction; }
    bool isInflow() const { return m_inflow; }
    QColor color() const;
    // "+" or "-", the effective amount and "تومان".
    QString amountLabel() const;
    // The side label, " · " and the business type.
    QString sideLine() const;
    // The Jalali date of the transaction's local calendar day.
    QString dateText() const;
    QString statusText() const;
    // The stored name when it may be shown.
    std::optional<QString> usableName() const;
    // south_west_rounded for money coming in, north_east_rounded otherwise.
    AppIcon arrowIcon() const;

private:
    QWidget *buildCard();
    QWidget *buildRow();
    QWidget *nameView(bool narrow);

    Transaction m_transaction;
    BalancePerspective m_perspective;
    TrailingBuilder m_trailing;
    ProviderContainer *m_container;
    bool m_inflow;
};

// A ledger list that turns into a table under a header row ("طرف حساب", "تاریخ", "مبلغ",
// "وضعیت", lined up with the wide transaction rows) when the window has desktop space and
// the list has 700 or more; the builder makes the list's view for either form.
class DesktopLedgerTable : public WidthSwitchView {
    Q_OBJECT
public:
    using RowBuilder = std::function<QWidget *(QWidget *context, bool asTable)>;

    explicit DesktopLedgerTable(RowBuilder rowBuilder, QWidget *parent = nullptr);

    static QStringList headerLabels();
    bool isTable() const;
    // The header row while shown as a table, else none.
    QWidget *header() const;

private:
    RowBuilder m_rowBuilder;
};
