#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppButton;
class RoleCard;

enum class UserRole { seller, buyer };

// "/role-selection": the sign-up step between the one-time code and the profile, where the
// user chooses the new account's role.
class RoleSelectionScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    explicit RoleSelectionScreen(QWidget *parent = nullptr);
    QString screenName() const { return QStringLiteral("RoleSelectionScreen"); }

    std::optional<UserRole> chosen() const { return m_chosen; }
    void choose(UserRole role);
    AppButton *confirmButton() const { return m_confirm; }
    void confirm();
    void goBack();

private:
    static QCoro::Task<void> store(QPointer<RoleSelectionScreen> self, QString role);
    static QCoro::Task<void> leave(QPointer<RoleSelectionScreen> self);

    std::optional<UserRole> m_chosen;
    RoleCard *m_seller;
    RoleCard *m_buyer;
    AppButton *m_confirm;
};
