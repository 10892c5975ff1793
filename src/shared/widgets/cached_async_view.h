#pragma once

#include "core/providers/async_value.h"
#include "core/providers/provider_container.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <type_traits>

// Which builder an asynchronous value is shown with.
enum class AsyncViewKind { data, error, loading };

// The ledger screens' way of turning an asynchronous value into a view: an error always
// goes to the error builder; a value that is being computed again and still holds earlier
// data goes to the data builder with that data (no loading view); only a value without any
// data yet goes to the loading builder.
template<typename T>
AsyncViewKind cachedViewKind(const AsyncValue<T> &value) {
    if (value.hasError()) return AsyncViewKind::error;
    if (value.hasValue()) return AsyncViewKind::data;
    return AsyncViewKind::loading;
}

template<typename T, typename DataBuilder, typename ErrorBuilder, typename LoadingBuilder>
auto whenCached(const AsyncValue<T> &value, DataBuilder data, ErrorBuilder error, LoadingBuilder loading)
    -> std::common_type_t<std::invoke_result_t<DataBuilder, const T &>,
                          std::invoke_result_t<ErrorBuilder, std::exception_ptr>,
                          std::invoke_result_t<LoadingBuilder>> {
    switch (cachedViewKind(value)) {
    case AsyncViewKind::error: return error(value.error());
    case AsyncViewKind::data: return data(*value.value());
    case AsyncViewKind::loading: break;
    }
    return loading();
}

// A view that shows one asynchronous value as whenCached chooses. While the value is
// computed again the data view already shown stays as it is (same widget, same scroll
// position); the loading view (the screen's skeleton) appears only before the first data.
class CachedAsyncViewBase : public QWidget {
    Q_OBJECT
public:
    QWidget *currentView() const { return m_view; }
    AsyncViewKind currentKind() const { return m_kind; }

Q_SIGNALS:
    // A new view replaced the one shown.
    void viewReplaced(AsyncViewKind kind);

protected:
    explicit CachedAsyncViewBase(QWidget *parent = nullptr);
    void replaceView(QWidget *view, AsyncViewKind kind);

private:
    QPointer<QWidget> m_view;
    AsyncViewKind m_kind = AsyncViewKind::loading;
};

template<typename T>
class CachedAsyncView : public CachedAsyncViewBase {
public:
    using DataBuilder = std::function<QWidget *(const T &)>;
    using ErrorBuilder = std::function<QWidget *(std::exception_ptr)>;
    using LoadingBuilder = std::function<QWidget *()>;

    CachedAsyncView(DataBuilder onData, ErrorBuilder error, LoadingBuilder loading, QWidget *parent = nullptr)
        : CachedAsyncViewBase(parent), m_data(std::move(onData)), m_error(std::move(error)),
          m_loading(std::move(loading)) {}

    // Follows an asynchronous registry entry (a FutureProvider or StreamProvider of T).
    template<typename P>
    CachedAsyncView(ProviderContainer *container, const P &provider, DataBuilder onData, ErrorBuilder error,
                    LoadingBuilder loading, QWidget *parent = nullptr)
        : CachedAsyncView(std::move(onData), std::move(error), std::move(loading), parent) {
        container->listen(
            provider, this, [this](const AsyncValue<T> &value) { setValue(value); }, true);
    }

    void setValue(const AsyncValue<T> &value) {
        const AsyncViewKind kind = cachedViewKind(value);
        if (kind == AsyncViewKind::data && value.isReloading() && currentKind() == AsyncViewKind::data && currentView())
            return;
        replaceView(whenCached(
                        value, [this](const T &shown) { return m_data(shown); },
                        [this](std::exception_ptr error) { return m_error(error); }, [this] { return m_loading(); }),
                    kind);
    }

private:
    DataBuilder m_data;
    ErrorBuilder m_error;
    LoadingBuilder m_loading;
};
