#pragma once

#include "features/settings/domain/messenger_presentation.h"

#include <QWidget>

class QSvgRenderer;

// A messenger's logo picture (or its icon when it has none) in a round tile tinted with its
// brand colour; `radius` 0 draws the picture alone.
class MessengerAvatar : public QWidget {
    Q_OBJECT
public:
    MessengerAvatar(const MessengerPresentation &messenger, int radius, int pictureSize, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MessengerPresentation m_messenger;
    int m_radius;
    int m_pictureSize;
    QSvgRenderer *m_picture = nullptr;
};
