/*
 * Builds the page where a quick record is created or edited, and turns its fields into one
 * QuickTransaction for the API. The constructor copies an existing record into members, build()
 * makes the widgets from them, and a detached task then fills the folder picker. Type, business
 * type, folder and date live in members that the callbacks update, while name, company, phone,
 * amount and description are read from their fields at save time. Saving validates first, then
 * sends the record, and ends in the finished signal only on success. The coroutines hold the page
 * through a QPointer, because it may be destroyed while they wait.
 */
#include "features/quick_transaction/presentation/screens/quick_transaction_form_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/errors/error_messages.h"
#include "core/utils/number_format.h"
#include "core/validation/iran_mobile.h"
#include "core/validation/text_input_formatters.h"
#include "features/quick_transaction/data/quick_transaction_api.h"
#include "features/quick_transaction/presentation/widgets/quick_list_widgets.h"
#include "features/quick_transaction/presentation/quick_texts.h"
#include "shared/navigation/nav_texts.h"
#include "shared/theme/app_colors.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/compact_icon_button.h"
#include "shared/widgets/filled_box.h"
#include "shared/widgets/glass_app_bar.h"
#include "shared/widgets/glass_option_picker.h"
#include "shared/widgets/glass_overlay.h"
#include "shared/widgets/installment_schedule_editor.h"
#include "shared/widgets/jalali_date_picker_sheet.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"
#include "shared/widgets/list_row.h"
#include "shared/widgets/phone_text_field.h"
#include "shared/widgets/shared_pieces.h"
#include "shared/widgets/styled_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The order here is the order of the options in the business picker.
const QList<TransactionBusinessType> kBusinessTypes{
    TransactionBusinessType::goods,     TransactionBusinessType::service, TransactionBusinessType::loanGiven,
    TransactionBusinessType::loanTaken, TransactionBusinessType::salary,  TransactionBusinessType::rent,
    TransactionBusinessType::other};

// There is no default case, so a compiler with switch warnings on can point out an enum value that
// has no icon yet. The empty name after the switch covers a value outside the enum, which a cast
// from int can produce.
QString businessIcon(TransactionBusinessType type) {
    switch (type) {
    case TransactionBusinessType::goods: return QStringLiteral("shopping_bag");
    case TransactionBusinessType::service: return QStringLiteral("handyman");
    case TransactionBusinessType::loanGiven: return QStringLiteral("savings");
    case TransactionBusinessType::loanTaken: return QStringLiteral("account_balance");
    case TransactionBusinessType::salary: return QStringLiteral("payments");
    case TransactionBusinessType::rent: return QStringLiteral("home");
    case TransactionBusinessType::other: return QStringLiteral("more_horiz");
    }
    return {};
}

// The icon at the start of a text field, as the option fields show theirs.
QWidget *fieldIcon(const QString &name) {
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(12, 0, 0, 0);
    auto *icon = new IconView(AppIcon::named(name), 24, AppTheme::current().input.iconColor);
    // The label of the field already names it, so the icon is marked as decoration for assistive
    // tools.
    KitAccessibility::setDecorative(icon);
    l->addWidget(icon);
    return box;
}

StyledText *quickFormText(const QString &value, qreal size, QRgb color, int weight = 400) {
    auto *label = new StyledText(value, kitTextStyle(size, weight, QColor::fromRgba(color)));
    return label;
}

} // namespace

// With an existing record the page edits it and initialFolderId is ignored, since the record
// brings its own folder. The body reads m_existing and not the parameter, which has been moved
// from by then.
QuickTransactionFormScreen::QuickTransactionFormScreen(ApiSource api, std::optional<QuickTransaction> existing,
                                                       std::optional<qint64> initialFolderId, QWidget *parent)
    : QWidget(parent), m_api(std::move(api)), m_existing(std::move(existing)) {
    m_date = Clock::instance().now();
    if (m_existing) {
        m_type = m_existing->type;
        m_businessType = m_existing->businessType;
        m_folderId = m_existing->folderId;
        m_date = m_existing->transactionDate;
    } else {
        m_folderId = initialFolderId;
    }
    build();
    // Must come after build(): a QCoro task runs at once up to its first suspension, and its
    // answer is written into the folder field that build() creates.
    runDetached(loadFolders(this), QStringLiteral("quick form folders"));
}

QuickTransactionFormScreen::~QuickTransactionFormScreen() = default;

// Creates the widgets in an order that matters: the fields come first, then the values of an
// existing record, then the installment editor that needs the amount, and last the refresh calls
// that need all of them.
void QuickTransactionFormScreen::build() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A page over the list: its back arrow leaves without saving.
    auto *back = new CompactIconButton(AppIcon::named(QStringLiteral("arrow_back")), NavTexts::back, 24,
                                       QColor::fromRgba(AppPalette::text), [this] { leave(); });
    back->setObjectName(QStringLiteral("quick-form-back"));
    outer->addWidget(
        new GlassAppBar({.title = GlassAppBar::titleText(isEdit() ? QuickTexts::editTitle : QuickTexts::createTitle),
                         .leading = back,
                         .automaticallyImplyLeading = false}));
    auto *scroll = new QScrollArea;
    // Lets the body follow the width of the scroll area, so that the column fills the page and
    // scrolls when it is too tall.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *body = new QWidget;
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);

    column->addWidget(quickUnlinkedWarningBanner());

    // Shared setup for the plain text fields. Each call creates a new icon widget, so one returned
    // Options value serves one field.
    const auto field = [](const QString &label, std::optional<QString> hint,
                          QList<FormattedLineEdit::Formatter> formatters, const QString &iconName) {
        AppTextField::Options options;
        options.prefixIcon = fieldIcon(iconName);
        options.labelText = label;
        options.hintText = std::move(hint);
        options.inputFormatters = std::move(formatters);
        return options;
    };
    const auto runes = [](int max) {
        return QList<FormattedLineEdit::Formatter>{std::make_shared<RuneLengthFormatter>(max)};
    };
    m_name = new AppTextField(field(QuickTexts::nameLabel, QuickTexts::nameHint, runes(128), QStringLiteral("person")));
    m_company =
        new AppTextField(field(QuickTexts::companyLabel, std::nullopt, runes(128), QStringLiteral("storefront")));
    m_phone = new PhoneTextField();
    AppTextField::Options amountOptions =
        field(QuickTexts::amountLabel, std::nullopt, {std::make_shared<PersianDigitInputFormatter>()},
              QStringLiteral("payments"));
    amountOptions.keyboardType = Qt::ImhDigitsOnly;
    amountOptions.digitDisplay = DigitDisplay::persianGrouped;
    // Each edit of the amount also updates the line below the field and the total that the
    // installment editor divides.
    amountOptions.onChanged = [this](const QString &) { refreshAmount(); };
    amountOptions.textDirection = Qt::LeftToRight;
    m_amount = new AppTextField(amountOptions);
    m_description =
        new AppTextField(field(QuickTexts::descriptionLabel, std::nullopt, runes(512), QStringLiteral("notes")));
    // The counters repeat the limits given to the formatters above. Change both together, or the
    // counter will promise a length that the field does not accept.
    showRuneCounter(m_name, 128);
    showRuneCounter(m_company, 128);
    showRuneCounter(m_description, 512);
    m_amountLine = quickFormText({}, 12, AppPalette::secondaryText);

    // The type: exactly one of two segments.
    m_typeSelector = new QuickTypeSelector(m_type, [this](const QString &type) { m_type = type; });

    QList<GlassOption> businessOptions;
    // The enum travels through the picker as an int inside a QVariant, and onSelected casts it
    // back.
    for (const TransactionBusinessType type : kBusinessTypes)
        businessOptions.append({QVariant(int(type)), businessTypeLabel(type), AppIcon::named(businessIcon(type))});
    m_businessField = new GlassOptionField({.label = QuickTexts::businessLabel,
                                            .icon = AppIcon::named(QStringLiteral("category")),
                                            .valueText = businessTypeLabel(m_businessType),
                                            .hasValue = true,
                                            .sheetTitle = QuickTexts::businessSheet,
                                            .options = businessOptions,
                                            .selectedValue = QVariant(int(m_businessType)),
                                            .onSelected =
                                                [this](const QVariant &value) {
                                                    m_businessType = TransactionBusinessType(value.toInt());
                                                    // The field does not get its text from the member,
                                                    // so the new label and selected value are pushed to
                                                    // it here. The pointer is set by the time a user can
                                                    // pick an option.
                                                    m_businessField->setValue(businessTypeLabel(m_businessType), true,
                                                                              QVariant(value.toInt()));
                                                },
                                            .sectionLabel = QuickTexts::businessSection});

    GlassOptionField::Options folderOptions;
    folderOptions.label = QuickTexts::folderLabel;
    folderOptions.icon = AppIcon::named(QStringLiteral("folder"));
    folderOptions.sheetTitle = QuickTexts::pickFolder;
    folderOptions.sectionLabel = QuickTexts::folders;
    folderOptions.onSelected = [this](const QVariant &value) {
        // The "no folder" option carries an invalid QVariant, which becomes nullopt here. A real
        // folder carries its id.
        m_folderId = value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
        refreshFolder();
    };
    m_folderField = new GlassOptionField(folderOptions);

    auto *chevron = new QivForwardChevronPlain(20, QColor::fromRgba(AppPalette::secondaryText));
    KitAccessibility::setDecorative(chevron);
    // The subtitle starts as a single space; refreshDate() at the end of build() puts the date
    // there.
    m_dateField = new ListRow({.leading = AppIcon::named(QStringLiteral("calendar_today")),
                               .title = QuickTexts::dateLabel,
                               .subtitle = QStringLiteral(" "),
                               .trailing = chevron,
                               .onTap = [this] { runDetached(pickDate(this)); },
                               .padding = QMargins(12, 6, 12, 6)});
    m_dateField->setObjectName(QStringLiteral("quick-date-field"));

    InstallmentScheduleEditor::Options editorOptions;
    // A new schedule starts from today, unless the stored installments below give a first due
    // date.
    editorOptions.firstDate = JalaliDate::fromDateTime(Clock::instance().now());
    // The editor opens switched on only from two installments up. A record with a single one opens
    // with the switch off, and buildInstallments() keeps that one as long as the switch is not
    // touched.
    if (m_existing && m_existing->installments.size() >= 2) {
        const QList<InstallmentScheduleSeed> seeds = seedsFromQuickInstallments(m_existing->installments);
        editorOptions.enabled = true;
        editorOptions.initialCount = int(seeds.size());
        editorOptions.initialRows = seeds;
        editorOptions.firstDate = seeds.first().dueDate;
    }
    // Stays true even if the user flips the switch back. From then on a switched-off editor means
    // "no installments", not "unchanged".
    editorOptions.onEnabledChanged = [this](bool) { m_editorSwitched = true; };

    // Filled before the editor exists, so that amountToman() below already reads the stored
    // amount. A change callback that fires here finds m_editor null, which refreshAmount() checks
    // for.
    if (m_existing) {
        m_name->setText(m_existing->manualPersonName);
        m_company->setText(m_existing->manualCompanyName);
        m_phone->setText(localDigitsFromIranMobile(m_existing->phone));
        // Stored in rials, shown in whole Toman: 125005 rials appear as 12500. The five rials left
        // over are not visible, and saveFlow() takes care to keep them.
        if (m_existing->amountRials >= 1) m_amount->setText(QString::number(m_existing->amountRials / 10));
        m_description->setText(m_existing->description);
    }
    // Gives the editor the right total from the start; later changes reach it through
    // refreshAmount().
    editorOptions.totalToman = amountToman();
    m_editor = new InstallmentScheduleEditor(editorOptions);

    AppButton::Options saveOptions;
    saveOptions.label = isEdit() ? QuickTexts::saveEdit : QuickTexts::saveCreate;
    saveOptions.onPressed = [this] { runDetached(save(), QStringLiteral("quick form save")); };
    saveOptions.icon = AppIcon::named(QStringLiteral("check"));
    m_saveButton = new AppButton(saveOptions);

    column->addWidget(m_name);
    column->addWidget(m_company);
    column->addWidget(m_phone);
    StyledText *phoneNote = quickFormText(QuickTexts::phoneNote, 12, AppPalette::secondaryText);
    phoneNote->setMaxLines(0);
    column->addWidget(phoneNote);
    column->addWidget(m_folderField);
    column->addWidget(m_typeSelector);
    column->addWidget(m_businessField);
    column->addWidget(m_amount);
    column->addWidget(m_amountLine);
    // The date row in a box like the fields around it.
    auto *dateBox = new FilledBox(Qt::white, 12, QMargins(0, 0, 0, 0));
    dateBox->setBorder(QColor::fromRgba(AppPalette::border));
    dateBox->row()->addWidget(m_dateField, 1);
    column->addWidget(dateBox);
    column->addWidget(m_description);
    column->addWidget(m_editor);
    column->addWidget(m_saveButton);
    column->addStretch();

    // These come last because they write into widgets made above, and refreshAmount() also reaches
    // the editor.
    refreshType();
    refreshDate();
    refreshAmount();
    refreshFolder();
}

// The amount in whole Toman as read from the field; validateFields() treats zero as missing.
qint64 QuickTransactionFormScreen::amountToman() const { return amountTomanFromText(m_amount->text()); }

// Changes the type from code and moves the selector with it. A tap goes the other way: the
// selector's callback only stores the new type.
void QuickTransactionFormScreen::setType(const QString &type) {
    m_type = type;
    refreshType();
}

void QuickTransactionFormScreen::refreshType() { m_typeSelector->setType(m_type); }

void QuickTransactionFormScreen::refreshDate() {
    m_dateField->setSubtitle(formatJalali(JalaliDate::fromDateTime(m_date)));
}

// Shows the amount as formatted text under the field, or hides that line when there is nothing to
// show, and passes the same total to the installment editor.
void QuickTransactionFormScreen::refreshAmount() {
    const qint64 toman = amountToman();
    m_amountLine->setText(toman >= 1 ? formatAmount(toman) + QuickTexts::toman : QString());
    m_amountLine->setVisible(toman >= 1);
    if (m_editor) {
        // Starts from the editor's current options, so that only the total changes and the
        // callback and initial rows given in build() are carried over.
        InstallmentScheduleEditor::Options options = m_editor->options();
        options.totalToman = toman;
        m_editor->updateOptions(options);
    }
}

// Rebuilds the picker's options from m_folders and shows the name of the chosen folder. Runs after
// a pick, after the folders load and once at the end of build(), when the list is still empty.
void QuickTransactionFormScreen::refreshFolder() {
    QList<GlassOption> options{{QVariant(), QuickTexts::noFolder, AppIcon::named(QStringLiteral("folder_off")), 0}};
    std::optional<QString> shown;
    for (const QuickFolderNode &node : flattenFolderTree(m_folders)) {
        options.append({QVariant(node.folder.id), node.folder.name,
                        AppIcon::named(node.depth == 0 ? QStringLiteral("folder") : QStringLiteral("folder_open")),
                        node.depth});
        if (m_folderId && node.folder.id == *m_folderId) shown = node.folder.name;
    }
    // Looks through the plain list as well, so the name is found whether or not the flattened tree
    // contains that folder.
    for (const QuickFolder &folder : m_folders)
        if (m_folderId && folder.id == *m_folderId) shown = folder.name;
    // If the chosen id is not among the loaded folders, the field shows "no folder", but
    // m_folderId is left as it is and a save still sends it.
    m_folderField->setValue(shown.value_or(QuickTexts::noFolder), shown.has_value(),
                            shown ? std::optional<QVariant>(QVariant(*m_folderId))
                                  : std::optional<QVariant>(QVariant()));
    m_folderField->setOptions(options);
}

QCoro::Task<void> QuickTransactionFormScreen::loadFolders(QPointer<QuickTransactionFormScreen> self) {
    // The local shared pointer keeps the API object alive while the request runs, even if the page
    // is closed meanwhile.
    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    try {
        QList<QuickFolder> folders = co_await api->listFolders();
        // The page may have been destroyed during the request, so self is tested before any member
        // is used.
        if (!self) co_return;
        self->m_folders = std::move(folders);
        self->refreshFolder();
    } catch (...) {
        // The picker then offers only "no folder".
    }
    // Set after success and failure alike, so that foldersLoaded() means "finished", not
    // "succeeded".
    if (self) self->m_foldersDone = true;
}

QCoro::Task<void> QuickTransactionFormScreen::pickDate(QPointer<QuickTransactionFormScreen> self) {
    const std::optional<JalaliDate> picked =
        co_await showJalaliDatePicker(self, JalaliDate::fromDateTime(self->m_date));
    // Stops when the page is gone or the picker closed without a date; the old date then stays.
    if (!self || !picked) co_return;
    // Replaces the whole date-time, so the time of day comes from the conversion and not from the
    // previous value.
    self->m_date = picked->toLocalDateTime();
    self->refreshDate();
}

// Checks both fields before returning, so that both errors show at once, and clears the error of a
// field that has become valid.
bool QuickTransactionFormScreen::validateFields() {
    bool ok = true;
    if (m_name->text().trimmed().isEmpty()) {
        m_name->setErrorText(QuickTexts::nameRequired);
        ok = false;
    } else {
        m_name->setErrorText({});
    }
    if (amountToman() == 0) {
        m_amount->setErrorText(QuickTexts::amountRequired);
        ok = false;
    } else {
        m_amount->setErrorText({});
    }
    return ok;
}

QList<QuickInstallment> QuickTransactionFormScreen::buildInstallments() const {
    if (!m_editor->isScheduleEnabled()) {
        // A record whose schedule was never touched keeps the installments it has.
        if (m_existing && !m_editorSwitched) return m_existing->installments;
        // Reached for a new record without a schedule, or when the user switched the schedule of
        // an existing one off.
        return {};
    }
    return quickInstallmentsFromSchedule(m_editor->buildSchedule());
}

QCoro::Task<void> QuickTransactionFormScreen::save() {
    // A second press while a request is running ends here. Nothing suspends between this test and
    // the point where saveFlow() sets the flag, so two saves cannot both pass.
    if (m_saving) co_return;
    // The page may be gone when this resumes, so no member is used after the await; the work is in
    // the static flow, which holds a guarded pointer.
    co_await saveFlow(this);
}

QCoro::Task<void> QuickTransactionFormScreen::saveFlow(QPointer<QuickTransactionFormScreen> self) {
    if (!self->validateFields()) co_return;
    const qint64 toman = self->amountToman();
    if (toman == 0) {
        showSnackBar(self, QuickTexts::amountRequired);
        co_return;
    }
    // The editor checks its rows against the amount just read, and its message stops the save.
    if (const std::optional<QString> error = self->m_editor->validate(toman)) {
        showSnackBar(self, *error);
        co_return;
    }
    // The phone is optional: an empty field leaves this string empty and skips the check.
    QString phone;
    const QString typed = self->m_phone->text().trimmed();
    if (!typed.isEmpty()) {
        std::optional<QString> normal = normalizeIranMobile(typed);
        // A number typed without a country code is tried again with the code in front, so 912...
        // becomes +98912... for the second attempt. The field itself is prefilled with local
        // digits when editing.
        if (!normal) normal = normalizeIranMobile(QStringLiteral("+98") + typed);
        if (!normal) {
            showSnackBar(self, QuickTexts::badPhone);
            co_return;
        }
        phone = *normal;
    }
    // Set only after all checks have passed, so that a stopped save leaves the button ready for
    // another press.
    self->m_saving = true;
    self->m_saveButton->setLoading(true);

    QuickTransaction record;
    // An edit keeps its id, so the API receives the same record again; a new record takes the
    // current time in milliseconds as its id.
    record.localId = self->m_existing ? self->m_existing->localId : Clock::instance().now().toMSecsSinceEpoch();
    record.folderId = self->m_folderId;
    record.manualPersonName = self->m_name->text().trimmed();
    record.manualCompanyName = self->m_company->text().trimmed();
    record.description = self->m_description->text().trimmed();
    record.phone = phone;
    record.type = self->m_type;
    record.businessType = self->m_businessType;
    // The field shows whole Toman: a stored amount with rials beyond them stays as it is
    // unless the amount itself was changed.
    const bool amountKept =
        self->m_existing && self->m_existing->amountRials >= 1 && toman == self->m_existing->amountRials / 10;
    // With 125005 rials stored, the field shows 12500. Saving with 12500 keeps 125005, while
    // changing the field to 12501 stores 125010.
    record.amountRials = amountKept ? self->m_existing->amountRials : toman * 10;
    record.transactionDate = self->m_date;
    record.sortOrder = 0;
    record.installments = self->buildInstallments();
    const bool editing = self->isEdit();

    std::shared_ptr<QuickTransactionApi> api = self->m_api();
    // The failure is kept and handled after the block, so that success and failure share the test
    // of self and the reset of the busy state.
    std::exception_ptr failure;
    try {
        co_await api->save(record);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    self->m_saving = false;
    self->m_saveButton->setLoading(false);
    if (failure) {
        showSnackBar(self, mutationErrorMessage(failure));
        // The page stays open with its fields as typed, and the user can press save again.
        co_return;
    }
    // The message comes before the signal, because a listener may take the page out of its window
    // as soon as finished is emitted.
    showSnackBar(self, editing ? QuickTexts::edited : QuickTexts::created);
    Q_EMIT self->finished(true);
}

// Only reports; removing the page is left to whoever listens to finished.
void QuickTransactionFormScreen::leave() { Q_EMIT finished(false); }
