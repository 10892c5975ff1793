/*
 * Declares the page for creating or editing a quick record, together with read access to its
 * fields and state. The owner passes a function that supplies the API, optionally a record to
 * edit, and waits for finished. Whether a record was given decides between edit and create for the
 * life of the page.
 */
#pragma once

#include "core/utils/jalali_date.h"
#include "features/quick_transaction/domain/quick_folder_tree.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppButton;
class AppTextField;
class GlassOptionField;
class InstallmentScheduleEditor;
class ListRow;
class PhoneTextField;
class QuickTransactionApi;
class QuickTypeSelector;
class StyledText;
class QVBoxLayout;

// Creates a quick record, or edits one. The page reads its folders when it opens; a save
// sends the whole record and the page reports `finished(true)`; leaving it reports false.
class QuickTransactionFormScreen : public QWidget {
    Q_OBJECT
public:
    using ApiSource = std::function<std::shared_ptr<QuickTransactionApi>()>;

    // initialFolderId preselects a folder for a new record and has no effect when existing is set.
    QuickTransactionFormScreen(ApiSource api, std::optional<QuickTransaction> existing = std::nullopt,
                               std::optional<qint64> initialFolderId = std::nullopt, QWidget *parent = nullptr);
    ~QuickTransactionFormScreen() override;

    bool isEdit() const { return m_existing.has_value(); }
    // Validates and saves; completes when the save has ended (or stopped on an error).
    QCoro::Task<void> save();
    // Leaves the page without saving.
    void leave();
    // Whether the folder list has been read (or failed).
    bool foldersLoaded() const { return m_foldersDone; }

    // These pointers belong to the widget tree of the page and die with it; callers must not
    // delete or keep them.
    AppTextField *nameField() const { return m_name; }
    AppTextField *companyField() const { return m_company; }
    PhoneTextField *phoneField() const { return m_phone; }
    AppTextField *amountField() const { return m_amount; }
    AppTextField *descriptionField() const { return m_description; }
    GlassOptionField *folderField() const { return m_folderField; }
    InstallmentScheduleEditor *scheduleEditor() const { return m_editor; }
    AppButton *saveButton() const { return m_saveButton; }
    StyledText *amountLine() const { return m_amountLine; }
    ListRow *dateField() const { return m_dateField; }
    QuickTypeSelector *typeSelector() const { return m_typeSelector; }
    qint64 amountToman() const;
    // Can hold an id that is not in folderNodes(), for instance while the folders are still
    // loading.
    std::optional<qint64> chosenFolderId() const { return m_folderId; }
    QList<QuickFolderNode> folderNodes() const { return flattenFolderTree(m_folders); }
    void setType(const QString &type);
    QString type() const { return m_type; }
    // Updates the date row as well, so that the member and the shown text stay equal.
    void setTransactionDate(const QDateTime &date) {
        m_date = date;
        refreshDate();
    }

Q_SIGNALS:
    void finished(bool saved);

private:
    // The flows are static and take a QPointer because a coroutine can resume after the page was
    // destroyed. Test self after each await before using it.
    static QCoro::Task<void> loadFolders(QPointer<QuickTransactionFormScreen> self);
    static QCoro::Task<void> saveFlow(QPointer<QuickTransactionFormScreen> self);
    static QCoro::Task<void> pickDate(QPointer<QuickTransactionFormScreen> self);
    void build();
    void refreshFolder();
    void refreshDate();
    void refreshAmount();
    void refreshType();
    bool validateFields();
    QList<QuickInstallment> buildInstallments() const;

    // Called again for each request, so the page does not hold on to one API object.
    ApiSource m_api;
    std::optional<QuickTransaction> m_existing;
    QString m_type = QStringLiteral("credit");
    TransactionBusinessType m_businessType = TransactionBusinessType::goods;
    QDateTime m_date;
    // Empty means that the record is in no folder.
    std::optional<qint64> m_folderId;
    QList<QuickFolder> m_folders;
    bool m_foldersDone = false;
    // True from the end of validation until the request is answered; blocks a second save.
    bool m_saving = false;
    bool m_editorSwitched = false; // the user flipped the installment switch at least once

    // The widget pointers stay null until build() sets them, and refreshAmount() relies on that
    // for m_editor.
    AppTextField *m_name = nullptr;
    AppTextField *m_company = nullptr;
    PhoneTextField *m_phone = nullptr;
    AppTextField *m_amount = nullptr;
    AppTextField *m_description = nullptr;
    StyledText *m_amountLine = nullptr;
    GlassOptionField *m_folderField = nullptr;
    GlassOptionField *m_businessField = nullptr;
    ListRow *m_dateField = nullptr;
    QuickTypeSelector *m_typeSelector = nullptr;
    InstallmentScheduleEditor *m_editor = nullptr;
    AppButton *m_saveButton = nullptr;
};
