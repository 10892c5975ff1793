/*
 * Shows one customer's credit in a single view that rebuild() replaces whole when the detail
 * provider, the ensure provider or the querying flag changes. rebuild() reads both providers and
 * picks an error, a skeleton, the empty state or body() with the gauge and actions. The query is
 * handed back to the page through m_onQuery, while the report download runs here as a detached
 * coroutine. Because that coroutine can outlive the tab that started it, the running hashes and
 * the living tabs sit in two function-local statics shared by all tabs. A hash is added before the
 * coroutine starts and removed once the request has ended, failed or not.
 */
#include "features/seller/presentation/widgets/contact_credit_tab.h"

#include "core/account/account_work.h"
#include "core/async/detached.h"
#include "core/credit/credit_defaults.h"
#include "core/errors/error_messages.h"
#include "core/exceptions/app_exceptions.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/utils/jalali_date.h"
#include "features/credit/data/credit_api.h"
#include "features/seller/presentation/contact_detail_texts.h"
#include "features/seller/presentation/providers/seller_providers.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/responsive/width_switch.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/score_gauge.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QSet>

namespace {

QWidget *creditTabCentredText(const QString &text, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *l = new QVBoxLayout(box);
    auto *label = new StyledText(text, kitTextStyle(14, 400, kitMainTextColor()));
    label->setObjectName(QStringLiteral("creditMessage"));
    label->setAlignment(Qt::AlignCenter);
    label->setMaxLines(0);
    l->addStretch(1);
    l->addWidget(label);
    l->addStretch(1);
    return box;
}

// An empty onTap gives a disabled button, so callers switch the action off by passing no callback
// rather than by a separate flag.
GlassFilledButton *filled(const QString &label, const QString &icon, std::function<void()> onTap, const QString &name) {
    GlassFilledButton::Options o;
    o.label = label;
    o.icon = AppIcon::named(icon);
    o.onTap = std::move(onTap);
    o.expand = false;
    o.height = 44;
    auto *button = new GlassFilledButton(o);
    button->setObjectName(name);
    // The options were passed by name, not moved, so o.onTap still tells whether there is an
    // action.
    button->setEnabled(bool(o.onTap));
    return button;
}

GlassOutlinedButton *outlined(const QString &label, const QString &icon, std::function<void()> onTap,
                              const QString &name) {
    // Must be read before the move below: a moved-from std::function can no longer tell whether it
    // held a callback.
    const bool enabled = bool(onTap);
    auto *button = new GlassOutlinedButton(std::move(onTap), label, AppIcon::named(icon));
    button->setMinimumHeight(44);
    button->setObjectName(name);
    button->setEnabled(enabled);
    return button;
}

// The customers whose report is being fetched: a tab built again meanwhile (another tab was
// shown, the page was rebuilt) still waits for the running download.
QSet<QString> &creditReportsRunning() {
    // Keyed by the customer's hash, so reports of different customers can run side by side. The
    // set has no lock and is meant for the GUI thread.
    static QSet<QString> running;
    return running;
}

// The credit tabs shown, so the one built again meanwhile hears that a download ended.
QList<QPointer<ContactCreditTab>> &creditTabsShown() {
    // The pointers do not own the tabs. A destroyed tab turns its entry into null, and such
    // entries are swept out when a tab is built or a download ends.
    static QList<QPointer<ContactCreditTab>> tabs;
    return tabs;
}

} // namespace

// Fetches the customer's report, builds it and offers it for saving; a failure shows on red.
QCoro::Task<void> ContactCreditTab::downloadReportFlow(QPointer<ContactCreditTab> self, std::shared_ptr<HttpClient> dio,
                                                       QString hash) {
    // The exception is kept rather than handled in the catch block, so that success and failure
    // both pass through the clean-up below.
    std::exception_ptr error;
    bool saved = false;
    try {
        CreditApi api(dio);
        saved = co_await api.shareCreditReportPdf(hash);
    } catch (...) {
        error = std::current_exception();
    }
    // Comes before the check of self: even if the tab that started the download is gone, the hash
    // must be released, or this customer's report could not be requested again while the program
    // runs.
    creditReportsRunning().remove(hash);
    creditTabsShown().removeAll(QPointer<ContactCreditTab>());
    // Frees the button on every living tab of this customer, not just on the one that was pressed;
    // tabs of other customers keep their state.
    for (const QPointer<ContactCreditTab> &tab : std::as_const(creditTabsShown()))
        if (tab && tab->m_hash == hash) tab->setReportBusy(false);
    // With its tab destroyed there is no widget to show a snack bar over, so the outcome is
    // dropped. When the tab lives, a result of false without an error also shows nothing.
    if (!self) co_return;
    if (error)
        showSnackBar(self, userFacingErrorMessage(error), QColor::fromRgba(0xFFE74C3C));
    else if (saved)
        showSnackBar(self, ContactDetailTexts::documentSaved);
}

// The hash is checked and inserted in one go, before the coroutine exists, so a second press finds
// it and returns. The client is taken from the active account's work at the press and held by the
// coroutine through its shared pointer.
void ContactCreditTab::downloadCreditReport(const QString &hash) {
    if (!m_container || creditReportsRunning().contains(hash)) return;
    creditReportsRunning().insert(hash);
    setReportBusy(true);
    runDetached(
        downloadReportFlow(QPointer<ContactCreditTab>(this), AccountWork::ofActive().client(*m_container), hash),
        QStringLiteral("credit report"));
}

// Does nothing when the empty state, a message or a skeleton has taken the place of body():
// m_pdfButton clears itself once its button is deleted.
void ContactCreditTab::setReportBusy(bool busy) {
    if (m_pdfButton) m_pdfButton->setEnabled(!busy);
}

bool ContactCreditTab::isDownloadingReport() const { return creditReportsRunning().contains(m_hash); }

// Static, so it can be used with a context widget alone; where no router is found above that
// widget, the call does nothing.
void ContactCreditTab::openAdvancedInquiry(QWidget *context, const domain::Contact &contact) {
    if (Router *router = Router::of(context))
        router->push(QStringLiteral("/seller/advanced-inquiry"),
                     QVariantMap{{QStringLiteral("hash"), contact.hashId}, {QStringLiteral("name"), contact.name}});
}

ContactCreditTab::ContactCreditTab(ProviderContainer *container, const QString &hash, std::function<void()> onQuery,
                                   bool querying, QWidget *parent)
    : QWidget(parent), m_container(container), m_hash(hash), m_onQuery(std::move(onQuery)), m_querying(querying) {
    setObjectName(QStringLiteral("contactCreditTab"));
    // The tab registers itself here, and the destroyed ones are dropped first so the list does not
    // grow with each page visit.
    creditTabsShown().removeAll(QPointer<ContactCreditTab>());
    creditTabsShown().append(QPointer<ContactCreditTab>(this));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (!m_container) return;
    m_container->listen(
        contactDetailProvider(m_hash), this, [this](const AsyncValue<std::optional<domain::Contact>> &) { rebuild(); },
        false);
    m_container->listen(
        contactCreditEnsureProvider(m_hash), this,
        [this](const AsyncValue<std::optional<domain::Contact>> &) { rebuild(); }, false);
    rebuild();
}

// An unchanged flag is ignored, which spares a full rebuild and keeps the scroll position of the
// present view.
void ContactCreditTab::setQuerying(bool querying) {
    if (querying == m_querying) return;
    m_querying = querying;
    rebuild();
}

// The checks run from the least to the most known: error, no answer yet, an answer without a
// customer, then a customer. The value is an optional inside the async value, so "loaded but not
// found" differs from "not loaded". Every branch must set next, as it goes into the layout
// unchecked.
void ContactCreditTab::rebuild() {
    QWidget *next = nullptr;
    const AsyncValue<std::optional<domain::Contact>> detail = m_container->read(contactDetailProvider(m_hash));
    if (detail.hasError()) {
        next = creditTabCentredText(userFacingErrorMessage(detail.error()), QStringLiteral("creditError"));
    } else if (!detail.hasValue()) {
        next = new SkeletonContactDetail;
    } else if (!*detail.value()) {
        next = creditTabCentredText(ContactDetailTexts::notFound, QStringLiteral("creditNotFound"));
    } else {
        const domain::Contact listed = **detail.value();
        // The ensure provider decides only which state to show; the contact displayed is still the
        // one from the detail provider. Its failure is not shown as an error page: the empty state
        // keeps the query button in reach, and only a lack of balance gets its own message.
        const AsyncValue<std::optional<domain::Contact>> ensured =
            m_container->read(contactCreditEnsureProvider(m_hash));
        if (ensured.hasError()) {
            next = empty(listed, isInsufficientBalance(ensured.error()) ? ContactDetailTexts::walletTooLow : QString());
        } else if (!ensured.hasValue()) {
            next = new SkeletonDetailPage;
        } else {
            const domain::Contact contact = listed;
            next = contact.hasCredit() ? body(contact) : empty(contact, QString());
        }
    }
    if (m_view) {
        layout()->removeWidget(m_view);
        m_view->hide();
        // Deletion is put off because a rebuild can start from a button inside this very view: a
        // press calls m_onQuery, the page may call setQuerying(), and the button must outlive its
        // own click handler.
        m_view->deleteLater();
    }
    m_view = next;
    layout()->addWidget(next);
}

// The callback stays empty, and the button disabled, while a query runs or when the contact has no
// hash. Used by both body() and empty(), so the rule is the same in each.
QWidget *ContactCreditTab::queryButton(const domain::Contact &contact) {
    std::function<void()> onTap;
    if (!contact.hashId.isEmpty() && !m_querying) onTap = m_onQuery;
    return filled(m_querying ? ContactDetailTexts::querying : ContactDetailTexts::queryCredit, QStringLiteral("search"),
                  onTap, QStringLiteral("creditQueryButton"));
}

QWidget *ContactCreditTab::body(const domain::Contact &contact) {
    // Missing values enter as score 0 and an empty grade; from here on the label, the colour and
    // the gauge all use the effective pair, so they agree with one another.
    const CreditDefaults::Effective effective =
        CreditDefaults::effective(contact.creditScore.value_or(0), contact.creditGrade.value_or(QString()));
    const QColor gradeColor = AppColors::gradeColor(effective.grade);

    // The callbacks hold a guarded pointer and copies of the hash and contact, since the
    // references passed in end with this call.
    QPointer<ContactCreditTab> self(this);
    const QString hash = contact.hashId;
    const domain::Contact shown = contact;
    std::function<void()> pdf;
    if (!hash.isEmpty())
        pdf = [self, hash] {
            if (self) self->downloadCreditReport(hash);
        };
    auto *pdfButton = outlined(ContactDetailTexts::downloadPdf, QStringLiteral("picture_as_pdf"), pdf,
                               QStringLiteral("creditPdfButton"));
    // A tab rebuilt during a download starts with the button disabled; downloadReportFlow()
    // enables it again through the list of shown tabs.
    if (creditReportsRunning().contains(hash)) pdfButton->setEnabled(false);
    m_pdfButton = pdfButton;
    auto *advanced = outlined(
        ContactDetailTexts::advancedInquiry, QStringLiteral("manage_search"),
        [self, shown] {
            if (self) openAdvancedInquiry(self, shown);
        },
        QStringLiteral("creditAdvancedButton"));

    auto *details = new QWidget;
    auto *column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *label = new StyledText(AppColors::gradeLabel(effective.grade), kitTextStyle(18, 700, gradeColor));
    label->setObjectName(QStringLiteral("creditGradeLabel"));
    column->addWidget(label);
    if (contact.lastSyncAt) {
        // Local time comes first because the calendar day depends on it: 22:00 UTC is 01:30 of the
        // next day at +03:30.
        auto *update = new StyledText(ContactDetailTexts::lastUpdate + QStringLiteral(": ") +
                                          formatJalali(dateTimeToJalali(contact.lastSyncAt->toLocalTime())),
                                      kitTextStyle(13, 400, kitSecondaryTextColor()));
        update->setObjectName(QStringLiteral("creditLastUpdate"));
        column->addWidget(update);
    }
    auto *buttons = new QWidget;
    auto *wrap = new WrapLayout(buttons, 12, 12);
    wrap->addWidget(queryButton(contact));
    wrap->addWidget(pdfButton);
    wrap->addWidget(advanced);
    column->addWidget(buttons);
    auto *note = new StyledText(ContactDetailTexts::questionsNote, kitTextStyle(12, 400, kitSecondaryTextColor()));
    note->setObjectName(QStringLiteral("creditQuestionsNote"));
    note->setMaxLines(0);
    column->addWidget(note);
    column->addStretch(1);

    const int score = effective.score;
    const QString grade = effective.grade;
    QPointer<QWidget> detailsGuard(details);
    // From 720 up the gauge (280) stands beside the details with a gap of 36; at 719 it is 240 and
    // stands above them with a gap of 20. The builder makes a new box and gauge, but there is one
    // details column, which it takes along.
    auto *inner = new WidthSwitch([](qreal width, const QWidget *) { return width >= 720 ? 1 : 0; },
                                  [score, grade, detailsGuard](int form) -> QWidget * {
                                      auto *box = new QWidget;
                                      QBoxLayout *l = form == 1 ? static_cast<QBoxLayout *>(new QHBoxLayout(box))
                                                                : static_cast<QBoxLayout *>(new QVBoxLayout(box));
                                      l->setContentsMargins(0, 0, 0, 0);
                                      l->setSpacing(form == 1 ? 36 : 20);
                                      auto *gauge = new ScoreGauge(score, grade, form == 1 ? 280 : 240);
                                      gauge->setObjectName(QStringLiteral("creditGauge"));
                                      l->addWidget(gauge, 0, Qt::AlignHCenter | Qt::AlignTop);
                                      if (detailsGuard) l->addWidget(detailsGuard, 1);
                                      return box;
                                  });
    // The details column moves with the form shown.
    connect(inner, &WidthSwitch::formChanged, details, [inner, details] {
        // Adding the column to another form's layout also reparents it, which removes it from the
        // old form. Nothing is done if the builder has just placed it here.
        if (QWidget *view = inner->current())
            if (details->parentWidget() != view) view->layout()->addWidget(details);
    });
    auto *card = new GlassCard(inner, QMargins(24, 24, 24, 24), 20);
    auto *content = new QWidget;
    auto *c = new QVBoxLayout(content);
    c->setContentsMargins(24, 16, 24, 16);
    c->addWidget(new DesktopMaxWidth(card, 980));
    c->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("creditBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// An empty message stands for the usual "no credit" text, so callers pass one only when they have
// a more exact reason, such as the low balance.
QWidget *ContactCreditTab::empty(const domain::Contact &contact, const QString &message) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("creditEmpty"));
    auto *inner = new QWidget;
    inner->setMaximumWidth(480);
    auto *c = new QVBoxLayout(inner);
    c->setSpacing(8);
    c->addWidget(new IconView(AppIcon::named(QStringLiteral("analytics")), 72, QColor::fromRgba(0xFF9CA3AF)), 0,
                 Qt::AlignHCenter);
    auto *text = new StyledText(message.isEmpty() ? ContactDetailTexts::noCredit : message,
                                kitTextStyle(16, 400, kitMainTextColor()));
    text->setObjectName(QStringLiteral("creditEmptyMessage"));
    text->setAlignment(Qt::AlignCenter);
    text->setMaxLines(0);
    c->addWidget(text);
    auto *name = new StyledText(contact.name, kitTextStyle(12, 400, kitSecondaryTextColor()));
    name->setAlignment(Qt::AlignCenter);
    c->addWidget(name);
    c->addSpacing(12);
    c->addWidget(queryButton(contact), 0, Qt::AlignHCenter);
    auto *l = new QVBoxLayout(box);
    l->addStretch(1);
    l->addWidget(inner, 0, Qt::AlignHCenter);
    l->addStretch(1);
    return box;
}
