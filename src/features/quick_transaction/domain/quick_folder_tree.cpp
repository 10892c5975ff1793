/*
 * Orders flat folder lists as a tree or a path, and converts instalments between toman with Jalali
 * dates and rials with date-times. The functions keep no state and work on copies. Both folder
 * functions remember the ids they have met, so looping parent links cannot trap them.
 */
#include "features/quick_transaction/domain/quick_folder_tree.h"

#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Goes depth first, so each folder is followed directly by its subtree, with siblings sorted by
// name. `seen` is shared by the whole walk, so a repeated id appears once.
void walk(const QHash<qint64, QList<QuickFolder>> &children, const QList<QuickFolder> &level, int depth,
          QSet<qint64> &seen, QList<QuickFolderNode> &out) {
    QList<QuickFolder> sorted = level;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QuickFolder &a, const QuickFolder &b) {
        return QStringView(a.name).compare(QStringView(b.name), Qt::CaseSensitive) < 0;
    });
    for (const QuickFolder &folder : sorted) {
        if (seen.contains(folder.id)) continue;
        seen.insert(folder.id);
        out.append({folder, depth});
        walk(children, children.value(folder.id), depth + 1, seen, out);
    }
}

} // namespace

// The walk starts from folders without a parent, so one whose parent is not in the list is not
// reached and stays out of the result.
QList<QuickFolderNode> flattenFolderTree(const QList<QuickFolder> &folders) {
    QHash<qint64, QList<QuickFolder>> children;
    QList<QuickFolder> top;
    for (const QuickFolder &folder : folders) {
        if (folder.parentId)
            children[*folder.parentId].append(folder);
        else
            top.append(folder);
    }
    QList<QuickFolderNode> out;
    QSet<qint64> seen;
    walk(children, top, 0, seen, out);
    return out;
}

QList<QuickFolder> folderPath(const QList<QuickFolder> &folders, std::optional<qint64> folderId) {
    QHash<qint64, QuickFolder> byId;
    for (const QuickFolder &folder : folders) byId.insert(folder.id, folder);
    QList<QuickFolder> path;
    QSet<qint64> visited;
    std::optional<qint64> at = folderId;
    // Climbs towards the top and prepends, so the path reads from the outermost folder down. An
    // unknown id ends the climb; no id gives an empty path.
    while (at && byId.contains(*at) && !visited.contains(*at)) {
        visited.insert(*at);
        const QuickFolder folder = byId.value(*at);
        path.prepend(folder);
        at = folder.parentId;
    }
    return path;
}

// Numbers start at 1, and one toman is ten rials: 250000 becomes 2500000.
QList<QuickInstallment> quickInstallmentsFromSchedule(const QList<InstallmentScheduleSeed> &seeds) {
    QList<QuickInstallment> out;
    for (int i = 0; i < seeds.size(); ++i)
        out.append({i + 1, seeds[i].amountToman * 10, seeds[i].dueDate.toLocalDateTime(), QStringLiteral("pending")});
    return out;
}

// The integer division drops a remainder below one toman: 2500005 rials give 250000.
QList<InstallmentScheduleSeed> seedsFromQuickInstallments(const QList<QuickInstallment> &installments) {
    QList<InstallmentScheduleSeed> out;
    for (const QuickInstallment &installment : installments)
        out.append({installment.amountRials / 10, JalaliDate::fromDateTime(installment.dueDate.toLocalTime())});
    return out;
}

// Keeps digits only, so "12,500" gives 12500. No digits, or a number beyond qint64, gives 0.
qint64 amountTomanFromText(const QString &text) {
    QString digits;
    for (const QChar c : toAsciiNumeral(text))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : 0;
}
