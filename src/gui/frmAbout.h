// The About window: the program's version, a notice line and a web address. Created by the
// first About command and then only hidden and shown again, with the text it got at load.
#pragma once

#include <QDialog>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;

namespace tarvex {

// The About text for a version, lines joined by "\r\n": "Tarvex version 2.58", ...
std::string AboutDescription(int major, int minor);

// A version component as the build hands it over, in decimal digits. Read as decimal, so
// that a component written "05" or "08" is 5 or 8, never octal.
constexpr int VersionComponent(std::string_view digits) {
    int value = 0;
    for (const char digit : digits) {
        value = value * 10 + (digit - '0');
    }
    return value;
}

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);

    // Esc and the close box press cmdOK, the window's cancel button.
    void reject() override;

private:
    void Form_Load();
    void cmdOK_Click();

    QLabel* lblDescription;
    QPushButton* cmdOK;
};

} // namespace tarvex
