#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ChargeResultNotifier;
class ProviderContainer;
class QVBoxLayout;

// Where the payment's return link lands: the outcome, what the link or the server's order
// says, and the ways back to the wallet or the home page. Opens signed in or not.
class ChargeResultScreen : public QWidget {
    Q_OBJECT
public:
    ChargeResultScreen(ProviderContainer *container, QString status, std::optional<qint64> orderId,
                       std::optional<QString> refId, QWidget *parent = nullptr);
    ~ChargeResultScreen() override;

    ChargeResultNotifier *result() const { return m_result; }
    // Replaces the router for the two ways out (tests).
    void setNavigate(std::function<void(const QString &)> navigate) { m_navigate = std::move(navigate); }

    // "بازگشت به کیف‌پول": the wallet when signed in, else the landing page.
    QCoro::Task<void> backToWallet();

private:
    static QCoro::Task<void> backFlow(QPointer<ChargeResultScreen> self);
    void rebuild();
    void go(const QString &location);

    ChargeResultNotifier *m_result;
    std::function<void(const QString &)> m_navigate;
    QVBoxLayout *m_bodySlot = nullptr;
    QPointer<QWidget> m_body;
};
