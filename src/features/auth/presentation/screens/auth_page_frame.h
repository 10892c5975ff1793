#pragma once

#include "shared/theme/material_icons.h"
#include "shared/widgets/app_button.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class GlassAppBar;

class QVBoxLayout;
class StyledText;

// The frame the sign-in pages share: a scrollable column of the narrow page width.
void installAuthPage(QWidget *page, QWidget *column, QWidget *appBar = nullptr);
// A button of the sign-in pages.
AppButton *authButton(const QString &label, std::function<void()> onPressed,
                      AppButtonVariant variant = AppButtonVariant::primary, std::optional<AppIcon> icon = std::nullopt);
// The app bar of a sign-in page: a title and a leading button.
GlassAppBar *authAppBar(const QString &title, QWidget *leading);
// The page title (22, extra bold, centred) and its subtitle (14, grey, centred).
StyledText *authTitle(const QString &text);
StyledText *authSubtitle(const QString &text);

// The white rounded card that holds a sign-in page's controls.
class AuthCard : public QWidget {
    Q_OBJECT
public:
    explicit AuthCard(QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};
