#pragma once

#include "shared/responsive/width_switch.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

// One counterparty of the seller's customer list or the buyer's seller list: a white card
// (grade, name, balance or subtitle, avatar), or a row of the desktop table when the window
// has desktop space and the card has 650 or more to itself.
class CounterpartyRelationCard : public WidthSwitchView {
    Q_OBJECT
public:
    static constexpr qreal kTableWidth = 650;
    enum Form { card = 0, tableRow = 1 };

    // The views are built for each form as it is first shown.
    using ViewBuilder = std::function<QWidget *()>;
    struct Options {
        QString counterpartyKey;
        ViewBuilder title;    // a text or a CounterpartyNameText
        ViewBuilder subtitle; // may be absent
        std::function<void()> onTap;
        std::optional<QString> grade;
        qreal avatarSize = 26; // the avatar's radius
        std::optional<QString> initials;
        std::optional<QString> balanceLabel;
        std::optional<QString> balanceText;
        std::optional<QColor> balanceColor;
        bool isDebtor = false;
    };

    explicit CounterpartyRelationCard(Options options, QWidget *parent = nullptr);

private:
    QWidget *buildCard();
    QWidget *buildRow();

    Options m_options;
};
