#pragma once

#include "features/quick_transaction/domain/quick_transaction_report.h"

#include <QWidget>

// The report's charts view: the monthly trend of credit and debit, the credit/debit
// composition and the five names with the largest volume, each in a card.
QWidget *buildQuickReportCharts(const QuickTransactionReport &report);
