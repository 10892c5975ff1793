#pragma once

#include "core/domain/iranian_banks.h"

#include <QWidget>

class QSvgRenderer;

// A bank's logo, size × size with corners of radius 8. An unknown code draws the logo for
// any other bank; while the picture cannot be drawn, a bank building icon stands in.
class BankIcon : public QWidget {
    Q_OBJECT
public:
    BankIcon(const QString &bankCode, qreal size = 28, QWidget *parent = nullptr);

    // The entry drawn: the code's bank, or "other" for an unknown code.
    const BankInfo &bank() const { return m_bank; }
    // True when the logo could be loaded (else the stand-in icon is drawn).
    bool hasPicture() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BankInfo m_bank;
    qreal m_size;
    QSvgRenderer *m_renderer;
};
