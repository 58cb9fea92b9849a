// Answers the modal message boxes and file dialogs that a window opens, the way a person
// would, and records what they showed.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::testing {

struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    // Where it stood on the screen, frame included.
    QRect frame;
};

class ModalAnswerer {
public:
    ModalAnswerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }

    // The buttons to press in the next message boxes; OK (or Cancel for a question) after.
    std::deque<QMessageBox::StandardButton> buttons;
    // The files to choose in the next file dialogs; cancelled after.
    std::deque<QString> files;

    std::vector<ShownMessage> messages;
    std::vector<QString> dialogTitles;

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages.push_back({box->windowTitle(), box->text(), box->icon(),
                                box->standardButtons(), box->frameGeometry()});
            QMessageBox::StandardButton press = QMessageBox::Ok;
            if (box->standardButtons() & QMessageBox::Cancel) {
                press = QMessageBox::Cancel;
            } else if (!(box->standardButtons() & QMessageBox::Ok)) {
                press = QMessageBox::Yes;
            }
            if (!buttons.empty()) {
                press = buttons.front();
                buttons.pop_front();
            }
            box->button(press)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (files.empty()) {
                dialogTitles.push_back(dialog->windowTitle());
                dialog->reject();
                return;
            }
            // The dialog leaves the typed name alone while its name field has the focus, and
            // would then accept nothing.
            if (QWidget* focused = dialog->focusWidget()) {
                focused->clearFocus();
            }
            dialog->selectFile(files.front());
            static_cast<QDialog*>(dialog)->accept();
            // Should it refuse all the same, the same file is chosen again at the next tick.
            if (!dialog->isVisible()) {
                dialogTitles.push_back(dialog->windowTitle());
                files.pop_front();
            }
        }
    }

    QTimer timer_;
};

} // namespace tarvex::testing
