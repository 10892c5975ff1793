#pragma once

#include "features/quick_transaction/domain/quick_transaction_models.h"
#include "shared/widgets/tap_button.h"

#include <QWidget>

#include <functional>
#include <optional>

class CompactIconButton;
class StyledText;
class TextActionButton;

// The views of the quick record list: record cards, folder tiles, the breadcrumb bar, the
// content header, the reminder badge and the empty and error views. Each is given its data
// and callbacks; none talks to the server.

// "03:07" of a moment's local time, in Persian digits.
QString quickPersianTime(const QDateTime &time);

// What the record card offers. A null callback leaves its control out (no phone: no SMS).
struct QuickRecordCardActions {
    std::function<void()> onEdit;
    std::function<void()> onDelete;
    std::function<void()> onSms;
    std::function<void()> onReminder;
};

// One quick record: a strip of the type's colour along the start edge, the name with the
// company and the no-profile tag, the amount band, the meta chips (date, folder path, phone,
// installment count), the description, the reminder badge and the action row. In organize
// mode it shows a drag handle and no menu or actions. Keyed "transaction-" + local id.
class QuickRecordCard : public QWidget {
    Q_OBJECT
public:
    QuickRecordCard(const QuickTransaction &record, const std::optional<QuickReminder> &reminder,
                    const std::optional<QString> &folderPath, bool organizing, QuickRecordCardActions actions,
                    QWidget *parent = nullptr);

    static QString accessibleLabel(const QuickTransaction &record);
    // The reminder action's label and tooltip for a record's reminder (or none).
    static QString reminderActionLabel(const std::optional<QuickReminder> &reminder);
    static QString reminderActionTooltip(const std::optional<QuickReminder> &reminder);

    QColor typeColor() const { return m_color; }
    CompactIconButton *menuButton() const { return m_menu; }
    TextActionButton *reminderButton() const { return m_reminder; }
    TextActionButton *smsButton() const { return m_sms; }
    TextActionButton *editButton() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    CompactIconButton *m_menu = nullptr;
    TextActionButton *m_reminder = nullptr;
    TextActionButton *m_sms = nullptr;
    TextActionButton *m_edit = nullptr;
};

// The small tinted box of a record's reminder: its text (also its accessible name), colour
// and icon follow the reminder's state.
class QuickReminderBadge : public QWidget {
    Q_OBJECT
public:
    explicit QuickReminderBadge(const QuickReminder &reminder, QWidget *parent = nullptr);
    static QString textFor(const QuickReminder &reminder);
    static QColor colorFor(const QuickReminder &reminder);
    // The icon of a reminder's state; `scheduled` for one that waits for its time.
    static QString iconFor(const QuickReminder &reminder, const QString &scheduled);
};

// One folder: a card with a folder icon, the name and "پوشه • برای مشاهده باز کنید";
// outside organize mode a tap opens it, and its menu renames or deletes it. Keyed
// "folder-" + id.
class QuickFolderTile : public QWidget {
    Q_OBJECT
public:
    QuickFolderTile(const QuickFolder &folder, bool organizing, std::function<void()> onOpen,
                    std::function<void()> onRename, std::function<void()> onDelete, QWidget *parent = nullptr);
    CompactIconButton *menuButton() const { return m_menu; }
    QWidget *surface() const { return m_surface; }

private:
    QWidget *m_surface = nullptr;
    CompactIconButton *m_menu = nullptr;
};

// A step of the breadcrumb: the house icon and "ریشه", or a folder's name; the open one is
// highlighted in the primary colour.
class QuickBreadcrumbStep : public TapButton {
    Q_OBJECT
public:
    QuickBreadcrumbStep(const QString &label, bool isRoot, bool current, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_root;
};

// The path from the root to the open folder, laid out left to right in a rounded strip 46
// high that scrolls sideways.
QWidget *quickBreadcrumbBar(const QList<QuickFolder> &path, std::function<void()> onRoot,
                            std::function<void(qint64)> onFolder);
// The header above the rows: icon, "پوشه‌ها و تراکنش‌ها" (a heading) and the summary of the counts.
QWidget *quickContentHeader(int folders, int records, bool wide);
QString quickContentSummary(int folders, int records, bool wide);
// The empty folder's view, and the failed first page's view with its retry.
QWidget *quickEmptyView();
QWidget *quickErrorView(const QString &message, std::function<void()> onRetry);
// A menu of the card and tile menu buttons: (label, is destructive, action) under the button.
void showQuickMenu(QWidget *anchor, const QList<std::tuple<QString, bool, std::function<void()>>> &items);

// Shows "used/max" (in code points) under a text field and keeps it current.
class AppTextField;
void showRuneCounter(AppTextField *field, int max);

// The form's pieces: the amber panel that says the record is personal, and the two-segment
// type selector ("بستانکار" / "بدهکار").
QWidget *quickUnlinkedWarningBanner();
class QuickTypeSelector : public QWidget {
    Q_OBJECT
public:
    QuickTypeSelector(const QString &type, std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);
    void setType(const QString &type);
    QString type() const { return m_type; }

private:
    QString m_type;
    std::function<void(const QString &)> m_onChanged;
    QList<QWidget *> m_segments;
};

// The head of the quick records' dialogs and sheets: an icon tile, the title (a heading)
// over a line of text, and a close icon keyed `closeKey`.
QWidget *quickSheetHeader(const QString &iconName, const QString &title, const QString &subtitle,
                          const QString &closeKey, std::function<void()> onClose);

// The introduction that stands before the AI analysis: what the analysis reads and what it
// never sends. Its close icon and "بستن" close its route with false, "شروع تحلیل" with true.
class QuickAIIntroDialog : public QWidget {
    Q_OBJECT
public:
    explicit QuickAIIntroDialog(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
