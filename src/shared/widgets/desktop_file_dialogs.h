#pragma once

#include "core/exceptions/app_exceptions.h"
#include "core/export/file_save_share.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The desktop's file dialogs for saving: a save dialog over the active window, limited to
// the one extension asked for, and a folder dialog that shows folders only.
class DesktopFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> savePath(SaveDialogRequest request) override;
    QCoro::Task<std::optional<QString>> folderPath(QString title) override;

    // Installs one process-wide instance as FileDialogs::instance().
    static void install();
};

// A failure of the platform's image picker, with its code ("photo_access_denied", ...).
class ImagePickerException : public TessaroException {
public:
    explicit ImagePickerException(QString code);
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// The platform's image picker: one image file from the device. On the desktop it is a
// file-open dialog for image files; tests install their own.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    // The chosen image's path, or nothing when the user picked none. The size and quality
    // hints are the platform's to honour; the desktop's dialog does not.
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget *context, int maxSide, int quality) = 0;

    // The installed picker (the desktop's file dialog unless another is installed).
    static ImagePicker &instance();
    // Installs `picker` (not owned); nullptr goes back to the desktop's.
    static void setInstance(ImagePicker *picker);
};

// The desktop's open dialog for one PDF file (limited to *.pdf): the chosen path, or nothing.
QCoro::Task<std::optional<QString>> pickPdfFile(QWidget *context);

// One text file the user opens (an import): its path, found through the platform's
// file-open dialog, or another picker a test installs.
class TextFilePicker {
public:
    virtual ~TextFilePicker() = default;
    // The chosen file's path, or nothing when the user picked none. `extensions` without dots.
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget *context, QStringList extensions) = 0;

    static TextFilePicker &instance();
    // Installs `picker` (not owned); nullptr goes back to the desktop's.
    static void setInstance(TextFilePicker *picker);
};

// The content of an import file of at most `maxBytes`: the size is looked up before anything
// is read, so a huge file is refused without being loaded. Nothing when the file is larger;
// FileReadException when it cannot be opened.
std::optional<QByteArray> readSmallFile(const QString &path, qint64 maxBytes);
