#pragma once

#include "core/providers/async_value.h"
#include "features/buyer/presentation/providers/buyer_seller_list_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GlassAppBar;
class PaginatedListViewBase;
class ProviderContainer;
class QAbstractButton;
class QVBoxLayout;
class StyledText;
struct UserRelationStats;

// The buyer's sellers ("/buyer/sellers"): the sellers' deletion requests above the paged list
// of his sellers, each opening the seller's page. The answers to the requests and the pull
// live in BuyerSellerListNotifier.
class BuyerSellerListScreen : public QWidget {
    Q_OBJECT
public:
    explicit BuyerSellerListScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    BuyerSellerListNotifier *notifier() const { return m_notifier.get(); }
    QString title() const;
    // What the list area shows: "skeleton", "error", "empty" or "list".
    QString shownState() const { return m_shown; }
    PaginatedListViewBase *list() const { return m_list; }
    // The request rows shown now; each has the buttons "approve" and "reject".
    QList<QWidget *> deletionRows() const;

    // Approves or rejects one request and shows the outcome (what the row's buttons do).
    QCoro::Task<void> act(BuyerSellerEntry entry, bool approve);

    // "/buyer/seller/<hash>?name=<name>", both parts percent-encoded.
    static QString sellerLocation(const BuyerSellerEntry &entry);

private:
    void renderTitle(const AsyncValue<std::optional<UserRelationStats>> &stats);
    void renderDeletions();
    void renderList(const AsyncValue<QList<BuyerSellerEntry>> &value);
    void renderActing();

    ProviderContainer *m_container;
    std::shared_ptr<BuyerSellerListNotifier> m_notifier;
    StyledText *m_title = nullptr;
    QWidget *m_deletions = nullptr;
    QVBoxLayout *m_deletionsLayout = nullptr;
    QVBoxLayout *m_areaLayout = nullptr;
    QPointer<QWidget> m_areaView;
    PaginatedListViewBase *m_list = nullptr;
    QString m_shown;
    std::optional<int> m_count;
};
