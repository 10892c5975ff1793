/*
 * Writes the light theme into the preferences box and provides the store and its controller to the
 * rest of the application.
 */
#include "core/storage/theme_mode_store.h"

#include "core/storage/key_value_store.h"

ThemeModeStore &ThemeModeStore::instance() {
    static ThemeModeStore store;
    return store;
}

bool ThemeModeStore::isOpen() const { return m_box && m_box->isOpen(); }

QCoro::Task<void> ThemeModeStore::init() {
    if (isOpen()) co_return;
    m_box.reset();
    auto box = KeyValueStore::instance().openBox(kBoxName);
    box->put(kThemeModeKey, QStringLiteral("light"));
    // Kept only after the write succeeded, so after a failed put isOpen() stays false and the next
    // init tries again.
    m_box = std::move(box);
}

Provider<ThemeModeStore *> themeModeStoreProvider("themeModeStoreProvider",
                                                  [](Ref &) { return &ThemeModeStore::instance(); });

NotifierProvider<ThemeModeController> themeProvider("themeProvider", [](Ref &ref) {
    ref.watch(themeModeStoreProvider);
    return std::make_shared<ThemeModeController>();
});
