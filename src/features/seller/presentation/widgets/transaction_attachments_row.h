#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

// The attachments of the new-transaction form: a sideways-scrolling row (72 high) with the
// add button first and one 64 × 64 thumbnail per local file, in the order added. A PDF
// shows a document icon, an image itself (an image icon when it cannot be read); the red
// badge removes the file, a tap elsewhere opens it. The files stay on this screen: nothing
// is stored or uploaded.
class TransactionAttachmentsRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onAdd;
        std::function<void(int)> onRemove;
    };

    explicit TransactionAttachmentsRow(Options options, QWidget *parent = nullptr);

    void setPaths(const QStringList &paths);
    QStringList paths() const { return m_paths; }
    QWidget *addButton() const { return m_add; }
    // The thumbnails in order, and whether each shows the file's picture (not an icon).
    QList<QWidget *> thumbnails() const { return m_thumbs; }
    static bool showsPicture(QWidget *thumbnail);
    static void pressRemove(QWidget *thumbnail);

    // "از گالری" / "فایل PDF": the sheet of the add button; the chosen path or nothing.
    static QCoro::Task<std::optional<QString>> pickAttachment(QWidget *context);

    // Where "فایل PDF" asks for a file (the desktop's open dialog for *.pdf unless replaced).
    using PdfChooser = std::function<QCoro::Task<std::optional<QString>>(QWidget *)>;
    static void setPdfChooser(PdfChooser chooser);

private:
    Options m_options;
    QStringList m_paths;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_add = nullptr;
    QList<QWidget *> m_thumbs;
};
