#pragma once

#include "core/domain/ledger_models.h"
#include "core/errors/error_messages.h"
#include "core/providers/provider_container.h"
#include "features/seller/presentation/widgets/contact_ledger_tabs.h"
#include "shared/widgets/cached_async_view.h"
#include "shared/widgets/paginated_list_view.h"

#include <QCoro/QCoroTask>
#include <QLayout>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// The list area of a counterparty's ledger tab (the seller's customer page, the buyer's
// seller page): the skeleton, the error or empty text that can be pulled, or the paged table.
namespace ledger_list {

using Refresh = std::function<QCoro::Task<void>()>;

// Replaces what `area` (a widget with a box layout) shows by `view`.
void replaceView(QWidget *area, QWidget *view);
// Eight placeholder rows, with a leading circle or without.
QWidget *listSkeleton(bool leading = true);
// A text centred in a box of `share` of the window's height, inside a list that can always
// be pulled down to read again.
QWidget *pullableMessage(const QString &text, qreal share, const QString &name, Refresh refresh, QWidget *scope);
// Ten rows a page under the table's header row, pulled to read again.
PaginatedListViewBase::Options pagedListOptions();
QWidget *pagedTable(PaginatedListViewBase *list, const QStringList &headers, const QString &name, Refresh refresh,
                    QWidget *scope);
template<typename Item>
QWidget *pagedList(const QList<Item> &items, std::function<QWidget *(const Item &)> builder, const QStringList &headers,
                   const QString &name, Refresh refresh, QWidget *scope) {
    return pagedTable(new PaginatedListView<Item>(items, std::move(builder), pagedListOptions()), headers, name,
                      std::move(refresh), scope);
}
QCoro::Task<void> done();
// The peer assessment of the transaction's counterparty: a filled grey icon once the
// transaction is known as assessed, an outlined one before.
QWidget *reviewButton(const Transaction &tx, ProviderContainer *container);

// What a ledger tab lists: the counterparty's list provider, its order, and how its rows look.
template<typename Item, typename Family>
struct LedgerListSpec {
    Family &family;
    std::function<QList<Item>(QList<Item>, bool newestFirst)> sort;
    QString emptyText;
    QStringList headers;
    QString listName;
    std::function<QWidget *(const Item &)> builder;
    bool skeletonLeading = true;
};

// Reads the counterparty's list and shows its state in the tab's area (skeleton, error or
// empty text, or the paged table); `shown` takes the items shown, in order. While the list
// is read again with nothing to show yet, what the area shows stays.
template<typename Item, typename Family>
void showLedgerState(const LedgerListSpec<Item, Family> &spec, ProviderContainer *container, const QString &hash,
                     bool newestFirst, QWidget *area, QList<Item> &shown, QWidget *scope) {
    const AsyncValue<QList<Item>> value = container->read(spec.family(hash));
    if (value.isLoading() && !value.hasValue() && area->layout()->count() > 0) return;
    Family *family = &spec.family;
    const Refresh refresh = [family, container, hash] {
        family->invalidate(*container, hash);
        return done();
    };
    switch (cachedViewKind(value)) {
    case AsyncViewKind::loading:
        if (area->layout()->count() == 0) replaceView(area, listSkeleton(spec.skeletonLeading));
        shown = {};
        return;
    case AsyncViewKind::error:
        replaceView(area, pullableMessage(userFacingErrorMessage(value.error()), 0.3, QStringLiteral("ledgerError"),
                                          refresh, scope));
        shown = {};
        return;
    case AsyncViewKind::data: break;
    }
    shown = spec.sort(*value.value(), newestFirst);
    if (shown.isEmpty())
        replaceView(area, pullableMessage(spec.emptyText, 0.22, QStringLiteral("ledgerEmpty"), refresh, scope));
    else
        replaceView(area, pagedList<Item>(shown, spec.builder, spec.headers, spec.listName, refresh, scope));
}

} // namespace ledger_list
