/*
 * Builds a centred column of error mark, heading, failed location and home button, with all
 * widgets owned through Qt parents. The constructor does all the wiring; afterwards the only
 * action is the button's click, which sends the router to "/". The mark is painted by hand, so it
 * needs no image file.
 */
#include "app/not_found_screen.h"

#include "app/app_texts.h"
#include "shared/navigation/router.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The rounded outline error mark: a circle with an exclamation mark.
class ErrorMark : public QWidget {
public:
    explicit ErrorMark(QWidget *parent) : QWidget(parent) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor red(0xFFE74C3C);
        // Half the 4.5 width falls outside the circle's rectangle, so the ring spans 3.75 to 52.25
        // and fits the 56-pixel widget unclipped.
        QPen pen(red, 4.5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawEllipse(QRectF(6, 6, 44, 44));
        p.drawLine(QPointF(28, 17), QPointF(28, 31));
        // The brush is set only now, which leaves the ring hollow. Dropping the pen keeps the dot
        // at radius 2.6 instead of 4.85.
        p.setBrush(red);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(28, 38.5), 2.6, 2.6);
    }
};
} // namespace

NotFoundScreen::NotFoundScreen(QString location, Router *router, QWidget *parent)
    : QWidget(parent), m_location(std::move(location)) {
    setObjectName(QStringLiteral("NotFoundScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    // Shares the spare height equally with the stretch at the end, which centres the column
    // vertically.
    layout->addStretch();
    layout->addWidget(new ErrorMark(this), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto *heading = new QLabel(AppTexts::pageNotFound, this);
    QFont hf = heading->font();
    hf.setPixelSize(18);
    hf.setBold(true);
    heading->setFont(hf);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    layout->addSpacing(8);
    // Read from the member, because the parameter was already moved from.
    auto *where = new QLabel(m_location, this);
    where->setObjectName(QStringLiteral("failedLocation"));
    QFont wf = where->font();
    wf.setPixelSize(12);
    where->setFont(wf);
    where->setAlignment(Qt::AlignCenter);
    where->setWordWrap(true);
    where->setTextFormat(Qt::PlainText);
    where->setStyleSheet(QStringLiteral("color:#6B7280"));
    layout->addWidget(where);
    layout->addSpacing(16);
    auto *home = new QPushButton(AppTexts::backToHome, this);
    home->setObjectName(QStringLiteral("backToHome"));
    home->setFlat(true);
    home->setCursor(Qt::PointingHandCursor);
    home->setStyleSheet(QStringLiteral("QPushButton{color:#0047AB;border:none;padding:8px 12px}"));
    layout->addWidget(home, 0, Qt::AlignHCenter);
    layout->addStretch();
    // The click may come after the router is destroyed; the guarded pointer is then null and
    // nothing happens.
    QPointer<Router> r(router);
    connect(home, &QPushButton::clicked, this, [r] {
        if (r) r->go(QStringLiteral("/"));
    });
}
