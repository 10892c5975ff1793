#pragma once

#include <QWidget>

// How a credit score rises and falls, as a fixed document: the grade bands, what raises the
// score, the daily deduction for a late installment with an example, the peer assessment,
// transparency and closing notes. Nothing is loaded; it reads the same offline.
class CreditScoringPolicyScreen : public QWidget {
    Q_OBJECT
public:
    explicit CreditScoringPolicyScreen(QWidget *parent = nullptr);
};
