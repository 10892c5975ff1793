#include "shared/responsive/width_switch.h"

#include <QBoxLayout>
#include <QEvent>

WidthSwitch::WidthSwitch(Chooser chooser, Builder builder, QWidget *parent)
    : QWidget(parent), m_chooser(std::move(chooser)), m_builder(std::move(builder)) {
    setAttribute(Qt::WA_TranslucentBackground);
    choose();
}

QWidget *WidthSwitch::viewFor(int form) {
    QPointer<QWidget> &view = m_views[form];
    if (!view) {
        view = m_builder(form);
        if (view) view->setParent(this);
    }
    return view;
}

void WidthSwitch::choose() {
    const int form = formFor(width());
    if (form != m_form) {
        QWidget *previous = current();
        m_form = form;
        QWidget *view = viewFor(form);
        if (view) view->show();
        if (previous && previous != view) {
            handOverFocus(previous, view);
            previous->hide();
        }
        updateGeometry();
        Q_EMIT formChanged(form);
    }
    if (QWidget *view = current()) view->setGeometry(rect());
}

// Hidden with its form, the keyboard would go to whatever widget the toolkit picks next, in
// or out of the page. It goes to the control of the same name in the new form, else to the
// switch itself, from which the next Tab reaches the new form's first control.
void WidthSwitch::handOverFocus(QWidget *from, QWidget *to) {
    QWidget *focus = window()->focusWidget();
    if (!focus || (focus != from && !from->isAncestorOf(focus))) return;
    const QString name = focus->objectName();
    QWidget *twin = to && !name.isEmpty() ? to->findChild<QWidget *>(name) : nullptr;
    if (twin && twin->isVisibleTo(this) && twin->isEnabled() && twin->focusPolicy() != Qt::NoFocus)
        twin->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void WidthSwitch::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    choose();
}

bool WidthSwitch::event(QEvent *event) {
    // The chooser may read the window: a new parent can change the form.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) choose();
    // The view's content changed its size: the box holding the switch measures again.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

QSize WidthSwitch::sizeHint() const {
    const QWidget *view = current();
    // The view's own hint within its own limits (a bar of fixed height keeps that height).
    return view ? view->sizeHint().expandedTo(view->minimumSize()).boundedTo(view->maximumSize()) : QSize();
}

QSize WidthSwitch::minimumSizeHint() const {
    const QWidget *view = current();
    return view ? QSize(0, qMax(view->minimumSizeHint().height(), view->minimumHeight())) : QSize();
}

bool WidthSwitch::hasHeightForWidth() const {
    const QWidget *view = current();
    return view && view->hasHeightForWidth();
}

int WidthSwitch::heightForWidth(int width) const {
    // The form that width would show, when it has been built; else the one shown.
    const QWidget *view = m_views.value(formFor(width));
    if (!view) view = current();
    if (!view) return 0;
    const int h = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
    // Never below the view's own least height (a table row is at least 76 high).
    return qBound(view->minimumHeight(), h, view->maximumHeight());
}

// ---- WidthSwitchView ----

WidthSwitchView::WidthSwitchView(QWidget *parent) : QWidget(parent) {}

void WidthSwitchView::install(WidthSwitch::Chooser chooser, WidthSwitch::Builder builder) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_switch = new WidthSwitch(std::move(chooser), std::move(builder));
    layout->addWidget(m_switch);
}

int WidthSwitchView::form() const { return m_switch ? m_switch->form() : -1; }

QWidget *WidthSwitchView::currentView() const { return m_switch ? m_switch->current() : nullptr; }

QSize WidthSwitchView::sizeHint() const { return m_switch ? m_switch->sizeHint() : QSize(); }

bool WidthSwitchView::hasHeightForWidth() const { return m_switch && m_switch->hasHeightForWidth(); }

int WidthSwitchView::heightForWidth(int width) const { return m_switch ? m_switch->heightForWidth(width) : 0; }
