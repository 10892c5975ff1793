#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class FormattedTextEdit;
class ProviderContainer;

// The dialog that asks the buyer for his words about a seller who does not update a status;
// it closes with the text as typed (possibly empty) on "ارسال گزارش", with nothing otherwise.
class ReportSellerDialog : public QWidget {
    Q_OBJECT
public:
    explicit ReportSellerDialog(const std::optional<QString> &sellerName, QWidget *parent = nullptr);
    FormattedTextEdit *editor() const { return m_editor; }

    // Opens the dialog over the window of `context`.
    static QCoro::Task<std::optional<QString>> ask(QWidget *context, std::optional<QString> sellerName);

private:
    FormattedTextEdit *m_editor;
};

// Asks for the buyer's words, then sends the report to the support room ("report") and shows
// how it went in a snack bar: on success with "مشاهده گفتگو با پشتیبانی", which opens
// "/support". A cancelled dialog does nothing. Never fails.
QCoro::Task<void> reportSellerNotUpdatingStatus(QWidget *context, ProviderContainer *container, QString sellerHash,
                                                std::optional<QString> sellerName,
                                                std::optional<qint64> transactionId = std::nullopt,
                                                std::optional<qint64> installmentId = std::nullopt);

// Replaces the dialog in tests: given the seller's name, the text it would close with.
void setReportSellerDialogForTesting(
    std::function<QCoro::Task<std::optional<QString>>(QWidget *, std::optional<QString>)> ask);
