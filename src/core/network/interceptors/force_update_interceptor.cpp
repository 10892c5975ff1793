#include "core/network/interceptors/force_update_interceptor.h"

#include "core/errors/error_texts.h"
#include "core/version/app_version_info.h"

#include <QJsonObject>

namespace {

QString trimmedOrEmpty(const QJsonValue &value) { return value.isString() ? value.toString().trimmed() : QString(); }

// The gate for a 426 answer: the body's "error" (or "message" when "error" is absent),
// trimmed, else the default notice; the body's link and version, the link falling back
// to the last version check's.
ForceUpdateGate gateFor(const QJsonValue &body, const std::optional<AppVersionInfo> &lastCheck) {
    ForceUpdateGate gate{ErrorTexts::outdatedVersionNotice(), QString(), QString()};
    if (body.isObject()) {
        const QJsonObject object = body.toObject();
        const QJsonValue error = object.value(QStringLiteral("error"));
        const QJsonValue text = error.isUndefined() ? object.value(QStringLiteral("message")) : error;
        if (const QString trimmed = trimmedOrEmpty(text); !trimmed.isEmpty()) gate.message = trimmed;
        gate.upgradeUrl = trimmedOrEmpty(object.value(QStringLiteral("upgrade_url")));
        gate.latestVersion = trimmedOrEmpty(object.value(QStringLiteral("latest_version")));
    }
    if (gate.upgradeUrl.isEmpty() && lastCheck) gate.upgradeUrl = lastCheck->upgradeUrl;
    return gate;
}

} // namespace

QCoro::Task<ErrorStep> ForceUpdateInterceptor::onError(NetworkError error, RequestOptions) {
    if (error.statusCode() == 426) {
        try {
            ProviderContainer &container = m_ref.container();
            const auto lastCheck = container.read(appVersionInfoProvider);
            forceUpdateGateProvider.set(container, gateFor(error.responseData(), lastCheck));
        } catch (const std::logic_error &) {
            // The registry is gone (the process is ending): nobody can show the gate.
        }
    }
    co_return ErrorStep::next(std::move(error));
}
