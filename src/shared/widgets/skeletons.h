#pragma once

#include "shared/widgets/app_shimmer.h"

#include <QWidget>

class QVBoxLayout;

// Placeholder layouts drawn from shimmer blocks, shown while a screen loads its data for
// the first time.

// A block with corner radius 4.
class SkeletonLine : public AppShimmer {
    Q_OBJECT
public:
    SkeletonLine(qreal width, qreal height, QWidget *parent = nullptr) : AppShimmer(width, height, 4, parent) {}
};

// A size × size round block.
class SkeletonCircle : public AppShimmer {
    Q_OBJECT
public:
    explicit SkeletonCircle(qreal size, QWidget *parent = nullptr) : AppShimmer(size, size, size / 2, parent) {}
};

// A block; without a width it fills the width it is given.
class SkeletonBox : public AppShimmer {
    Q_OBJECT
public:
    SkeletonBox(std::optional<qreal> width, qreal height, qreal radius, QWidget *parent = nullptr)
        : AppShimmer(width, height, radius, parent) {}
};

// A list row: an optional 44 circle, two lines at the start and two at the end.
class SkeletonListTile : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonListTile(bool showLeading = true, QWidget *parent = nullptr);
    bool showsLeading() const { return m_showLeading; }

private:
    bool m_showLeading;
};

// The content of a placeholder page: laid out at its natural height from the top and cut
// off at the bottom (it never scrolls).
class SkeletonPage : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonPage(QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The column the page's blocks go into, padded as given.
    QVBoxLayout *column(const QMargins &padding);

private:
    QWidget *m_content;
};

// Rows of SkeletonListTile, 8 above and below, separated by a 1-px divider indented 72 at
// the start, or by gaps of 8.
class SkeletonListPage : public SkeletonPage {
    Q_OBJECT
public:
    struct Options {
        int itemCount = 8;
        bool showLeading = true;
        bool showDividers = true;
    };
    explicit SkeletonListPage(Options options, QWidget *parent = nullptr);
    explicit SkeletonListPage(QWidget *parent = nullptr) : SkeletonListPage(Options{}, parent) {}
};

// Full-width cards (radius 12) of one height, 8 apart, padded 16.
class SkeletonCardList : public SkeletonPage {
    Q_OBJECT
public:
    SkeletonCardList(int itemCount, qreal itemHeight, QWidget *parent = nullptr);
};

// The fixed page layouts: transaction and installment detail, credit score, the seller's
// reports, the wallet, a customer's credit tab and the buyer's home.
class SkeletonDetailPage : public SkeletonPage {
    Q_OBJECT
public:
    explicit SkeletonDetailPage(QWidget *parent = nullptr);
};

class SkeletonCreditScore : public SkeletonPage {
    Q_OBJECT
public:
    explicit SkeletonCreditScore(QWidget *parent = nullptr);
};

class SkeletonReportsPage : public SkeletonPage {
    Q_OBJECT
public:
    explicit SkeletonReportsPage(QWidget *parent = nullptr);
};

class SkeletonWalletPage : public SkeletonPage {
    Q_OBJECT
public:
    explicit SkeletonWalletPage(QWidget *parent = nullptr);
};

class SkeletonContactDetail : public SkeletonPage {
    Q_OBJECT
public:
    explicit SkeletonContactDetail(QWidget *parent = nullptr);
};

class SkeletonBuyerHome : public SkeletonPage {
    Q_OBJECT
public:
    explicit SkeletonBuyerHome(QWidget *parent = nullptr);
};
