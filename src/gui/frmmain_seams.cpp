// The main window's side of the seams: its message boxes, the status window, the file
// dialogs, the graphs drawn from the polled levels, and what a transfer's start and end
// change on the window.
#include "gui/frmmain.h"

#include "gui/frmStatus.h"
#include "gui/placement.h"
#include "gui/shown_text.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <chrono>
#include <utility>

namespace tarvex {

namespace {

// A message box sizes itself to its text in its show event; only then can it be centred.
class CentredMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        CentreOverOwner(*this);
    }
};

} // namespace

MessageAnswer frmmain::ShowMessage(const MessageRequest& request) {
    CentredMessageBox box(this);
    box.setWindowTitle(QString::fromStdString(request.title));
    box.setText(ShownText(request.text));
    switch (request.icon) {
    case MessageIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    if (request.buttons == MessageButtons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return MessageAnswer::Ok;
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default:
        return MessageAnswer::Cancel;
    }
}

void frmmain::DoEvents() {
    QCoreApplication::processEvents();
}

void frmmain::ShowStatusWindow() {
    status_ = new frmStatus(this);
    status_->show();
}

void frmmain::SetStatus(const TransferProgress&, const std::string& text) {
    if (status_) {
        status_->SetStatus(text);
    }
}

void frmmain::CloseStatusWindow() {
    delete status_.data();
}

void frmmain::ClearGraphs() {
    for (DrawingSurface* graph : picGraph) {
        ClearChannelGraph(*graph);
    }
    graphsPacer_.Show();
    shown_.fill(std::nullopt);
}

void frmmain::DrawGraphs() {
    const auto& polling = core_.Polling;
    const auto& channels = core_.Settings.Channels;
    const int width = picGraph[0]->InnerWidth();
    const int height = picGraph[0]->InnerHeight();
    const auto now = std::chrono::steady_clock::now();
    view_.LevelsPolled();
    for (int i = 0; i < ChannelCount; ++i) {
        const ChannelGraphInput input{polling.ChannelLevel[i], polling.ChannelDirection[i],
                                      channels[i].Steps, channels[i].Hysteresis};
        // Repainting an unchanged graph would show the same pixels at a hundred times a
        // second's cost.
        const uint64_t image = picGraph[i]->ImageGeneration();
        const bool drawn = shown_[i] && shownOn_[i] == image;
        if (!drawn || shown_[i] != input) {
            // Mostly only the level moved: the rows between the two levels are all that
            // change.
            if (!drawn || !MoveChannelLevel(*picGraph[i], width, height, *shown_[i], input)) {
                DrawChannelGraph(*picGraph[i], width, height, input);
            }
            shown_[i] = input;
            shownOn_[i] = image;
        }
    }
    graphsPacer_.Show();
    refreshGraphTip(now);
}

void frmmain::StartDeviceSearch() {
    view_.Lost();
    tmrWaitForDevice.start();
}

std::optional<std::string> frmmain::fileDialog(const FileDialogRequest& request, bool save) {
    QFileDialog dialog(this, QString::fromStdString(request.title),
                       QString::fromStdString(request.initialFolder));
#if defined(_WIN32)
    const QString pattern = QString::fromStdString(request.filterPattern);
#else
    // "*.*" would hide every file without a dot here; "*" lists all files, as intended.
    const QString pattern = QStringLiteral("*");
#endif
    dialog.setNameFilter(QString::fromStdString(request.filterName).section('(', 0, 0) + '(' +
                         pattern + ')');
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.fileMustExist && !save ? QFileDialog::ExistingFile
                                                      : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (!request.initialFileName.empty()) {
        dialog.selectFile(QString::fromStdString(request.initialFileName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

std::optional<std::string> frmmain::GetSaveFileName(const FileDialogRequest& request) {
    return fileDialog(request, true);
}

std::optional<std::string> frmmain::GetOpenFileName(const FileDialogRequest& request) {
    return fileDialog(request, false);
}

void frmmain::BusyChanged(bool busy) {
    // About's modal loop would halt the transfer inside its status updates, and a delay
    // chosen now would change the model but not the image being written.
    // Exit stays: it stops the transfer and ends the program.
    if (busy) {
        focusBeforeBusy_ = focusWidget();
    }
    for (QAction* item : {mnuNew, mnuOpen, mnuSave, mnuRead, mnuWrite, mnuDevice[0], mnuDevice[1],
                          mnuSuppress->menuAction(), mnuAbout}) {
        item->setEnabled(!busy);
    }
    for (QWidget* control : {static_cast<QWidget*>(chkID[0]), static_cast<QWidget*>(chkID[1])}) {
        control->setEnabled(!busy);
    }
    for (QPushButton* button : cmdSettings) {
        button->setEnabled(!busy);
    }
    // Disabled, the controls lost the focus: it goes back where the user was, not to the first
    // button, once the transfer's message is closed.
    if (!busy && focusBeforeBusy_ != nullptr) {
        focusBeforeBusy_->setFocus();
    }
    updateEditActions();
    if (!busy && std::exchange(exitDeferred_, false)) {
        QTimer::singleShot(0, this, [this] { exitAfterTransfer(); });
    }
}

void frmmain::HideMainWindow() {
    hide();
}

void frmmain::setSupressMenu() {
    for (int n = 0; n <= MaxPowerOnDelay; ++n) {
        mnuSupressItem[n]->setChecked(n == core_.Settings.PowerOnDelay);
    }
}

} // namespace tarvex
