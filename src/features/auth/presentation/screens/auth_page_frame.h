#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;
class StyledText;

// The frame the sign-in pages share: a scrollable column of the narrow page width.
void installAuthPage(QWidget *page, QWidget *column, QWidget *appBar = nullptr);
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
