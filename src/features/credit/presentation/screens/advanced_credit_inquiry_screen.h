#pragma once

#include "features/credit/presentation/providers/advanced_inquiry_form.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppButton;
class AppSwitch;
class AppTextField;
class CompactIconButton;
class ProgressRing;
class ProviderContainer;
class QCheckBox;
class QScrollArea;
class QVBoxLayout;
class StyledText;

// The page of the paid advanced inquiry: the kinds to tick with their prices and inputs, the
// estimated cost, one run per press, one card per result and the results' PDF. Opened for a
// seller's customer (its national-id hash and name) or, manual, with a national id typed in.
// The workflow lives in AdvancedInquiryForm; the page renders its state.
class AdvancedCreditInquiryScreen : public QWidget {
    Q_OBJECT
public:
    AdvancedCreditInquiryScreen(QString contactNidHash, QString contactName, bool manual,
                                ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    AdvancedInquiryForm *form() const { return m_form; }
    // Runs the PDF action as its button does.
    void downloadPdf();

private:
    struct KindWidgets {
        QWidget *tile = nullptr;
        QCheckBox *check = nullptr;
        StyledText *price = nullptr;
        QWidget *inputs = nullptr;
        QList<QPair<InquiryInput, AppTextField *>> fields;
        AppSwitch *company = nullptr;
    };

    void buildKind(AdvancedInquiryType type, QVBoxLayout *column);
    AppTextField *inputField(AdvancedInquiryType type, InquiryInput field);
    void render();
    void renderResults(const AdvancedInquiryFormState &state);
    enum class ScrollTo { top, whole };
    void bringIntoView(QWidget *target, ScrollTo where);
    static QCoro::Task<void> downloadFlow(QPointer<AdvancedCreditInquiryScreen> self);

    AdvancedInquiryForm *m_form = nullptr;
    CompactIconButton *m_pdfAction = nullptr;
    AppTextField *m_nationalId = nullptr;
    ProgressRing *m_idProgress = nullptr;
    StyledText *m_costText = nullptr;
    AppButton *m_run = nullptr;
    QWidget *m_error = nullptr;
    StyledText *m_errorText = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_results = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QHash<int, KindWidgets> m_kinds;
    std::optional<AdvancedInquiryResponse> m_shownResponse;
    std::optional<QMap<AdvancedInquiryType, int>> m_shownPrices;
    bool m_resultsShown = false;
};
