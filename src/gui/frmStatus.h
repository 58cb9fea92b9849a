// The progress window of a configuration transfer. The main window creates one afresh for
// each transfer, shows it modeless over itself, feeds it texts and deletes it at the end.
#pragma once

#include <QDialog>
#include <string>

class QCloseEvent;
class QLabel;

namespace tarvex {

class frmStatus : public QDialog {
    Q_OBJECT
public:
    explicit frmStatus(QWidget* owner);

    // Shows the text (lines joined by "\r\n"), then lets pending window messages run once,
    // so the window repaints although the transfer keeps the thread busy.
    void SetStatus(const std::string& text);

    // The transfer owns the window's life: neither Esc nor the close box, which both come
    // here, may take it away.
    void reject() override;

protected:
    // The close box and Alt+F4 ask what the main window's do: the transfer stops and the
    // program ends, so that closing the active window never does nothing.
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* lblStatus;
};

} // namespace tarvex
