#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

// Shows one of several forms of a view by the width it is given: the chooser names the
// form for an available width (it may also read the window through the switch itself),
// the builder makes each form the first time it is needed. Forms once built are kept, so
// a row that crosses a breakpoint back and forth keeps its views.
class WidthSwitch : public QWidget {
    Q_OBJECT
public:
    using Chooser = std::function<int(qreal availableWidth, const QWidget *self)>;
    using Builder = std::function<QWidget *(int form)>;

    WidthSwitch(Chooser chooser, Builder builder, QWidget *parent = nullptr);

    // The form shown now, and its view.
    int form() const { return m_form; }
    QWidget *current() const { return m_views.value(m_form); }
    // The form the chooser gives for `width` (in the current window).
    int formFor(qreal width) const { return m_chooser(width, this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void formChanged(int form);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QWidget *viewFor(int form);
    void choose();
    void handOverFocus(QWidget *from, QWidget *to);

    Chooser m_chooser;
    Builder m_builder;
    QHash<int, QPointer<QWidget>> m_views;
    int m_form = -1;
};

// A view whose whole content is one WidthSwitch (a card that becomes a table row, a bar
// with a desktop form); its size hints are the switch's.
class WidthSwitchView : public QWidget {
    Q_OBJECT
public:
    // The form shown now and its view.
    int form() const;
    QWidget *currentView() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    explicit WidthSwitchView(QWidget *parent = nullptr);
    // Called once by the subclass's constructor, when what the builder reads is ready.
    void install(WidthSwitch::Chooser chooser, WidthSwitch::Builder builder);

private:
    WidthSwitch *m_switch = nullptr;
};
