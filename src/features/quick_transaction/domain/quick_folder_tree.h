#pragma once

#include "core/domain/transaction_catalogue.h"
#include "features/quick_transaction/domain/quick_transaction_models.h"

// One line of a folder picker: a folder and its depth (0 at the top level).
struct QuickFolderNode {
    QuickFolder folder;
    int depth = 0;
};

// The folders as picker lines: each level sorted by name (UTF-16 code units), parents before
// their children. Folders whose parent is not in the list are left out.
QList<QuickFolderNode> flattenFolderTree(const QList<QuickFolder> &folders);

// The folders from the top down to `folderId` (empty when it is none or unknown). The walk
// ends at a missing folder, a top-level one, or a folder met before (a cycle).
QList<QuickFolder> folderPath(const QList<QuickFolder> &folders, std::optional<qint64> folderId);

// The editor's rows as installments numbered from 1, in rials, status "pending".
QList<QuickInstallment> quickInstallmentsFromSchedule(const QList<InstallmentScheduleSeed> &seeds);
// The installments as editor rows: Toman = rials / 10, due dates as local Jalali dates.
QList<InstallmentScheduleSeed> seedsFromQuickInstallments(const QList<QuickInstallment> &installments);

// The whole Toman in an amount text: Persian digits become ASCII, everything but 0-9 goes;
// 0 when empty or unreadable.
qint64 amountTomanFromText(const QString &text);
