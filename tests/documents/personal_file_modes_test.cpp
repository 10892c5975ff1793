#include "core/export/file_save_share.h"
#include "core/export/transactions_csv_export.h"
#include "core/export_import/export_files.h"
#include "core/files/owner_only_file.h"
#include "core/storage/key_value_store.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The permission bits of the file at the path (the link itself for a link); -1 when nothing.
int personalModeOf(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

QByteArray personalContentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An earlier file at the path, readable by everyone, as the application used to leave them.
void plantWorldReadable(const QString &path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("earlier");
    file.close();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
}

// The documents folder and the save dialog of these tests: both answer with one folder.
class PersonalFilesPlace final : public ExportFiles, public FileDialogs {
public:
    explicit PersonalFilesPlace(QString folder) : m_folder(std::move(folder)) {
        ExportFiles::setInstance(this);
        FileDialogs::setInstance(this);
    }
    ~PersonalFilesPlace() override {
        ExportFiles::setInstance(nullptr);
        FileDialogs::setInstance(nullptr);
    }
    QString documentsFolder() override { return m_folder; }
    QCoro::Task<void> share(QStringList, QString, QString) override { co_return; }
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest request) override {
        co_return QDir(m_folder).filePath(request.suggestedName);
    }
    QCoro::Task<std::optional<QString>> folderPath(QString) override { co_return m_folder; }

private:
    QString m_folder;
};

enum class PersonalWriter { box, sealedBox, backup, documentsOffThread, csvExport, pdfSaved };

// Writes through one of the application's writers into `folder`; the path written.
QString writeThrough(PersonalWriter writer, const QString &folder) {
    switch (writer) {
    case PersonalWriter::box:
        KeyValueStore::instance().openBox(QStringLiteral("tessaro_accounts"))->put("phone_last4", "2233");
        return QDir(folder).filePath(QStringLiteral("tessaro_accounts.box.json"));
    case PersonalWriter::sealedBox:
        KeyValueStore::instance()
            .openEncipheredBox(QStringLiteral("chat_local_messages"), QByteArray(32, 'k'))
            ->put("m1", "سلام");
        return QDir(folder).filePath(QStringLiteral("chat_local_messages.box.sealed"));
    case PersonalWriter::backup:
        return ExportFiles::writeDocument(QStringLiteral("tessaro_2024-03-05T10-00-00.tessaro"), "sealed backup");
    case PersonalWriter::documentsOffThread:
        return awaitTask(ExportFiles::writeDocumentsOffThread({{QStringLiteral("tessaro_contacts.csv"), "a,b\n"}}))
            .value(0);
    case PersonalWriter::csvExport:
        awaitTask(shareTransactionsCsv("\xEF\xBB\xBF"
                                       "0499370899,09351112233\n",
                                       QStringLiteral("tessaro_transactions.csv")));
        return QDir(folder).filePath(QStringLiteral("tessaro_transactions.csv"));
    case PersonalWriter::pdfSaved:
        awaitTask(saveOrSharePdfBytes("%PDF-1.4 invoice", QStringLiteral("invoice_52.pdf"), QString()));
        return QDir(folder).filePath(QStringLiteral("invoice_52.pdf"));
    }
    return {};
}

} // namespace

// What the application writes into the user's folders names people (national ids, phones,
// account names): every such file is readable by its owner alone, from the moment it exists.
class PersonalFileModesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        KeyValueStore::instance().setHome(m_dir->path());
        m_place = std::make_unique<PersonalFilesPlace>(m_dir->path());
        // With no umask to narrow it, a file created with the usual 0666 would be world-writable.
        m_umask = ::umask(0);
    }
    void cleanup() {
        ::umask(m_umask);
        KeyValueStore::instance().closeAll();
        KeyValueStore::instance().setHome(QString());
        m_place.reset();
        m_dir.reset();
    }

    void everyPersonalFileIsTheOwnersAlone_data() {
        QTest::addColumn<int>("writer");
        QTest::addColumn<bool>("earlierFile");
        const std::pair<const char *, PersonalWriter> writers[] = {
            {"key-value box", PersonalWriter::box},
            {"enciphered key-value box", PersonalWriter::sealedBox},
            {"backup", PersonalWriter::backup},
            {"CSV files of the export page", PersonalWriter::documentsOffThread},
            {"CSV export saved through the dialog", PersonalWriter::csvExport},
            {"document saved through the dialog", PersonalWriter::pdfSaved},
        };
        for (const auto &[name, writer] : writers) {
            QTest::addRow("%s, new", name) << int(writer) << false;
            QTest::addRow("%s, over a world-readable one", name) << int(writer) << true;
        }
    }
    void everyPersonalFileIsTheOwnersAlone() {
        QFETCH(int, writer);
        QFETCH(bool, earlierFile);
        const auto kind = PersonalWriter(writer);
        if (earlierFile) {
            // An earlier file of the same name, readable by everyone, as earlier versions left them.
            const QString earlier = writeThrough(kind, m_dir->path());
            KeyValueStore::instance().closeAll();
            QVERIFY(::chmod(QFile::encodeName(earlier).constData(), 0644) == 0);
        }
        const QString path = writeThrough(kind, m_dir->path());
        QVERIFY(!path.isEmpty());
        QCOMPARE(personalModeOf(path), 0600);
        // Nothing else is left beside it.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    }

    // A file that cannot be written leaves the earlier one whole and nothing of its own.
    void aFailedWriteKeepsTheEarlierFile() {
        const QString path = m_dir->filePath(QStringLiteral("tessaro_accounts.box.json"));
        plantWorldReadable(path);
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0500) == 0);
        QString error;
        const bool written = owner_only_file::write(path, "new", &error);
        ::chmod(QFile::encodeName(m_dir->path()).constData(), 0700);
        if (::geteuid() == 0) QSKIP("the superuser writes into any folder");
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(personalContentOf(path), QByteArray("earlier"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    }

    // A link is written through: the file it names is replaced, the link stays.
    void aLinkIsWrittenThrough() {
        const QString real = m_dir->filePath(QStringLiteral("real.csv"));
        plantWorldReadable(real);
        const QString link = m_dir->filePath(QStringLiteral("link.csv"));
        QVERIFY(QFile::link(real, link));
        QVERIFY(owner_only_file::write(link, "rows"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(personalContentOf(real), QByteArray("rows"));
        QCOMPARE(personalModeOf(real), 0600);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PersonalFilesPlace> m_place;
    mode_t m_umask = 022;
};

#include "personal_file_modes_test.moc"
TESSARO_TEST(PersonalFileModesTest)
