#pragma once

#include <QList>
#include <QStringList>

// The rows of the scoring policy's tables: fixed defaults that the page itself tells the
// reader the administration may change. Each row has one text per column.
class CreditScoringPolicyContent {
public:
    // One row per grade band from A3 down to E1: "lower – upper" and the grade.
    static QList<QStringList> gradeBandRows();
    static QList<QStringList> increaseRows();
    static QList<QStringList> delayDeductionRows();
    static QList<QStringList> decreaseRows();
};
