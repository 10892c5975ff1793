#pragma once

#include "core/relations/party_search_providers.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppTextField;
class ProviderContainer;
class QVBoxLayout;

namespace PartySearchTexts {
inline const QString sellerTitle = QStringLiteral("جستجوی مشتری");
inline const QString buyerTitle = QStringLiteral("جستجوی فروشنده");
inline const QString hint = QStringLiteral("کد ملی یا شماره موبایل...");
inline const QString clearTooltip = QStringLiteral("پاک کردن عبارت جست‌وجو");
inline const QString filters = QStringLiteral("فیلترها");
inline const QString relations = QStringLiteral("تعداد روابط");
inline const QString grade = QStringLiteral("گرید اعتباری");
inline const QString sort = QStringLiteral("مرتب‌سازی");
inline const QString byRelations = QStringLiteral("تعداد روابط");
inline const QString byScore = QStringLiteral("امتیاز اعتباری");
inline const QString descending = QStringLiteral("نزولی");
inline const QString ascending = QStringLiteral("صعودی");
inline const QString apply = QStringLiteral("اعمال فیلتر");
inline const QString networkError = QStringLiteral("خطا در اتصال به اینترنت");
inline const QString sellerEmpty = QStringLiteral("هیچ مشتری‌ای با این مشخصات پیدا نشد");
inline const QString buyerEmpty =
    QStringLiteral("هیچ فروشنده‌ای با این مشخصات پیدا نشد");
inline const QString activeSuffix = QStringLiteral(" ارتباط فعال");
inline const QString viewProfile = QStringLiteral("مشاهده پروفایل");
inline const QString addToList = QStringLiteral("افزودن به لیست");
inline const QString noGrade = QStringLiteral("—");
inline const QString rangeOpenEnd = QStringLiteral("1000+");
} // namespace PartySearchTexts

// The advanced search of parties: a seller looks for customers ("/seller/search"), a buyer
// for sellers ("/buyer/search"). The results live in partySearchProvider and outlive the
// screen; the filters are the screen's own and start afresh each time it opens.
class AdvancedSearchScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedSearchScreen(bool sellerMode, ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    bool sellerMode() const { return m_sellerMode; }
    const PartySearchFilters &filters() const { return m_filters; }
    // Runs the search with the field's text and the filters (not awaited: the page follows
    // the state).
    void runSearch();
    // The customer's page of a result, pushed over the search.
    static QString profileLocation(const QString &hashId);

private:
    void render();
    QWidget *buildForm();
    QWidget *buildResults(const PartySearchState &state);
    QWidget *buildCard(const PartySearchItem &item);

    bool m_sellerMode;
    ProviderContainer *m_container;
    std::shared_ptr<PartySearchNotifier> m_notifier;
    PartySearchFilters m_filters;
    QString m_text;
    QVBoxLayout *m_slot = nullptr;
    QPointer<AppTextField> m_field;
};
