/*
 * Draws the party search page and sends its queries, with the form on top and the outcome below.
 * The notifier's changed signal calls render(), which throws the whole body away and builds it
 * again from the notifier's state and the screen's own m_filters and m_text. The controls
 * therefore write what the user does into these two members at once, because the widgets do not
 * survive a rebuild. Folding the filters or toggling a grade calls render() directly, while
 * sliders and radios only change m_filters. A query leaves through runSearch() alone, so a changed
 * filter does not touch the results until apply, submit or clear calls it.
 */
#include "features/party_search/presentation/screens/advanced_search_screen.h"

#include "core/async/detached.h"
#include "core/providers/app_container.h"
#include "core/providers/provider_container.h"
#include "core/utils/number_format.h"
#include "shared/navigation/router.h"
#include "shared/responsive/responsive_content.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_chips.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_buttons.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/liquid_glass.h"
#include "shared/widgets/rebuilt_layout.h"
#include "shared/widgets/skeletons.h"
#include "shared/widgets/styled_text.h"
#include "shared/widgets/text_action_button.h"
#include "shared/widgets/wrap_layout.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QRadioButton>
#include <QSlider>
#include <QUrl>

namespace {

StyledText *label(const QString &value, qreal size, const QColor &color, int weight = 400) {
    auto *t = new StyledText(value, kitTextStyle(size, weight, color));
    t->setMaxLines(0);
    return t;
}

// The top of the scale reads as open-ended: a value at or above kRangeMax shows rangeOpenEnd, a
// lower one its own number.
QString rangeLabel(int value) {
    return value >= PartySearchFilters::kRangeMax ? PartySearchTexts::rangeOpenEnd : formatAmount(value);
}

// The slider counts in steps, not in relations, so whoever reads value() must multiply it by
// kRangeStep again. The integer division rounds down: with a step of 50, a value of 120 would land
// on position 2 and read back as 100.
QSlider *rangeSlider(int value, const QString &name) {
    auto *s = new QSlider(Qt::Horizontal);
    s->setRange(0, PartySearchFilters::kRangeMax / PartySearchFilters::kRangeStep);
    s->setPageStep(1);
    s->setValue(value / PartySearchFilters::kRangeStep);
    s->setAccessibleName(name);
    return s;
}

} // namespace

// Without a container the application's own is used. Only the content of m_slot is replaced later,
// so the app bar stays put through every render(). The closing render() is needed because the
// provider may already hold a state, such as earlier results, and would not signal a change for
// it.
AdvancedSearchScreen::AdvancedSearchScreen(bool sellerMode, ProviderContainer *container, QWidget *parent)
    : QWidget(parent), m_sellerMode(sellerMode),
      m_container(container ? container : AppContainer::instance().container) {
    setObjectName(QStringLiteral("AdvancedSearchScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    GlassAppBar::Options bar;
    bar.title = GlassAppBar::titleText(sellerMode ? PartySearchTexts::sellerTitle : PartySearchTexts::buyerTitle);
    layout->addWidget(new GlassAppBar(bar));
    auto *slot = new QWidget;
    m_slot = new QVBoxLayout(slot);
    m_slot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slot, 1);
    m_notifier = partySearchProvider.notifier(*m_container);
    connect(m_notifier.get(), &NotifierBase::changed, this, &AdvancedSearchScreen::render);
    render();
}

// Encodes the hash so that a "/", "?" or "%" in it stays inside one path segment: "a/b" becomes
// "a%2Fb".
QString AdvancedSearchScreen::profileLocation(const QString &hashId) {
    return QStringLiteral("/seller/contacts/") + QString::fromLatin1(QUrl::toPercentEncoding(hashId));
}

// The field's text wins when a field exists. m_field is a QPointer and turns null once the field
// is deleted, as during the loading skeleton; the text last stored in m_text is used then.
void AdvancedSearchScreen::runSearch() {
    if (m_field) m_text = m_field->text();
    runDetached(m_notifier->search(m_filters.toQuery(m_text)), QStringLiteral("party search"));
}

void AdvancedSearchScreen::render() {
    // A rebuilt control under the focus hands the focus to its replacement.
    QWidget *focused = QApplication::focusWidget();
    // Read before the layout is cleared, since the focused control goes with it. Focus outside
    // this screen gives an empty key, so a rebuild never pulls the focus over from elsewhere. The
    // replacement is found by object name, so a control must get the same name on each build to
    // keep the focus.
    const QString focusKey = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    clearRebuiltLayout(m_slot);
    const PartySearchState state = m_notifier->state();
    // The skeleton takes the place of the form too, so the filters cannot be changed through it
    // during a search. The next render() refills the form from m_text and m_filters.
    if (state.loading) {
        auto *skeleton = new SkeletonListPage(); // eight rows
        skeleton->setObjectName(QStringLiteral("party-search-loading"));
        m_slot->addWidget(skeleton);
        return;
    }
    auto *page = new ResponsivePageBody;
    page->setObjectName(QStringLiteral("party-search-body"));
    page->content()->setObjectName(QStringLiteral("party-search-content"));
    QVBoxLayout *col = page->column();
    col->setSpacing(12);
    col->addWidget(buildForm());
    col->addWidget(buildResults(state));
    col->addStretch(1);
    m_slot->addWidget(page);
    if (!focusKey.isEmpty())
        if (auto *w = page->findChild<QWidget *>(focusKey)) w->setFocus(Qt::OtherFocusReason);
}

// Builds the field and the filters card from m_text and m_filters and points m_field at the new
// field. The callbacks live in child widgets, so they hold the screen through a QPointer and do
// nothing once it is gone.
QWidget *AdvancedSearchScreen::buildForm() {
    QPointer<AdvancedSearchScreen> self(this);
    AppTextField::Options o;
    o.hintText = PartySearchTexts::hint;
    o.text = m_text;
    o.prefixIcon = new IconView(AppIcon::named(QStringLiteral("search")), 20, kitSecondaryTextColor());
    KitAccessibility::setDecorative(o.prefixIcon);
    // Empties the field and searches at once. runSearch() reads the field again, so m_text is
    // emptied as well, whether or not setText() reports through onChanged.
    auto *clear = new CompactIconButton(AppIcon::named(QStringLiteral("close")), PartySearchTexts::clearTooltip, 20,
                                        kitSecondaryTextColor(), [self] {
                                            if (!self) return;
                                            if (self->m_field) self->m_field->setText(QString());
                                            self->runSearch();
                                        });
    clear->setObjectName(QStringLiteral("party-search-clear"));
    o.suffixIcon = clear;
    // Keeps m_text level with the typing; otherwise a rebuild from a grade chip or the filters
    // toggle would bring back older text.
    o.onChanged = [self](const QString &value) {
        if (self) self->m_text = value;
    };
    o.onSubmitted = [self](const QString &) {
        if (self) self->runSearch();
    };
    auto *field = new AppTextField(o);
    field->setObjectName(QStringLiteral("party-search-field"));
    field->lineEdit()->setAccessibleName(PartySearchTexts::hint);
    m_field = field;

    auto *panel = new QWidget;
    auto *p = new QVBoxLayout(panel);
    p->setContentsMargins(0, 0, 0, 0);
    p->setSpacing(10);
    auto *toggle = new TextActionButton(
        PartySearchTexts::filters,
        AppIcon::named(m_filters.expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more")), 40);
    toggle->setObjectName(QStringLiteral("party-search-filters-toggle"));
    // The open state is part of m_filters, so it survives the rebuild this click causes. While
    // folded, the controls below are not built at all, but their values remain in m_filters, from
    // which runSearch() makes the query.
    connect(toggle, &QAbstractButton::clicked, this, [self] {
        if (!self) return;
        self->m_filters.expanded = !self->m_filters.expanded;
        self->render();
    });
    p->addWidget(toggle, 0, Qt::AlignLeading);
    if (m_filters.expanded) {
        // Relation count.
        p->addWidget(label(PartySearchTexts::relations, 13, kitMainTextColor(), 700));
        auto *rangeText =
            label(rangeLabel(m_filters.rangeStart) + QStringLiteral(" – ") + rangeLabel(m_filters.rangeEnd), 12,
                  kitSecondaryTextColor());
        rangeText->setObjectName(QStringLiteral("party-search-range-label"));
        p->addWidget(rangeText);
        auto *start = rangeSlider(m_filters.rangeStart, PartySearchTexts::relations);
        auto *end = rangeSlider(m_filters.rangeEnd, PartySearchTexts::relations);
        start->setObjectName(QStringLiteral("party-search-range-start"));
        end->setObjectName(QStringLiteral("party-search-range-end"));
        // Keeps start at or below end by pulling the other slider along. If start moves to 6 while
        // end is at 4, end is set to 6; that fires its own valueChanged and runs sync(false)
        // inside this call, which finds the two equal and pulls nothing, so the recursion ends
        // after one round.
        const auto sync = [self, rangeText, start, end](bool startMoved) {
            if (!self) return;
            if (start->value() > end->value())
                (startMoved ? end : start)->setValue(startMoved ? start->value() : end->value());
            self->m_filters.rangeStart = start->value() * PartySearchFilters::kRangeStep;
            self->m_filters.rangeEnd = end->value() * PartySearchFilters::kRangeStep;
            // The label is changed in place, because a render() here would replace the slider
            // while the user is still dragging it.
            rangeText->setText(rangeLabel(self->m_filters.rangeStart) + QStringLiteral(" – ") +
                               rangeLabel(self->m_filters.rangeEnd));
        };
        connect(start, &QSlider::valueChanged, this, [sync] { sync(true); });
        connect(end, &QSlider::valueChanged, this, [sync] { sync(false); });
        p->addWidget(start);
        p->addWidget(end);

        // Grades.
        p->addWidget(label(PartySearchTexts::grade, 13, kitMainTextColor(), 700));
        auto *chips = new QWidget;
        auto *wrap = new WrapLayout(chips, 8, 8);
        // A chip reports its new state as `on`; after setGrade() the rebuild draws the row again
        // from m_filters.grades, so the chips show what is stored.
        for (const QString &grade : partySearchGrades()) {
            auto *chip = new AppFilterChip(
                {.label = grade, .selected = m_filters.grades.contains(grade), .onSelected = [self, grade](bool on) {
                     if (!self) return;
                     self->m_filters.setGrade(grade, on);
                     self->render();
                 }});
            chip->setObjectName(QStringLiteral("party-search-grade-") + grade);
            wrap->addWidget(chip);
        }
        p->addWidget(chips);

        // Sort.
        p->addWidget(label(PartySearchTexts::sort, 13, kitMainTextColor(), 700));
        // Adds one set of exclusive choices that writes straight into `target`. The pointer must
        // lead to something that lives as long as the screen, as the members of m_filters do; a
        // local variable would be gone by the time a radio is toggled.
        const auto radios = [this, p](const QList<QPair<QString, QString>> &choices, QString *target,
                                      const QString &prefix) {
            // Radios with the same parent exclude each other by default, so without a group per
            // set, choosing a direction would uncheck the sort field. The panel owns the group,
            // which therefore goes away with the radios.
            auto *group = new QButtonGroup(p->parentWidget());
            for (const auto &[text, value] : choices) {
                auto *radio = new QRadioButton(text);
                radio->setObjectName(prefix + value);
                // Set before the connection is made, so showing the stored choice does not write
                // it back.
                radio->setChecked(*target == value);
                group->addButton(radio);
                const QString chosen = value;
                // The signal also fires for the radio that loses the choice, so only the one
                // switched on may write. The radios redraw themselves, and no render() is needed.
                connect(radio, &QRadioButton::toggled, this, [target, chosen](bool on) {
                    if (on) *target = chosen;
                });
                p->addWidget(radio);
            }
        };
        radios({{PartySearchTexts::byRelations, QStringLiteral("relation_count")},
                {PartySearchTexts::byScore, QStringLiteral("credit_score")}},
               &m_filters.sortBy, QStringLiteral("party-search-sort-"));
        radios({{PartySearchTexts::descending, QStringLiteral("desc")},
                {PartySearchTexts::ascending, QStringLiteral("asc")}},
               &m_filters.sortDir, QStringLiteral("party-search-dir-"));
        GlassFilledButton::Options applyOptions;
        applyOptions.onTap = [self] {
            if (self) self->runSearch();
        };
        applyOptions.label = PartySearchTexts::apply;
        applyOptions.height = 48;
        auto *apply = new GlassFilledButton(applyOptions);
        apply->setObjectName(QStringLiteral("party-search-apply"));
        p->addWidget(apply);
    }
    GlassMaterialCard::Options co;
    co.padding = QMargins(14, 10, 14, 14);
    co.radius = 18;
    auto *filtersCard = new GlassMaterialCard(panel, co);
    filtersCard->setObjectName(QStringLiteral("party-search-filters"));

    auto *form = new QWidget;
    auto *f = new QVBoxLayout(form);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(12);
    f->addWidget(field);
    f->addWidget(filtersCard);
    return form;
}

// The error is checked first, so a failure hides a response that the state may still carry. A
// missing response reads the same as an empty list.
QWidget *AdvancedSearchScreen::buildResults(const PartySearchState &state) {
    const auto centred = [](const QString &value, const QString &key) {
        auto *t = label(value, 14, kitSecondaryTextColor());
        t->setAlignment(Qt::AlignHCenter);
        t->setObjectName(key);
        return t;
    };
    if (state.error) {
        // kPartySearchNetwork is a marker and gets its own wording; other errors are shown as they
        // came.
        const QString message = *state.error == kPartySearchNetwork ? PartySearchTexts::networkError : *state.error;
        return centred(message, QStringLiteral("party-search-error"));
    }
    if (!state.response || state.response->items.isEmpty())
        return centred(m_sellerMode ? PartySearchTexts::sellerEmpty : PartySearchTexts::buyerEmpty,
                       QStringLiteral("party-search-empty"));
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("party-search-results"));
    auto *l = new QVBoxLayout(list);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    for (const PartySearchItem &item : state.response->items) l->addWidget(buildCard(item));
    return list;
}

QWidget *AdvancedSearchScreen::buildCard(const PartySearchItem &item) {
    QPointer<AdvancedSearchScreen> self(this);
    // A grade of blanks alone counts as none and shows the dash, while the colour is looked up
    // with the trimmed grade, not with the dash.
    const QString grade = item.grade.trimmed().isEmpty() ? PartySearchTexts::noGrade : item.grade.trimmed();
    const QColor gradeColour = AppColors::gradeColor(item.grade.trimmed());
    auto *badgeText = label(grade, 12, gradeColour, 700);
    auto *badge = new QWidget;
    auto *bl = new QHBoxLayout(badge);
    bl->setContentsMargins(10, 3, 10, 3);
    bl->addWidget(badgeText);
    badge->setAttribute(Qt::WA_StyledBackground);
    QColor fill = gradeColour;
    // The fill is the grade's colour at 15% opacity. The style sheet must receive it as HexArgb,
    // because plain name() drops the alpha and would paint the badge solid; the border uses that
    // solid colour.
    fill.setAlphaF(0.15);
    badge->setStyleSheet(QStringLiteral("QWidget{background:%1;border:1px solid %2;border-radius:10px}")
                             .arg(fill.name(QColor::HexArgb), gradeColour.name()));
    // The badge's "QWidget" rule matches the label inside it too, so without this the text would
    // get a second frame and fill.
    badgeText->setStyleSheet(QStringLiteral("border:none;background:transparent"));

    auto *content = new QWidget;
    auto *c = new QVBoxLayout(content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    auto *top = new QHBoxLayout;
    // The hash stands in for a missing name. The stretch of 1 gives the name the spare width,
    // which keeps the badge at the row's end.
    top->addWidget(label(item.displayName.isEmpty() ? item.hashId : item.displayName, 15, kitMainTextColor(), 700), 1);
    top->addWidget(badge);
    c->addLayout(top);
    c->addWidget(label(formatAmount(item.activeCount) + PartySearchTexts::activeSuffix, 12, kitSecondaryTextColor()));
    if (m_sellerMode) {
        auto *profile = new TextActionButton(PartySearchTexts::viewProfile, std::nullopt, 36);
        profile->setObjectName(QStringLiteral("party-search-profile"));
        // Copied for the click handler, since `item` belongs to the state copy in render(), which
        // is gone when the user clicks.
        const QString location = profileLocation(item.hashId);
        connect(profile, &QAbstractButton::clicked, this, [self, location] {
            if (!self) return;
            if (Router *router = Router::of(self)) router->push(location);
        });
        c->addWidget(profile, 0, Qt::AlignLeading);
    }
    auto *add = new GlassOutlinedButton(
        [self] {
            if (self) showSnackBar(self, PartySearchTexts::addToList);
        },
        PartySearchTexts::addToList, std::nullopt);
    add->setObjectName(QStringLiteral("party-search-add"));
    c->addWidget(add);
    GlassMaterialCard::Options o;
    o.padding = QMargins(14, 14, 14, 14);
    o.radius = 18;
    auto *card = new GlassMaterialCard(content, o);
    card->setObjectName(QStringLiteral("party-search-item-") + item.hashId);
    return card;
}
