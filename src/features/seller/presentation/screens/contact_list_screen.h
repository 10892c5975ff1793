#pragma once

#include "core/providers/async_value.h"
#include "features/seller/presentation/providers/contact_list_provider.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class ProviderContainer;
class QLineEdit;
class WidthSwitch;

// The seller's customers: the customer list state narrowed by its search text and filter,
// ten to a page, with search, the filter dialog, reload, a skeleton during the first load
// and an error view. Wide windows (desktop space) get an app-bar add button, a search
// field with filter and reload beside it and a table header; narrow ones the search and
// filter icons and the add button at the foot. The screen keeps no customers of its own.
class ContactListScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    static inline const QString kPageKey = QStringLiteral("seller.contacts");

    // Follows `container`, or the application's registry when none is given.
    explicit ContactListScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    // The text of the search field (also what the search dialog opens with).
    const QString &searchText() const { return m_searchText; }
    // True while the wide layout is shown.
    bool isWideLayout() const;

    // The search dialog (narrow layout) and the filter dialog; each ends when it closes.
    QCoro::Task<void> showSearchDialog();
    QCoro::Task<void> showFilterDialog();
    // Reads the list again from the server.
    QCoro::Task<void> refresh();

private:
    static QCoro::Task<void> searchFlow(QPointer<ContactListScreen> self);
    static QCoro::Task<void> filterFlow(QPointer<ContactListScreen> self);
    QWidget *buildForm(bool wide);
    QWidget *narrowButtons();
    void followHolder(const AsyncValue<ContactListState> &value);
    void setSearchText(const QString &text);

    ProviderContainer *m_container;
    WidthSwitch *m_switch = nullptr;
    QString m_searchText;
    QPointer<QLineEdit> m_searchField;
    QString m_filter = ContactListState::kAll;
    std::weak_ptr<ContactListNotifier> m_holder; // the holder last seen
    bool m_sawHolder = false;
};
