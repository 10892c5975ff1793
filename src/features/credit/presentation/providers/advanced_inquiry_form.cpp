/*
 * Turns the ticked inquiry kinds and the typed fields into a list of items, sends it, and keeps
 * the answer or an error message for the page, from which a PDF can be saved. start() brings in
 * prices and a stored national id, the setters publish a new state only when something differs,
 * and canRun() guards run(). The coroutines hold the form through a QPointer and check it after
 * waiting, since the form may be destroyed meanwhile. A run with an unknown outcome is remembered
 * in lostRuns, so that the same items are not sent and charged twice.
 */
#include "features/credit/presentation/providers/advanced_inquiry_form.h"

#include "core/account/account_work.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/crypto/account_data_cipher.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_texts.h"
#include "core/exceptions/insufficient_balance.h"
#include "core/export/file_save_share.h"
#include "core/network/network_error.h"
#include "core/profile/display_name_providers.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "core/validation/persian_digits.h"
#include "core/wallet/wallet_caches.h"
#include "features/credit/domain/advanced_inquiry_document.h"
#include "features/credit/domain/advanced_inquiry_texts.h"
#include "features/wallet/presentation/providers/wallet_providers.h"

#include <QDir>
#include <QJsonObject>

using InquiryKind = AdvancedInquiryType;

// The API object is built on the client of the account entry that this Ref belongs to.
Provider<std::shared_ptr<AdvancedCreditInquiryApi>> advancedCreditInquiryApiProvider(
    "advancedCreditInquiryApiProvider",
    [](Ref &ref) { return std::make_shared<AdvancedCreditInquiryApi>(AccountWork::ofEntry(ref).client(ref)); });

namespace {

// Finished tasks for the early exits: run() and downloadPdf() are ordinary functions that hand
// back a task, so they need one to return when there is nothing to do.
QCoro::Task<void> nothing() { co_return; }
QCoro::Task<std::optional<InquiryPdfNotice>> noNotice() { co_return std::nullopt; }

bool blank(const QString &text) { return text.trimmed().isEmpty(); }

// The server's text of a failed answer: "error", else "message", in their text form.
QString inquiryFormServerText(const QJsonValue &body) {
    // A body that is not a JSON object gives an empty text. A null "error" counts as missing, so
    // {"error": null, "message": "x"} gives "x".
    if (!body.isObject()) return {};
    const QJsonObject object = body.toObject();
    QJsonValue value = object.value(QStringLiteral("error"));
    if (value.isUndefined() || value.isNull()) value = object.value(QStringLiteral("message"));
    if (value.isUndefined() || value.isNull()) return {};
    // A number becomes its digits, while a nested object or array has no string form and comes out
    // empty.
    return value.isString() ? value.toString() : value.toVariant().toString();
}

} // namespace

// ---- the state ----------------------------------------------------------------------------------

int AdvancedInquiryFormState::priceOf(AdvancedInquiryType type) const {
    // The fallback serves two cases: no price map at all, and a map that lacks this kind.
    if (!prices) return kFallbackPrice;
    return prices->value(type, kFallbackPrice);
}

// With no price map and three kinds chosen this is three times kFallbackPrice, so the page can
// show an estimate before prices arrive.
int AdvancedInquiryFormState::estimatedCost() const {
    int sum = 0;
    for (const InquiryKind type : chosen) sum += priceOf(type);
    return sum;
}

// A kind not listed here counts as not needing the id. A new kind that does need it must be added,
// or canRun() will let it through without one.
bool AdvancedInquiryFormState::needsNationalId() const {
    for (const InquiryKind type : chosen) switch (type) {
        case InquiryKind::unpaidCheque:
        case InquiryKind::unpaidChequeLite:
        case InquiryKind::unpaidChequePro:
        case InquiryKind::chequeColor:
        case InquiryKind::activeLoans:
        case InquiryKind::ibanMatch:
        case InquiryKind::ibanMatchPro: return true;
        default: break;
        }
    return false;
}

// The length matters only when a chosen kind needs the id; then exactly ten digits must remain.
bool AdvancedInquiryFormState::nationalIdIsValid() const {
    return !needsNationalId() || asciiDigitsOnly(input(InquiryInput::nationalId)).size() == 10;
}

// The single gate before anything is sent, and run() asks it again itself. Beyond the general
// conditions, each chosen kind must have its own fields filled; these are checked for blankness
// only, not for format.
bool AdvancedInquiryFormState::canRun() const {
    if (running || chosen.isEmpty() || loadingStoredId || !nationalIdIsValid()) return false;
    // Compares the items as they would be sent, so correcting a field that reaches them makes a
    // different run, which is allowed again.
    if (lostRuns.contains(items())) return false;
    for (const InquiryKind type : chosen) {
        switch (type) {
        case InquiryKind::chequeInfo:
            if (blank(input(InquiryInput::chequeId))) return false;
            break;
        case InquiryKind::license:
            if (blank(input(InquiryInput::trackingCode))) return false;
            break;
        case InquiryKind::ibanMatch:
            if (blank(input(InquiryInput::birthDate)) || blank(input(InquiryInput::iban))) return false;
            break;
        case InquiryKind::ibanMatchPro:
            if (blank(input(InquiryInput::iban))) return false;
            break;
        case InquiryKind::enamad:
            if (blank(input(InquiryInput::domain))) return false;
            break;
        case InquiryKind::taxRecords:
            if (blank(input(InquiryInput::taxCode))) return false;
            break;
        case InquiryKind::bankCardInfo:
        case InquiryKind::cardInfo:
        case InquiryKind::cardToIban:
            if (blank(input(InquiryInput::cardNumber))) return false;
            break;
        default: break;
        }
    }
    return true;
}

// Builds the request in the order of chosen. Only fields that belong to a kind are set on its
// item, so text left over in the field of an unticked kind is not sent.
QList<AdvancedInquiryItem> AdvancedInquiryFormState::items() const {
    const QString nid = asciiDigitsOnly(input(InquiryInput::nationalId));
    QList<AdvancedInquiryItem> list;
    for (const InquiryKind type : chosen) {
        AdvancedInquiryItem item;
        item.type = type;
        // Each item gets the same id, whichever kind it is, and none when the field holds no
        // digits. run() relies on this when it reads the id from the first item alone.
        if (!nid.isEmpty()) item.nationalCode = nid;
        switch (type) {
        case InquiryKind::chequeColor: item.isCompany = isCompany; break;
        case InquiryKind::chequeInfo: item.chequeId = asciiDigitsOnly(input(InquiryInput::chequeId)); break;
        case InquiryKind::license: item.trackingCode = input(InquiryInput::trackingCode).trimmed(); break;
        case InquiryKind::ibanMatch:
            item.birthDate = normalisePersianDigits(input(InquiryInput::birthDate).trimmed());
            item.iban = input(InquiryInput::iban).trimmed().toUpper();
            break;
        case InquiryKind::ibanMatchPro: item.iban = input(InquiryInput::iban).trimmed().toUpper(); break;
        case InquiryKind::enamad: item.domain = input(InquiryInput::domain).trimmed(); break;
        case InquiryKind::taxRecords: item.inquiryCode = asciiDigitsOnly(input(InquiryInput::taxCode)); break;
        case InquiryKind::bankCardInfo:
        case InquiryKind::cardInfo:
        case InquiryKind::cardToIban: item.cardNumber = asciiDigitsOnly(input(InquiryInput::cardNumber)); break;
        default: break;
        }
        list.append(item);
    }
    return list;
}

// ---- the holder ---------------------------------------------------------------------------------

AdvancedInquiryForm::AdvancedInquiryForm(ProviderContainer *container, QString contactNidHash, QString contactName,
                                         bool manual, QObject *parent)
    : Notifier(AdvancedInquiryFormState{}, parent), m_container(container), m_hash(std::move(contactNidHash)),
      m_name(std::move(contactName)), m_manual(manual) {}

// Begins the price subscription and the lookup of the stored id. canRun() refuses while
// loadingStoredId is set, so both ways out have to clear it: here when there is nothing to look
// up, otherwise at the end of revealFlow().
void AdvancedInquiryForm::start() {
    if (m_container) {
        QPointer<AdvancedInquiryForm> self(this);
        m_container->listen(
            inquiryCostMapProvider, this,
            [self](const AsyncValue<QMap<AdvancedInquiryType, int>> &value) {
                // A failed price load becomes "no prices", which makes priceOf() fall back instead
                // of blocking the page.
                if (self) self->setPrices(value.hasError() ? std::nullopt : value.value());
            },
            true);
    }
    if (!m_manual && !m_hash.isEmpty()) {
        runDetached(revealFlow(QPointer(this), m_container, m_hash), QStringLiteral("advanced inquiry stored id"));
        return;
    }
    AdvancedInquiryFormState next = state();
    next.loadingStoredId = false;
    setState(next);
}

QCoro::Task<void> AdvancedInquiryForm::revealFlow(QPointer<AdvancedInquiryForm> self, ProviderContainer *container,
                                                  QString hash) {
    // The raw container pointer is used only here, before the wait; the shared pointer then keeps
    // the cipher alive during it.
    std::shared_ptr<AccountDataCipher> cipher = container ? container->read(accountDataCipherProvider) : nullptr;
    std::optional<QString> stored;
    if (cipher) {
        try {
            stored = co_await cipher->revealContactNid(hash);
        } catch (...) {
            // An id that cannot be revealed is treated as not stored: the field stays as it is and
            // the user can type it.
            stored.reset();
        }
    }
    if (!self) co_return;
    // Read after the wait, not before, so that choices and prices that changed meanwhile are not
    // overwritten by an old copy.
    AdvancedInquiryFormState next = self->state();
    if (stored && !blank(*stored)) next.inputs[InquiryInput::nationalId] = stored->trimmed();
    next.loadingStoredId = false;
    self->setState(next);
}

// Removing before appending keeps a kind from appearing twice. Ticking a kind again moves it to
// the end: [A, B] with A becomes [B, A], while [A] with A stays equal and notifies nobody.
void AdvancedInquiryForm::setChosen(AdvancedInquiryType type, bool chosen) {
    AdvancedInquiryFormState next = state();
    next.chosen.removeAll(type);
    if (chosen) next.chosen.append(type);
    if (next == state()) return;
    setState(next);
}

void AdvancedInquiryForm::setInput(InquiryInput field, const QString &text) {
    if (state().input(field) == text) return;
    AdvancedInquiryFormState next = state();
    next.inputs[field] = text;
    setState(next);
}

void AdvancedInquiryForm::setCompany(bool isCompany) {
    if (state().isCompany == isCompany) return;
    AdvancedInquiryFormState next = state();
    next.isCompany = isCompany;
    setState(next);
}

void AdvancedInquiryForm::setPrices(std::optional<QMap<AdvancedInquiryType, int>> prices) {
    if (state().prices == prices) return;
    AdvancedInquiryFormState next = state();
    next.prices = std::move(prices);
    setState(next);
}

namespace {

// Status 402 means payment required. It is looked for separately from isInsufficientBalance()
// because the refusal may arrive as a plain NetworkError.
bool inquiryFormPaymentRequired(const std::exception_ptr &error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &e) {
        return e.statusCode() == 402;
    } catch (...) {
    }
    return false;
}

} // namespace

// Goes from the most telling cause to the least: an empty wallet, then an unknown outcome, then
// the server's own text, then the client's reading. The unknown outcome must come before the
// general texts, or the user would not be warned that a charge is possible. A null error skips the
// rethrow and ends at the mapping of an empty text.
QString AdvancedInquiryForm::failureMessage(const std::exception_ptr &error) {
    if (isInsufficientBalance(error)) return ErrorTexts::insufficientWalletBalance();
    try {
        if (error) std::rethrow_exception(error);
    } catch (const NetworkError &e) {
        if (e.statusCode() == 402) return ErrorTexts::insufficientWalletBalance();
        if (e.outcomeUnknown()) {
            const bool late =
                e.kind() == NetworkError::Kind::receiveTimeout || e.kind() == NetworkError::Kind::sendTimeout;
            return late ? AdvancedInquiryTexts::timedOutOutcomeUnknown : AdvancedInquiryTexts::outcomeUnknown;
        }
        if (e.responseData().isObject()) return mapApiError(inquiryFormServerText(e.responseData()));
        // No answer: the client's own reading of the failure (a time-out reads as one).
        if (!e.hasResponse()) return mapDioApiError(e);
        // Reached when a response did arrive but its body is not a JSON object, so there is no
        // server text to take out.
        return mapApiError(e.message());
    } catch (const TessaroException &e) {
        return mapApiError(e.toString());
    } catch (const std::exception &e) {
        return mapApiError(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return mapApiError(QString());
}

// Everything up to runFlow() happens before the first wait. Setting running there makes a second
// call fail canRun(), and the copied items keep the request as it was when pressed, even if fields
// are edited later.
QCoro::Task<void> AdvancedInquiryForm::run() {
    if (!state().canRun()) return nothing();
    const QList<AdvancedInquiryItem> items = state().items();
    AdvancedInquiryFormState next = state();
    next.running = true;
    next.response.reset();
    // Kept beside the response because the field can change afterwards; the PDF must name the id
    // that was actually sent.
    next.responseNationalId = items.isEmpty() ? QString() : items.first().nationalCode.value_or(QString());
    next.error.reset();
    setState(next);
    std::shared_ptr<AdvancedCreditInquiryApi> api =
        m_container ? m_container->read(advancedCreditInquiryApiProvider) : nullptr;
    // Without a contact hash the API's own marker for manual runs takes its place.
    const QString hash = m_hash.isEmpty() ? AdvancedCreditInquiryApi::kManualHash : m_hash;
    return runFlow(QPointer(this), m_container, std::move(api), hash, items);
}

QCoro::Task<void> AdvancedInquiryForm::runFlow(QPointer<AdvancedInquiryForm> self,
                                               QPointer<ProviderContainer> container,
                                               std::shared_ptr<AdvancedCreditInquiryApi> api, QString hash,
                                               QList<AdvancedInquiryItem> items) {
    std::optional<AdvancedInquiryResponse> response;
    std::exception_ptr error;
    try {
        // With no client nothing was sent, so this ends as an ordinary error and the balance is
        // not read again.
        if (!api) throw StateError(QStringLiteral("credit_client_unavailable"));
        response = co_await api->runInquiries(hash, items);
    } catch (...) {
        error = std::current_exception();
    }
    // The server charges for what it ran, even when its answer is lost or unreadable: the
    // balance is read again (even when the page is gone) unless the wallet refused the run.
    const bool refused = isInsufficientBalance(error) || inquiryFormPaymentRequired(error);
    if (api && !refused && container) invalidateWalletCaches(*container);
    if (!self) co_return;
    // Taken afresh so that edits made while waiting survive; only the run's own fields are
    // replaced.
    AdvancedInquiryFormState next = self->state();
    next.running = false;
    next.response = response;
    if (!response) next.error = failureMessage(error);
    // Only a lost answer blocks a repeat. After a definite failure the same items may be sent
    // again.
    if (isUnknownOutcome(error) && !next.lostRuns.contains(items)) next.lostRuns.append(items);
    self->setState(next);
}

// Gives no notice when there is no response to print. The response and its id are passed by value,
// so a new run started meanwhile cannot change the document being built.
QCoro::Task<std::optional<InquiryPdfNotice>> AdvancedInquiryForm::downloadPdf() {
    if (!state().response) return noNotice();
    return downloadFlow(QPointer(this), m_container, *state().response, state().responseNationalId, m_name);
}

// Ends in one of three ways: a notice with the saved path, a failure notice, or nothing when the
// page was closed or the save dialog cancelled.
QCoro::Task<std::optional<InquiryPdfNotice>> AdvancedInquiryForm::downloadFlow(QPointer<AdvancedInquiryForm> self,
                                                                               QPointer<ProviderContainer> container,
                                                                               AdvancedInquiryResponse response,
                                                                               QString nationalId, QString name) {
    std::optional<QString> path;
    try {
        AdvancedInquiryDocumentFacts facts{name, nationalId, QString(), Clock::instance().now()};
        // The issuer is the account that ran the inquiries; without its name the brand stands.
        if (container) {
            try {
                // Has its own try block because a missing name must not cost the user the
                // document; with the outer one alone it would end in pdfFailed.
                facts.issuer = co_await currentDisplayNameProvider.future(*container);
            } catch (...) {
                facts.issuer.clear();
            }
        }
        if (!self) co_return std::nullopt;
        QByteArray bytes = co_await buildAdvancedInquiryPdf(response, facts);
        // The page was closed while the document was built: nothing is offered.
        if (!self) co_return std::nullopt;
        // From here on the form is no longer consulted: a save that has begun runs to its end and
        // reports its result even if the page closes.
        QString fileName = advancedInquiryFileName(name);
        path = co_await savePdfBytesGivingPath(std::move(bytes), std::move(fileName));
    } catch (...) {
        co_return InquiryPdfNotice{AdvancedInquiryTexts::pdfFailed, true};
    }
    if (!path) co_return std::nullopt; // the dialog was cancelled
    // The path is shown as the platform writes it: on Windows "C:/a/b.pdf" becomes "C:\a\b.pdf".
    co_return InquiryPdfNotice{AdvancedInquiryTexts::pdfSavedPrefix + QDir::toNativeSeparators(*path), false};
}
