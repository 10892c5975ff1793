#pragma once

#include <QPointer>
#include <QWidget>

class CreditEventsPager;
class PagerArrowButton;
class ProviderContainer;
class QVBoxLayout;

// Every change of the user's credit score, ten to a page, with the total count and a pager.
// A load keeps the page shown before until its result arrives; a failure offers "تلاش مجدد",
// which starts again from the first page.
class CreditEventsScreen : public QWidget {
    Q_OBJECT
public:
    explicit CreditEventsScreen(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    CreditEventsPager *pager() const { return m_pager; }
    void loadPage(int page);

private:
    void rebuild();

    QPointer<ProviderContainer> m_container;
    CreditEventsPager *m_pager = nullptr;
    QVBoxLayout *m_slot = nullptr;
    QPointer<QWidget> m_view;
};
