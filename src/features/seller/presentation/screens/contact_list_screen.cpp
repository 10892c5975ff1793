/*
 * Shows the seller's customers and drives them from contactListProvider, whose notifier holds the
 * search query and the filter. A WidthSwitch builds a wide or a narrow form, and each form has its
 * own toolbar and its own ContactListArea listening to the provider. Input from the search field
 * and the dialogs goes to the notifier through setQuery and setFilter and comes back as a new
 * value, from which the area picks skeleton, error, empty message or paged list. The screen also
 * remembers the search text and the filter, so that followHolder can put them on a new notifier
 * when the provider is rebuilt. Dialogs and reloads are coroutines that may outlast the screen, so
 * they hold a QPointer or the notifier itself instead of `this`.
 */
#include "features/seller/presentation/screens/contact_list_screen.h"

#include "core/async/detached.h"
#include "core/export/export_display_format.h"
#include "core/profile/display_name_rules.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/providers/contact_list_provider.h"
#include "features/seller/presentation/screens/seller_search_dialog.h"
#include "features/seller/presentation/seller_texts.h"
#include "features/seller/presentation/widgets/seller_dialog_frame.h"
#include "shared/navigation/router.h"
#include "shared/responsive/breakpoints.h"
#include "shared/responsive/responsive_content.h"
#include "shared/responsive/width_switch.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_shimmer.h"
#include "shared/widgets/cached_async_view.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/counterparty_name_text.h"
#include "shared/widgets/counterparty_relation_card.h"
#include "shared/widgets/desktop_record_row.h"
#include "shared/widgets/formatted_line_edit.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/home_kit.h"
#include "shared/widgets/input_decorator.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/page_auto_sync.h"
#include "shared/widgets/paginated_list_view.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/wrap_layout.h"

#include <QBoxLayout>
#include <QFrame>
#include <QUrl>

#include <cmath>

namespace {

using ContactsValue = AsyncValue<ContactListState>;

// `id` is the filter value given to the notifier and also ends the chip's object name; `label` is
// just the text on the chip.
struct FilterChoice {
    QString id;
    QString label;
};

// Built once, at the first call, and then shared by reference. The order here is the order of the
// chips in the dialog.
const QList<FilterChoice> &filterChoices() {
    static const QList<FilterChoice> choices{{ContactListState::kAll, SellerTexts::filterAll},
                                             {ContactListState::kDebtor, SellerTexts::filterDebtor},
                                             {ContactListState::kCreditor, SellerTexts::filterCreditor}};
    return choices;
}

// The router is looked up from the widget `from`; when there is none, the tap does nothing.
void openLocation(const QWidget *from, const QString &location) {
    if (Router *router = Router::of(from)) router->push(location);
}

// The hash becomes one path segment: "a/b" turns into "a%2Fb", where a bare slash would split the
// route. The encoded bytes are plain ASCII, so fromLatin1 loses nothing.
QString customerLocation(const QString &hash) {
    return QStringLiteral("/seller/contacts/") + QString::fromLatin1(QUrl::toPercentEncoding(hash));
}

// The layout hands the children over to the returned box. The margins are set even when the caller
// gives none, since the default of four zeros replaces the margins the style would add.
QWidget *contactListHbox(const QList<QWidget *> &children, int spacing, const QMargins &margins = {}) {
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(margins);
    l->setSpacing(spacing);
    for (QWidget *c : children) l->addWidget(c);
    return box;
}

// A glass button as wide as its label, with an icon.
GlassFilledButton *compactButton(const QString &label, const QString &iconName, std::function<void()> onTap, int height,
                                 const QString &objectName) {
    GlassFilledButton::Options o;
    o.onTap = std::move(onTap);
    o.label = label;
    o.icon = AppIcon::named(iconName);
    o.expand = false;
    o.height = height;
    auto *button = new GlassFilledButton(o);
    button->setObjectName(objectName);
    return button;
}

// ---- one customer -----------------------------------------------------------------------

QWidget *phoneLine(const QString &phone) {
    // A number that can't be formatted is shown as it was stored. The digits are turned into
    // Persian ones last, so the formatter still gets the original text.
    const QString shown = formatPhoneForExport(phone).value_or(phone);
    auto *text = new StyledText(toPersianNumeral(shown), kitTextStyle(12, 400, kitSecondaryTextColor()));
    // Forced left to right, because on a right-to-left page a leading plus sign or groups parted
    // by spaces could be drawn in the wrong order.
    text->setTextDirection(Qt::LeftToRight);
    text->setObjectName(QStringLiteral("contactPhone"));
    return text;
}

// Turns one customer into a card; ContactListArea passes this function to the paged list as its
// item builder. Optional parts (subtitle, grade, amount) stay unset when there is nothing to show.
QWidget *contactCard(const domain::Contact &contact) {
    // A name that fails this test is not shown at all: the title is then found from the hash id,
    // and the avatar gets a fixed initial instead of the name.
    const bool usable = isUsableCounterpartyName(contact.name);
    CounterpartyRelationCard::Options options;
    options.counterpartyKey = contact.hashId;
    // Copies, because the closures below are stored in the options and may run after the `contact`
    // reference has ended.
    const QString name = contact.name;
    const QString hash = contact.hashId;
    if (usable)
        options.title = [name] { return new StyledText(name); };
    else
        options.title = [hash] { return new CounterpartyNameText(hash, false); };
    // A missing phone becomes a null string, so missing, empty and blank phones all end up without
    // a subtitle.
    const QString phone = contact.phone.value_or(QString());
    if (!phone.trimmed().isEmpty()) options.subtitle = [phone] { return phoneLine(phone); };
    if (contact.creditGrade && !contact.creditGrade->isEmpty()) options.grade = contact.creditGrade;
    options.avatarSize = 26;
    options.initials = usable ? contact.name : SellerTexts::customerInitial;
    // The sign picks label and colour, and the amount is then written without it: -5000 gives the
    // debtor label in red with formatAmount(5000), +5000 the creditor label in green. A zero
    // balance gets the settled label and no amount.
    if (contact.balance < 0) {
        options.balanceLabel = SellerTexts::debtor;
        options.balanceColor = QColor::fromRgba(0xFFE74C3C);
        options.isDebtor = true;
    } else if (contact.balance > 0) {
        options.balanceLabel = SellerTexts::creditor;
        options.balanceColor = QColor::fromRgba(0xFF22C55E);
    } else {
        options.balanceLabel = SellerTexts::settled;
        options.balanceColor = QColor::fromRgba(0xFF0F1B33);
    }
    if (contact.balance != 0) options.balanceText = formatAmount(std::abs(contact.balance)) + SellerTexts::toman;
    // The tap handler must be in the options before the card exists, so it captures a shared slot
    // that is filled once the card is made. The slot holds a QPointer: it does not own the card
    // and reads null once the card is gone.
    auto self = std::make_shared<QPointer<QWidget>>();
    options.onTap = [self, hash] {
        if (*self) openLocation(*self, customerLocation(hash));
    };
    auto *card = new CounterpartyRelationCard(std::move(options));
    card->setObjectName(QStringLiteral("contact-") + contact.hashId);
    *self = card;
    return card;
}

// ---- the states of the list area ---------------------------------------------------------

QWidget *skeleton() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("contactListSkeleton"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    // Eight placeholder rows with seven dividers, as the first row has none above it.
    for (int i = 0; i < 8; ++i) {
        if (i > 0) {
            auto *divider = new QFrame;
            divider->setFixedHeight(1);
            divider->setFrameShape(QFrame::HLine);
            // HexArgb writes the alpha into the colour string too, so a translucent border colour
            // stays translucent in the style sheet.
            divider->setStyleSheet(
                QStringLiteral("color: %1").arg(TessaroThemeContext::appBorder().name(QColor::HexArgb)));
            // QMargins takes left, top, right, bottom, so the 72 is on the right. In a
            // right-to-left layout that is the avatar's side: the avatar ends at 16 + 48 = 64, and
            // the divider stops 8 short of it.
            column->addWidget(contactListHbox({divider}, 0, QMargins(0, 0, 72, 0)));
        }
        auto *lines = new QWidget;
        auto *l = new QVBoxLayout(lines);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        l->addWidget(new AppShimmer(120, 14, 4));
        l->addWidget(new AppShimmer(80, 11, 4));
        auto *row = new QWidget;
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(16, 12, 16, 12);
        r->setSpacing(12);
        r->addWidget(new AppShimmer(48, 48, 24));
        r->addWidget(lines);
        r->addStretch(1);
        column->addWidget(row);
    }
    column->addStretch(1);
    return box;
}

// Equal stretches above and below centre the group vertically. `gaps[i - 1]` is the space before
// child i: with gaps {12, 16}, 12 goes between the first and second child and 16 between the
// second and third. A gap that is not given counts as 0.
QWidget *contactListCentred(const QList<QWidget *> &children, const QList<int> &gaps, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    for (int i = 0; i < children.size(); ++i) {
        if (i > 0) column->addSpacing(gaps.value(i - 1));
        column->addWidget(children[i], 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

// `retry` is kept by the button and can run at any later tap, so it must own or guard whatever it
// uses.
QWidget *errorState(std::function<void()> retry) {
    auto *icon = new IconView(AppIcon::named(QStringLiteral("error_outline")), 48, QColor::fromRgba(0xFFE74C3C));
    auto *title = new StyledText(SellerTexts::loadError, kitTextStyle(16, 400, kitMainTextColor()));
    auto *button = compactButton(SellerTexts::retry, QStringLiteral("refresh"), std::move(retry), 44,
                                 QStringLiteral("contactListRetry"));
    return contactListCentred({icon, title, button}, {12, 16}, QStringLiteral("contactListError"));
}

QWidget *contactListEmptyState() {
    const ThemeData &theme = AppTheme::current();
    // Falls back to the onBackground colour when the theme sets no outline colour. `color` is a
    // copy, so the alpha set below does not touch the theme; it replaces the alpha with 0.5 and
    // does not scale it.
    QColor color = theme.colorScheme.outline.isValid() ? theme.colorScheme.outline : theme.colorScheme.onBackground;
    color.setAlphaF(0.5);
    auto *icon = new IconView(AppIcon::named(QStringLiteral("people_outline")), 64, color);
    auto *text = new StyledText(SellerTexts::noCustomers, kitTextStyle(16, 400, kitMainTextColor()));
    return contactListCentred({icon, text}, {16}, QStringLiteral("contactListEmpty"));
}

// The table header of the wide list, shown when the list has 650 or more to itself.
QWidget *tableHeader() {
    // Both tests must hold: a desktop workspace whose list is too narrow gets form 0. The limit is
    // read from the card class, so that the header keeps no second number that could drift from
    // it.
    return new WidthSwitch(
        [](qreal width, const QWidget *self) {
            return DesktopWorkspaceContext::hasDesktopSpace(self) && width >= CounterpartyRelationCard::kTableWidth ? 1
                                                                                                                    : 0;
        },
        [](int form) -> QWidget * {
            // Form 0 returns this box empty and without margins, so it puts no gap above the list.
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(0);
            if (form == 1) {
                l->addSpacing(16);
                auto *header = new DesktopRecordRow({DesktopRecordRow::textCell(SellerTexts::headerCustomer, true),
                                                     DesktopRecordRow::textCell(SellerTexts::headerPhone, true),
                                                     DesktopRecordRow::textCell(SellerTexts::headerBalance, true),
                                                     DesktopRecordRow::textCell(SellerTexts::headerCredit, true)},
                                                    {}, true);
                header->setObjectName(QStringLiteral("contactListHeader"));
                l->addWidget(header);
            }
            return box;
        });
}

// The list area: the skeleton before the first list, the error view, the empty message,
// or the paged customers. A new list of the same kind keeps the page view and its page.
class ContactListArea : public QWidget {
public:
    // What the area shows now. `none` holds until the first view is placed and is not passed to
    // show(), which lets setValue tell a fresh area from a filled one.
    enum class Shown { none, skeleton, error, empty, list };

    using Reload = std::function<QCoro::Task<void>()>;

    // `reload` reads the list again (the retry, and pulling the list down); F5 and Ctrl+R
    // pull it while the focus is inside `shortcutScope`.
    ContactListArea(bool wide, Reload reload, QWidget *shortcutScope, QWidget *parent = nullptr)
        : QWidget(parent), m_wide(wide), m_reload(std::move(reload)), m_shortcutScope(shortcutScope) {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }

    // Takes each value of the provider. A skeleton, an empty message or a list is kept while the
    // next value asks for the same kind; an error view is built anew each time, and loading leaves
    // most views alone.
    void setValue(const ContactsValue &value) {
        switch (cachedViewKind(value)) {
        // After an error there is no list to keep, so loading brings the skeleton back. A
        // skeleton, list or empty message stays in place.
        case AsyncViewKind::loading:
            // A list read again (the holder rebuilt after a flush) keeps the last one shown.
            if (m_shown == Shown::none || m_shown == Shown::error) show(skeleton(), Shown::skeleton);
            return;
        case AsyncViewKind::error: {
            // Copied so that the retry closure does not reach through `this`.
            Reload reload = m_reload;
            show(errorState([reload] { runDetached(reload(), QStringLiteral("customer list")); }), Shown::error);
            return;
        }
        case AsyncViewKind::data: break;
        }
        // The choice between list and empty message is made on the filtered customers, so a search
        // without a match shows the empty message too.
        const QList<domain::Contact> contacts = value.value()->filtered();
        if (contacts.isEmpty()) {
            if (m_shown != Shown::empty) show(contactListEmptyState(), Shown::empty);
            return;
        }
        // m_list is a QPointer, so the second test covers a list that was destroyed while m_shown
        // still says list; a new one is then built below.
        if (m_shown == Shown::list && m_list) {
            m_list->setItems(contacts);
            return;
        }
        PaginatedListViewBase::Options options;
        options.pageSize = ContactListScreen::kPageSize;
        options.padding = QMargins(0, 8, 0, 12);
        options.extraBottomPadding = 0;
        // The zero-height widget serves as a separator that adds no space between the cards.
        options.separator = [] {
            auto *gap = new QWidget;
            gap->setFixedHeight(0);
            return gap;
        };
        m_list = new PaginatedListView<domain::Contact>(contacts, contactCard, options);
        m_list->setObjectName(QStringLiteral("contactList"));
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        if (m_wide) l->addWidget(tableHeader());
        l->addWidget(m_list, 1);
        auto *pull = new PullToRefresh(m_list->scrollArea(), m_shortcutScope, m_reload);
        // The box owns the pull handler, so it goes away together with the list when show()
        // replaces the view.
        pull->setParent(box);
        show(box, Shown::list);
    }

private:
    // Puts `view` in place of the current one and records its kind. Every change of view goes
    // through here, which keeps m_view, m_list and m_shown in step.
    void show(QWidget *view, Shown shown) {
        if (m_view) {
            m_layout->removeWidget(m_view);
            // Deletion waits for the event loop because the call can come from inside the old
            // view, as when a tap on its retry button leads to a new value.
            m_view->deleteLater();
            // Until the deferred deletion happens, the old view would still be painted beside the
            // new one, although it has left the layout.
            m_view->hide();
        }
        // setValue assigns m_list before calling show(), so it is kept for a list and cleared for
        // the other kinds. Otherwise it would point at the old list until that is deleted.
        m_list = shown == Shown::list ? m_list : nullptr;
        m_view = view;
        m_shown = shown;
        m_layout->addWidget(view, 1);
    }

    // Fixed for the life of the area, since each form builds its own; it decides whether the table
    // header goes above the list.
    bool m_wide;
    Reload m_reload;
    // buildForm passes the whole form here, so the shortcuts also work while the focus is in the
    // search field or on the app bar.
    QPointer<QWidget> m_shortcutScope;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_view;
    QPointer<PaginatedListView<domain::Contact>> m_list;
    Shown m_shown = Shown::none;
};

// ---- the dialogs ---------------------------------------------------------------------------

QWidget *searchDialog(const QString &initial) {
    return sellerSearchDialog({.title = SellerTexts::searchDialogTitle,
                               .fieldLabel = SellerTexts::searchFieldLabel,
                               .fieldHint = SellerTexts::searchFieldHint,
                               .fieldName = QStringLiteral("searchDialogField"),
                               .dialogName = QStringLiteral("contactSearchDialog")},
                              initial);
}

// A tap on a chip changes just the shared selection and the look of the chips. The notifier hears
// of it when a button closes the dialog with a value and filterFlow applies it.
QWidget *filterDialog(const QString &current) {
    // Shared, because the chip handlers and the dialog button use it long after this function has
    // returned.
    auto selection = std::make_shared<QString>(current);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new StyledText(SellerTexts::accountStatus, kitTextStyle(14, 700, kitMainTextColor())));
    column->addSpacing(10);
    auto *chips = new QWidget;
    auto *wrap = new WrapLayout(chips, 8, 8);
    // Each handler captures this list while it is still being filled; as it is shared, the first
    // chip also sees the ones added after it.
    auto chipList = std::make_shared<QList<QPair<QString, QPointer<AppChoiceChip>>>>();
    for (const FilterChoice &choice : filterChoices()) {
        const QString id = choice.id;
        auto *chip = new AppChoiceChip(AppChip::Options{
            .label = choice.label, .selected = id == *selection, .onSelected = [selection, chipList, id](bool) {
                *selection = id;
                // Every chip is set from the tapped id and the bool argument is ignored. Tapping
                // the chosen chip again therefore leaves it chosen, and the old choice is cleared
                // in the same pass.
                for (const auto &[chipId, c] : std::as_const(*chipList))
                    if (c) c->setSelected(chipId == id);
            }});
        chip->setObjectName(QStringLiteral("filterChip-") + id);
        chipList->append({id, chip});
        wrap->addWidget(chip);
    }
    column->addWidget(chips);
    column->addSpacing(22);
    // The first button closes with kAll, which filterFlow applies like any other choice and so
    // clears the filter; the second closes with the chip selected at that moment.
    column->addWidget(sellerDialogButtons([body] { closeSellerDialog(body, ContactListState::kAll); },
                                          [body, selection] { closeSellerDialog(body, *selection); }));
    return sellerDialogFrame(QStringLiteral("filter_list"), SellerTexts::filterDialogTitle, body,
                             QStringLiteral("contactFilterDialog"));
}

} // namespace

// ---- the screen ---------------------------------------------------------------------------

namespace {

QCoro::Task<void> reloadList(QPointer<ContactListScreen> self) {
    if (!self) co_return;
    // The task from refresh() holds the notifier and not the screen, so the screen may be deleted
    // during the wait; `self` is not used after it.
    auto reload = self->refresh();
    co_await std::move(reload);
}

} // namespace

// With no container given and none in the application, the screen still builds but follows
// nothing: the list area stays on its skeleton, and searching, filtering and reloading have no
// effect.
ContactListScreen::ContactListScreen(ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("ContactListScreen"));
    // The form depends on the desktop space around the widget and not on the width passed in.
    // buildForm reads m_container, which is already set by the initializer list.
    m_switch = new WidthSwitch(
        [](qreal, const QWidget *self) { return DesktopWorkspaceContext::hasDesktopSpace(self) ? 1 : 0; },
        [this](int form) { return buildForm(form == 1); });
    m_switch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageAutoSync(m_switch, kPageKey));
    if (m_container)
        m_container->listen(
            contactListProvider, this, [this](const ContactsValue &value) { followHolder(value); }, true);
}

// Notices a rebuilt provider by comparing notifiers. It needs a container, and the constructor
// registers it only when there is one.
void ContactListScreen::followHolder(const ContactsValue &value) {
    const std::shared_ptr<ContactListNotifier> holder = contactListProvider.notifier(*m_container);
    // The stored pointer is weak, so the screen does not keep a dropped notifier alive. A notifier
    // that is gone locks to null, which also differs from the new one.
    if (m_holder.lock() != holder) {
        // An expired weak pointer looks the same as one that was not set yet, so this flag tells
        // the first notifier, which needs nothing restored, from a replacement.
        const bool replaced = m_sawHolder;
        // Stored before setQuery and setFilter are called: should they bring on another value and
        // re-enter this method, the holder already matches and nothing is restored twice.
        m_holder = holder;
        m_sawHolder = true;
        // The list was dropped and built again (a cache flush, a sync): the search and the
        // filter the user chose still apply.
        if (replaced && !m_searchText.isEmpty()) holder->setQuery(m_searchText);
        if (replaced && m_filter != ContactListState::kAll) holder->setFilter(m_filter);
    }
    if (value.hasValue()) m_filter = value.value()->filter;
}

bool ContactListScreen::isWideLayout() const { return m_switch && m_switch->form() == 1; }

// The notifier is looked up at the call and then kept alive by the task, so a reload can finish
// after the screen or the provider's hold on it is gone.
QCoro::Task<void> ContactListScreen::refresh() {
    std::shared_ptr<ContactListNotifier> notifier =
        m_container ? contactListProvider.notifier(*m_container) : std::shared_ptr<ContactListNotifier>();
    // The notifier is a parameter and not a capture on purpose. Parameters move into the coroutine
    // frame, while captures live in the temporary lambda, which is destroyed as soon as this
    // statement ends.
    return [](std::shared_ptr<ContactListNotifier> n) -> QCoro::Task<void> {
        if (n) co_await n->refresh();
    }(notifier);
}

// The flow is static and takes a QPointer, because a member coroutine would go on using `this`
// after the dialog closes, even if the screen had been deleted meanwhile.
QCoro::Task<void> ContactListScreen::showSearchDialog() { return searchFlow(QPointer<ContactListScreen>(this)); }

QCoro::Task<void> ContactListScreen::showFilterDialog() { return filterFlow(QPointer<ContactListScreen>(this)); }

QCoro::Task<void> ContactListScreen::searchFlow(QPointer<ContactListScreen> self) {
    if (!self || !self->m_container) co_return;
    auto dialog = showGlassDialog<QString>(self, searchDialog(self->m_searchText), GlassDialogOptions{true, 480});
    const std::optional<QString> text = co_await std::move(dialog);
    // Stops when the screen is gone or the dialog gave no value. An empty string is a value, so it
    // goes on and clears the search.
    if (!self || !text) co_return;
    // In the wide form this changes the search field, whose textChanged handler already calls
    // setQuery. The narrow form has no field, so the call below is what applies the text there.
    self->setSearchText(*text);
    contactListProvider.notifier(*self->m_container)->setQuery(*text);
}

QCoro::Task<void> ContactListScreen::filterFlow(QPointer<ContactListScreen> self) {
    if (!self || !self->m_container) co_return;
    // The dialog starts from the filter in force in the provider, or from kAll while there is no
    // state to read.
    const ContactsValue value = self->m_container->read(contactListProvider);
    const QString current = value.hasValue() ? value.value()->filter : ContactListState::kAll;
    auto dialog = showGlassDialog<QString>(self, filterDialog(current), GlassDialogOptions{true, 480});
    const std::optional<QString> filter = co_await std::move(dialog);
    if (!self || !filter) co_return;
    // The notifier is fetched again after the wait, as the provider may have been rebuilt while
    // the dialog was open.
    contactListProvider.notifier(*self->m_container)->setFilter(*filter);
}

void ContactListScreen::setSearchText(const QString &text) {
    m_searchText = text;
    // Without the comparison, a text the field already holds would be set again and move the
    // cursor. When there is no field the text is just remembered, and buildForm puts it into the
    // next wide form.
    if (m_searchField && m_searchField->text() != text) m_searchField->setText(text);
}

QWidget *ContactListScreen::narrowButtons() {
    // Rebuilt when the search or the filter turns active or idle.
    auto *slot = new QWidget;
    auto *l = new QHBoxLayout(slot);
    l->setContentsMargins(0, 0, 0, 0);
    // Empty until the buttons are first placed, so the first value builds them even when both
    // flags are false.
    auto flags = std::make_shared<std::optional<std::pair<bool, bool>>>();
    QPointer<QWidget> slotGuard(slot);
    const auto place = [this, slotGuard, l, flags](const ContactsValue &value) {
        if (!slotGuard) return;
        // A query of nothing but spaces does not count as a search.
        const bool searching = value.hasValue() && !value.value()->query.trimmed().isEmpty();
        const bool filtering = value.hasValue() && value.value()->filter != ContactListState::kAll;
        // Most new values leave the flags alone: going from no query to "a" rebuilds the buttons,
        // going from "a" to "ab" does not.
        if (*flags && **flags == std::make_pair(searching, filtering)) return;
        *flags = std::make_pair(searching, filtering);
        // takeAt gives the item to the caller, so it is deleted here along with the stretch, which
        // has no widget. The buttons are deleted later, in case one of their handlers is still
        // running.
        while (QLayoutItem *item = l->takeAt(0)) {
            if (QWidget *w = item->widget()) w->deleteLater();
            delete item;
        }
        QPointer<ContactListScreen> self(this);
        auto *buttons = new TessaroSearchFilterButtons(
            [self] {
                if (self) runDetached(self->showSearchDialog(), QStringLiteral("customer search"));
            },
            [self] {
                if (self) runDetached(self->showFilterDialog(), QStringLiteral("customer filter"));
            },
            searching, filtering, SellerTexts::searchTooltip, SellerTexts::filter);
        buttons->setObjectName(QStringLiteral("contactSearchFilterButtons"));
        l->addWidget(buttons);
        l->addStretch(1);
    };
    if (m_container)
        m_container->listen(contactListProvider, slot, place, true);
    else
        place(ContactsValue::loading());
    return slot;
}

QWidget *ContactListScreen::buildForm(bool wide) {
    QPointer<ContactListScreen> self(this);
    // Called while the form is built, it returns the handler that runs at the tap; that handler
    // checks the screen again before it navigates.
    const auto push = [self](const QString &location) {
        return [self, location] {
            if (self) openLocation(self, location);
        };
    };
    const QColor foreground = kitMainTextColor();

    QList<QWidget *> actions;
    auto *advanced = new CompactIconButton(AppIcon::named(QStringLiteral("search")), SellerTexts::advancedSearch, 24,
                                           foreground, push(QStringLiteral("/seller/search")));
    advanced->setObjectName(QStringLiteral("contactAdvancedSearch"));
    actions.append(advanced);
    if (wide) {
        auto *add = compactButton(SellerTexts::addCustomer, QStringLiteral("person_add_alt_1"),
                                  push(QStringLiteral("/seller/contacts/add")), 40, QStringLiteral("contactAddButton"));
        // The bar takes its actions as widgets, so the 24 of space after the button needs a box to
        // hold it.
        auto *box = new QWidget;
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addWidget(add);
        l->addSpacing(24);
        actions.append(box);
    } else {
        auto *add =
            new CompactIconButton(AppIcon::named(QStringLiteral("person_add_alt_1")), SellerTexts::newCustomerTooltip,
                                  24, foreground, push(QStringLiteral("/seller/contacts/add")));
        add->setObjectName(QStringLiteral("contactAddButton"));
        actions.append(add);
    }
    GlassAppBar::Options barOptions;
    barOptions.title = GlassAppBar::titleText(SellerTexts::customersTitle);
    barOptions.actions = actions;
    barOptions.automaticallyImplyLeading = false;
    auto *bar = new GlassAppBar(barOptions);

    // The toolbar row, 4 below the bar.
    QWidget *toolbar = nullptr;
    if (wide) {
        auto *edit = new FormattedLineEdit;
        edit->setObjectName(QStringLiteral("contactSearchField"));
        // The text is restored before textChanged is connected, so switching to the wide form does
        // not send the query to the notifier again.
        edit->setText(m_searchText);
        m_searchField = edit;
        // Runs at each edit and also when setSearchText changes the field. The notifier is looked
        // up every time, so the text reaches the current one after a rebuild.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_searchText = text;
            if (m_container) contactListProvider.notifier(*m_container)->setQuery(text);
        });
        auto *prefix = new IconView(AppIcon::named(QStringLiteral("search")), 20, kitSecondaryTextColor());
        InputDecorator::Options decoration;
        decoration.hint = SellerTexts::searchHint;
        decoration.prefix = prefix;
        decoration.isDense = true;
        auto *field = new InputDecorator(edit, decoration);
        edit->setAccessibleName(SellerTexts::searchHint);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *filterButton = compactButton(
            SellerTexts::filter, QStringLiteral("filter_list"),
            [self] {
                if (self) runDetached(self->showFilterDialog(), QStringLiteral("customer filter"));
            },
            44, QStringLiteral("contactFilterButton"));
        auto *reload = new CompactIconButton(AppIcon::named(QStringLiteral("refresh")), SellerTexts::reload, 24,
                                             foreground, [self] {
                                                 if (self)
                                                     runDetached(self->refresh(), QStringLiteral("customer list"));
                                             });
        reload->setObjectName(QStringLiteral("contactRefreshButton"));
        toolbar = new QWidget;
        auto *row = new QHBoxLayout(toolbar);
        row->setContentsMargins(0, 4, 0, 0);
        row->setSpacing(0);
        row->addWidget(field, 1);
        row->addSpacing(12);
        row->addWidget(filterButton);
        row->addSpacing(8);
        row->addWidget(reload);
    } else {
        toolbar = narrowButtons();
        // This margin belongs to the widget and adds to the slot's own layout margins, which are
        // zero. The buttons thus sit 4 below the bar, like the wide row.
        toolbar->setContentsMargins(0, 4, 0, 0);
    }

    // Created before its content because the area needs it as the shortcut scope; its layout is
    // filled at the end.
    auto *form = new QWidget;
    // The lambda is not a coroutine itself. It passes `self` by value to reloadList, whose frame
    // keeps the copy, so a running reload does not depend on the lambda.
    auto *area = new ContactListArea(
        wide, [self] { return reloadList(self); }, form);
    area->setObjectName(QStringLiteral("contactListArea"));
    if (m_container)
        m_container->listen(
            contactListProvider, area, [area](const ContactsValue &value) { area->setValue(value); }, true);
    else
        area->setValue(ContactsValue::loading());

    auto *column = new QWidget;
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *c = new QVBoxLayout(column);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    c->addWidget(toolbar);
    c->addWidget(area, 1);
    // The button is in the column below the list and not inside its scroll area, so it stays in
    // view while the customers scroll.
    if (!wide) {
        auto *cta = new TessaroPrimaryCta(SellerTexts::addCustomer, push(QStringLiteral("/seller/contacts/add")),
                                          AppIcon::named(QStringLiteral("person_add_alt_1")));
        cta->setObjectName(QStringLiteral("contactAddCta"));
        c->addSpacing(8);
        c->addWidget(cta);
        c->addSpacing(8);
    }

    form->setObjectName(wide ? QStringLiteral("contactListWide") : QStringLiteral("contactListNarrow"));
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The bar is added outside ResponsiveContent, so the width rules for the page apply to the
    // toolbar and list but not to the bar.
    v->addWidget(bar);
    v->addWidget(new ResponsiveContent(column, PageWidth::wide), 1);
    return form;
}
