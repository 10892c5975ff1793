#pragma once

class ProviderContainer;

#include <QWidget>

// A green or red dot for an app bar that shows whether the device reports a network
// connection. It follows the registry's connectivity stream and shows offline until the
// first status arrives and after the stream fails.
class ConnectivityStatusDot : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kOnline = 0xFF22C55E;
    static constexpr QRgb kOffline = 0xFFEF4444;

    // Watches `container`, or the application's registry when none is given.
    explicit ConnectivityStatusDot(ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    bool isOnline() const { return m_online; }
    QColor dotColor() const { return QColor::fromRgba(m_online ? kOnline : kOffline); }
    QSize sizeHint() const override { return QSize(26, 18); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setOnline(bool online);

    bool m_online = false;
};
