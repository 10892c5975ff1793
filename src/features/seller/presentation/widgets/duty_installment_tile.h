#pragma once

#include "core/domain/balance_perspective.h"
#include "core/domain/ledger_enums.h"
#include "features/wallet/data/server_installment.h"

#include <QColor>
#include <QWidget>

class ProviderContainer;
class StyledText;
class TessaroStatusPill;

// One installment of the due-installment schedule: the counterparty's name and the status
// pill, "قسط N · date", the amount coloured by the viewer's side, and a calendar box. A tap
// opens the installment's detail when the row names its local transaction.
class DutyInstallmentTile : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kPaidColor = 0xFF22C55E;
    static constexpr QRgb kDueTodayColor = 0xFFF59E0B;
    static constexpr QRgb kUnpaidColor = 0xFFE74C3C;

    struct Options {
        ServerInstallment installment;
        BalancePerspective perspective = BalancePerspective::seller;
        QString routePrefix; // "/buyer/installment/" or "/seller/installment/"
        QString counterpartyKey;
        bool counterpartyIsSeller = false;
    };

    // Reads `container`, or the application's registry when none is given.
    explicit DutyInstallmentTile(Options options, ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // The location a tap opens, or none when the row has no local transaction.
    std::optional<QString> route() const;
    // Opens the installment (as a tap does); nothing without a local transaction.
    void open();

    bool isCredit() const { return m_isCredit; }
    bool isPaid() const;
    // Before the start of the local today.
    bool isOverdue() const;
    // The pill's label and colour.
    QString statusText() const;
    QColor statusColor() const;
    // The amount in Toman with "تومان".
    QString amountLabel() const;
    QColor amountColor() const;
    // "قسط N · yyyy/mm/dd".
    QString detailLine() const;

    TessaroStatusPill *pill() const { return m_pill; }
    StyledText *amountView() const { return m_amount; }
    QWidget *card() const { return m_card; }

private:
    void setCredit(bool isCredit);

    Options m_options;
    bool m_isCredit;
    TessaroStatusPill *m_pill = nullptr;
    StyledText *m_amount = nullptr;
    QWidget *m_card = nullptr;
};

// The due-installment list both sides show: a tile per installment, seen from `perspective`,
// in a page-wide scroll area named "dutyList".
QWidget *dutyInstallmentList(const QList<ServerInstallment> &items, BalancePerspective perspective,
                             ProviderContainer *container);
