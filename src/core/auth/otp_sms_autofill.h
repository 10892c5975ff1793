#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Reading the one-time code from an incoming SMS. A desktop has no SMS inbox: nothing is
// prepared (so the code request carries no application hash) and no code ever arrives.
class OtpSmsAutofill {
public:
    static QCoro::Task<void> prepareForSms();
    // Completes at once with none.
    static QCoro::Task<std::optional<QString>> waitForCode();
    static QCoro::Task<void> cancel();
};
