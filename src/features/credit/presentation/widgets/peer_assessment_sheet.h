#pragma once

#include "features/credit/data/credit_records.h"

#include "shared/widgets/app_button.h"
#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

class PeerAssessmentForm;
class ProviderContainer;

// The assessment of one transaction's counterparty: the server's credit questions, one choice
// each, and "ذخیره" once every question has its answer. A transaction is assessed at most once.
class PeerAssessmentSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMaxHeightShare = 0.88;

    PeerAssessmentSheet(ProviderContainer *container, QString nationalIdHash, qint64 localTransactionId,
                        QWidget *parent = nullptr);

    // The one way in: refuses an id below 1 (false, nothing shown) and a transaction known as
    // assessed, here or on the server (the amber notice, false); otherwise opens the sheet in
    // the window of `context` and completes with true once it closes.
    static QCoro::Task<bool> show(QWidget *context, qint64 localTransactionId, QString nationalIdHash,
                                  ProviderContainer *container);
    static void showAlreadyAssessed(QWidget *context);

    PeerAssessmentForm *form() const { return m_form; }
    AppButton *saveButton() const { return m_save; }
    // Presses "ذخیره" as a click would.
    void save();

private:
    QWidget *questionsView(const QList<AssessmentQuestion> &questions);
    QWidget *message(const QString &text, bool error);
    void updateSave();
    static QCoro::Task<void> submitFlow(QPointer<PeerAssessmentSheet> self);

    QPointer<ProviderContainer> m_container;
    QString m_hash;
    qint64 m_localTransactionId;
    PeerAssessmentForm *m_form;
    QPointer<AppButton> m_save;
    int m_questionCount = 0;
};
