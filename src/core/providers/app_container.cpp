/*
 * Creates the single holder on first use; its container starts null.
 */
#include "core/providers/app_container.h"

AppContainer &AppContainer::instance() {
    static AppContainer holder;
    return holder;
}
