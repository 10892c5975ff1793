#include "shared/widgets/desktop_file_dialogs.h"

#include "shared/widgets/application_cover.h"
#include "shared/widgets/strings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include <QCoro/QCoroSignal>

namespace {

QWidget *dialogParent(QWidget *context) {
    if (context) return context->window();
    return QApplication::activeWindow();
}

// The user's own folder of that kind, else the home folder: never the working directory.
QString userFolder(QStandardPaths::StandardLocation kind) {
    for (const QString &folder : QStandardPaths::standardLocations(kind))
        if (QDir(folder).exists()) return folder;
    return QDir::homePath();
}

// A dialog of the given kind opening in the user's documents (or pictures) folder. The
// desktop's own (native or portal) dialog is used where the platform offers one.
QFileDialog *fileDialog(QWidget *parent, QFileDialog::AcceptMode mode, QFileDialog::FileMode files,
                        QStandardPaths::StandardLocation folder = QStandardPaths::DocumentsLocation,
                        const QString &title = QString()) {
    auto *dialog = new QFileDialog(parent, title);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(files);
    dialog->setDirectory(userFolder(folder));
    return dialog;
}

// Qt's own dialog in a right-to-left window mirrors its file list: names, sizes and dates
// read as nonsense. The list keeps left-to-right columns, its texts their own direction.
void keepFileListReadable(QFileDialog *dialog) {
    for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>()) {
        if (view->objectName() == QLatin1String("treeView") || view->objectName() == QLatin1String("listView"))
            view->setLayoutDirection(Qt::LeftToRight);
    }
}

// Runs the dialog without blocking the event loop and gives the first chosen file. A dialog
// due while the application is locked opens after the unlock (the desktop's own dialog could
// not be held out of sight); an answer given while it is locked, which only a dialog the
// desktop draws outside the application can give, counts as none.
QCoro::Task<std::optional<QString>> runFileDialog(QPointer<QFileDialog> dialog) {
    ApplicationCover &cover = ApplicationCover::instance();
    co_await cover.untilLowered();
    if (!dialog) co_return std::nullopt;
    dialog->open();
    keepFileListReadable(dialog); // its widgets exist once shown, unless the desktop's dialog shows
    const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty() || cover.isRaised()) co_return std::nullopt;
    co_return files.first();
}

class DesktopImagePicker final : public ImagePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget *context, int, int) override {
        auto *dialog = fileDialog(dialogParent(context), QFileDialog::AcceptOpen, QFileDialog::ExistingFile,
                                  QStandardPaths::PicturesLocation);
        dialog->setNameFilter(S::imageFilesFilter);
        co_return co_await runFileDialog(dialog);
    }
};

class DesktopTextFilePicker final : public TextFilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QWidget *context, QStringList extensions) override {
        auto *dialog = fileDialog(dialogParent(context), QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
        QStringList patterns;
        for (const QString &extension : extensions) patterns << QStringLiteral("*.") + extension;
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
        co_return co_await runFileDialog(dialog);
    }
};

TextFilePicker *&installedTextFilePicker() {
    static TextFilePicker *picker = nullptr;
    return picker;
}

ImagePicker *&installedPicker() {
    static ImagePicker *picker = nullptr;
    return picker;
}

} // namespace

QCoro::Task<std::optional<QString>> DesktopFileDialogs::savePath(SaveDialogRequest request) {
    auto *dialog = fileDialog(dialogParent(nullptr), QFileDialog::AcceptSave, QFileDialog::AnyFile,
                              QStandardPaths::DocumentsLocation, request.title);
    dialog->setNameFilter(QStringLiteral("*.") + request.extension);
    dialog->selectFile(request.suggestedName);
    co_return co_await runFileDialog(dialog);
}

QCoro::Task<std::optional<QString>> DesktopFileDialogs::folderPath(QString title) {
    auto *dialog = fileDialog(dialogParent(nullptr), QFileDialog::AcceptOpen, QFileDialog::Directory,
                              QStandardPaths::DocumentsLocation, title);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    co_return co_await runFileDialog(dialog);
}

void DesktopFileDialogs::install() {
    static DesktopFileDialogs dialogs;
    FileDialogs::setInstance(&dialogs);
}

ImagePickerException::ImagePickerException(QString code)
    : TessaroException(QStringLiteral("ImagePickerException: ") + code), m_code(std::move(code)) {}

ImagePicker &ImagePicker::instance() {
    static DesktopImagePicker desktop;
    ImagePicker *picker = installedPicker();
    return picker ? *picker : desktop;
}

void ImagePicker::setInstance(ImagePicker *picker) { installedPicker() = picker; }

QCoro::Task<std::optional<QString>> pickPdfFile(QWidget *context) {
    auto *dialog = fileDialog(dialogParent(context), QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
    dialog->setNameFilter(S::pdfFilesFilter);
    co_return co_await runFileDialog(dialog);
}

TextFilePicker &TextFilePicker::instance() {
    static DesktopTextFilePicker desktop;
    TextFilePicker *picker = installedTextFilePicker();
    return picker ? *picker : desktop;
}

void TextFilePicker::setInstance(TextFilePicker *picker) { installedTextFilePicker() = picker; }

std::optional<QByteArray> readSmallFile(const QString &path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FileReadException(path, file.errorString());
    // The open file's own size: the same file is read below, whatever the path points to later.
    if (file.size() > maxBytes) return std::nullopt;
    QByteArray content = file.read(maxBytes + 1);
    if (content.size() > maxBytes) return std::nullopt;
    return content;
}
