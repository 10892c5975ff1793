/*
 * Provides the process-wide AccountEvents object, constructed at first use.
 */
#include "core/account/account_events.h"

AccountEvents &AccountEvents::instance() {
    static AccountEvents events;
    return events;
}
