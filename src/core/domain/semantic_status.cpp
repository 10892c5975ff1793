/*
 * Maps statuses to a tone and tones to pill colours, by fixed tables without state. smsDelivery
 * and transactionTone choose the tone, and of then turns it into fill, text and border. Each
 * colour is 0xAARRGGBB with alpha FF, so pills are opaque.
 */
#include "core/domain/semantic_status.h"

SemanticStatusStyle SemanticStatusStyles::of(SemanticStatusTone tone) {
    switch (tone) {
    case SemanticStatusTone::success: return {0xFFD1FAE5, 0xFF047857, 0xFFA7F3D0};
    case SemanticStatusTone::danger: return {0xFFFEE2E2, 0xFFB91C1C, 0xFFFECACA};
    case SemanticStatusTone::warning: return {0xFFFEF3C7, 0xFFB45309, 0xFFFDE68A};
    case SemanticStatusTone::info: break;
    }
    // The info colours sit after the switch, so a value outside the enumeration also gets a usable
    // style.
    return {0xFFDBEAFE, 0xFF1D4ED8, 0xFFBFDBFE};
}

SemanticStatus SemanticStatusStyles::smsDelivery(const QString &status) {
    const QString upper = status.toUpper();
    if (upper == QLatin1String("SENT")) return {smsSent, SemanticStatusTone::success};
    if (upper == QLatin1String("FAILED")) return {smsFailed, SemanticStatusTone::danger};
    return {smsQueued, SemanticStatusTone::warning};
}

SemanticStatusTone SemanticStatusStyles::transactionTone(TransactionStatus status) {
    switch (status) {
    case TransactionStatus::confirmed: return SemanticStatusTone::success;
    case TransactionStatus::disputed:
    case TransactionStatus::deletionRequested: return SemanticStatusTone::danger;
    case TransactionStatus::pending:
    case TransactionStatus::queued: return SemanticStatusTone::warning;
    // synced shares the info tone with out-of-range values.
    case TransactionStatus::synced: break;
    }
    return SemanticStatusTone::info;
}
